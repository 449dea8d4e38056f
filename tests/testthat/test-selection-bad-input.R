# Malformed input ends in an R error, never in a crash.

test_that("malformed data lists are R errors", {
  cases <- list(
    list(NULL, "std::runtime_error", "variable name=n_step; base type=int"),
    list(list(), "std::runtime_error", "variable name=n_step; base type=int"),
    list(1:3, "Rcpp::not_compatible", "Expecting a string vector"),
    list(unname(sel_data()), "Rcpp::not_compatible", "Expecting a string vector"),
    list(modifyList(sel_data(), list(y = letters[1:6])), "std::runtime_error",
         "variable does not exist; processing stage=data initialization; variable name=y"),
    list(modifyList(sel_data(), list(v = list(1, 2))), "std::runtime_error",
         "variable does not exist; processing stage=data initialization; variable name=v"),
    list(modifyList(sel_data(), list(crit_v = matrix(1, 1, 2))), "std::runtime_error",
         "mismatch in number dimensions declared and found in context; processing stage=data initialization; variable name=crit_v; dims declared=(2); dims found=(1,2)"),
    list(modifyList(sel_data(), list(K = c(6L, 7L))), "std::runtime_error",
         "variable name=K; dims declared=(); dims found=(2)"),
    list(modifyList(sel_data(), list(mu_sd = numeric(0))), "std::runtime_error",
         "variable name=mu_sd; dims declared=(); dims found=(0)"),
    # A missing int reads as the smallest int.
    list(modifyList(sel_data(), list(n_step = NA_integer_)), "std::domain_error",
         "n_step is -2147483648, but must be greater than or equal to 1.000000")
  )
  for (case in cases) {
    e <- condition_of(sel_fit(case[[1]]))
    expect_s3_class(e, case[[2]])
    expect_true(grepl(case[[3]], conditionMessage(e), fixed = TRUE), label = case[[3]])
  }
  e <- condition_of(methods::new(fit_class("selection_mix"), sel_data(), 1L))
  expect_identical(conditionMessage(e), "no valid constructor available for the argument list")
  e <- condition_of(methods::new(fit_class("selection_mix"), sel_data(), 1L, 3))
  expect_s3_class(e, "Rcpp::not_compatible")
})

test_that("parameter vectors of the wrong length or type are R errors", {
  fit <- sel_fit(sel_data())
  mismatch <- function(n) sprintf("Number of unconstrained parameters does not match that of the model (%d vs 7).", n)
  cases <- list(
    list(quote(fit$log_prob(1:3, FALSE, FALSE)), mismatch(3)),
    list(quote(fit$log_prob(numeric(8), TRUE, TRUE)), mismatch(8)),
    list(quote(fit$grad_log_prob(numeric(0), FALSE)), mismatch(0)),
    list(quote(fit$constrain_pars(numeric(6))), mismatch(6))
  )
  for (case in cases) {
    e <- condition_of(eval(case[[1]]))
    expect_identical(conditionMessage(e), case[[2]])
    expect_s3_class(e, "std::domain_error")
  }
  expect_s3_class(condition_of(fit$log_prob(letters[1:7], FALSE, FALSE)), "Rcpp::not_compatible")
  expect_identical(conditionMessage(condition_of(fit$log_prob(numeric(7), FALSE))), "could not find valid method")
  expect_s3_class(condition_of(fit$unconstrain_pars(1:7)), "Rcpp::not_compatible")
  e <- condition_of(fit$unconstrain_pars(list(mu1 = 1)))
  expect_identical(conditionMessage(e), paste0(
    "Exception: variable does not exist; processing stage=parameter initialization; variable name=mu_gap; ",
    "base type=double (in 'string', line 22, column 2 to column 36)"))
  e <- condition_of(fit$call_sampler(list(algorithm = "Gibbs")))
  expect_identical(conditionMessage(e),
                   "Invalid value for parameter algorithm (found Gibbs; require HMC, Metropolis, Fixed_param, or NUTS).")
  # Non-finite unconstrained values reach the simplex check of the density.
  e <- condition_of(fit$log_prob(c(0, 0, 0, 0, 0, 0, NA), FALSE, TRUE))
  expect_identical(conditionMessage(e), paste0(
    "Exception: dirichlet_lpdf: probabilities is not a valid simplex. sum(probabilities) = nan, but should be 1",
    " (in 'string', line 54, column 2 to column 53)"))
})

test_that("a fresh R process survives bad input and exits cleanly", {
  code <- paste(
    "library(tandrel)",
    "mod <- Rcpp::Module('stan_fit4selection_mix_mod', PACKAGE = 'tandrel')",
    "cls <- mod$rstantools_model_selection_mix",
    "for (d in list(NULL, 1:3, list(n_step = 3L), list(n_step = 1L, K = -1L)))",
    "  try(methods::new(cls, d, 1L, function() NULL), silent = TRUE)",
    "d <- list(n_step = 1L, K = 1L, M = 1L, y = array(0.2, 1), v = array(0.04, 1), crit_v = array(1.96, 1),",
    "  I = array(1L, 1), one_sided = 1L, use_gap_prior = 0L, use_inv_gamma_tau = 0L, mu_sd = 1, tau_sd = 1,",
    "  tau_alpha = 1, tau_beta = 1, gap_meanlog = 0, gap_sdlog = 1, gap_min = 0)",
    "fit <- methods::new(cls, d, 1L, function() NULL)",
    "try(fit$log_prob(1, TRUE, TRUE), silent = TRUE)",
    "try(fit$constrain_pars(c(0, 0)), silent = TRUE)",
    "stopifnot(is.finite(fit$log_prob(c(0, 0, 0), TRUE, TRUE)))",
    "cat('survived\\n')",
    sep = "\n")
  out <- suppressWarnings(system2(file.path(R.home("bin"), "Rscript"), c("-e", shQuote(code)),
                                  stdout = TRUE, stderr = TRUE))
  expect_null(attr(out, "status"))
  expect_identical(tail(out, 1), "survived")
})
