# Malformed input ends in an R error with a clear message, never in a crash:
# each call runs in the test process and again in a fresh R process whose exit
# status is checked.

# A call that must end in an R error of this class whose message holds this
# text.
bad_case <- function(expr, class, message) {
  list(expr = substitute(expr), class = class, message = message)
}

# A fit object built from `data` with the class `cls`: each opening of the
# module costs a tenth of a second, so the cases share one class.
bad_data_case <- function(data, class, message) {
  list(expr = substitute(methods::new(cls, data, 1L, function() NULL)),
       class = class, message = message)
}
class_setup <- quote(cls <- fit_class("random_effects_mix"))

# Runs a case here, where a crash would end the test run.
expect_error_case <- function(case, label, env = parent.frame()) {
  e <- condition_of(eval(case$expr, env))
  expect_s3_class(e, case$class)
  expect_true(grepl(case$message, conditionMessage(e), fixed = TRUE),
              label = paste(label, "message:", conditionMessage(e)))
}

# Runs the cases one after another in one fresh process after `setup`.
expect_error_cases_in_fresh_r <- function(cases, setup = character(0)) {
  res <- errors_in_fresh_r(lapply(cases, `[[`, "expr"), setup)
  expect_identical(res$status, 0L, label = paste(res$output, collapse = "\n"))
  for (label in names(cases)) {
    line <- grep(paste(label, "=>"), res$output, fixed = TRUE, value = TRUE)
    expect_length(line, 1)
    expect_true(grepl(cases[[label]]$message, line, fixed = TRUE), label = line)
  }
}

reader_error <- function(what, name, type) {
  sprintf("Exception: %s; processing stage=data initialization; variable name=%s; %s",
          what, name, type)
}

bad_data <- list(
  "character K" = bad_data_case(re_data(K = "5"),
    "std::runtime_error", reader_error("variable does not exist", "K", "base type=int")),
  "double K = 3" = bad_data_case(re_data(K = 3, y = array(1:3, dim = 3), v = array(1:3, dim = 3)),
    "std::runtime_error", reader_error("int variable contained non-int values", "K", "base type=int")),
  "logical NA for K" = bad_data_case(replace(re_data(), "K", NA),
    "std::runtime_error", reader_error("int variable contained non-int values", "K", "base type=int")),
  "integer NA for M" = bad_data_case(re_data(M = NA_integer_),
    "std::domain_error",
    "M is -2147483648, but must be greater than or equal to 0.000000 (in 'string', line 5,"),
  "NULL entry for K" = bad_data_case(replace(re_data(), "K", list(NULL)),
    "std::runtime_error", reader_error("variable does not exist", "K", "base type=int")),
  "NULL entry for y" = bad_data_case(replace(re_data(), "y", list(NULL)),
    "std::runtime_error", reader_error("variable does not exist", "y", "base type=double")),
  "NA in v" = bad_data_case(re_data(v = array(c(0.1, NA, 0.1, 0.1, 0.1), dim = 5)),
    "std::domain_error", "v[2] is nan, but must be greater than or equal to 0.000000"),
  "NA scale" = bad_data_case(re_data(tau_sd = NA_real_),
    "std::domain_error", "tau_sd is nan, but must be greater than or equal to 0.000000"),
  "y of strings" = bad_data_case(re_data(y = array(letters[1:5], dim = 5)),
    "std::runtime_error", reader_error("variable does not exist", "y", "base type=double")),
  "y as a matrix" = bad_data_case(re_data(y = matrix(0, 5, 2)),
    "std::runtime_error",
    reader_error("mismatch in number dimensions declared and found in context", "y",
                 "dims declared=(5); dims found=(5,2)")),
  "NULL for the list" = bad_data_case(NULL,
    "std::runtime_error", reader_error("variable does not exist", "K", "base type=int")),
  "numeric vector for the list" = bad_data_case(c(5, 2),
    "Rcpp::not_compatible", "Expecting a string vector"),
  "list without names" = bad_data_case(unname(re_data()),
    "Rcpp::not_compatible", "Expecting a string vector"))

# Calls on one fit object `fit` over re_data(), whose M = 2 gives 5
# unconstrained values.
fit_setup <- quote(fit <- new_fit("random_effects_mix", re_data()))

length_error <- function(n) {
  sprintf("Number of unconstrained parameters does not match that of the model (%d vs 5).", n)
}

bad_parameters <- list(
  "empty vector to log_prob" = bad_case(
    fit$log_prob(numeric(0), TRUE, FALSE),
    "std::domain_error", length_error(0)),
  "short vector to log_prob" = bad_case(
    fit$log_prob(rep(0, 4), TRUE, TRUE),
    "std::domain_error", length_error(4)),
  "long vector to grad_log_prob" = bad_case(
    fit$grad_log_prob(rep(0, 6), TRUE),
    "std::domain_error", length_error(6)),
  "short vector to grad_log_prob" = bad_case(
    fit$grad_log_prob(1, FALSE),
    "std::domain_error", length_error(1)),
  "long vector to constrain_pars" = bad_case(
    fit$constrain_pars(rep(0, 9)),
    "std::domain_error", length_error(9)),
  "short vector to constrain_pars" = bad_case(
    fit$constrain_pars(rep(0, 4)),
    "std::domain_error", length_error(4)),
  "strings to log_prob" = bad_case(
    fit$log_prob(letters[1:5], TRUE, FALSE),
    "Rcpp::not_compatible", "Not compatible with requested type: [type=character; target=double]."),
  "NA to grad_log_prob" = bad_case(
    fit$grad_log_prob(c(NA, 0, 0, 0, 0), TRUE),
    "std::domain_error", "Exception: normal_lpdf: Random variable is nan, but must be not nan!"),
  "negative tau to unconstrain_pars" = bad_case(
    fit$unconstrain_pars(
      list(mu1 = 0, mu_gap = array(1, dim = 1), tau = array(c(-1, 1), dim = 2),
           theta = array(c(0.5, 0.5), dim = 2))),
    "std::domain_error",
    "Exception: lb_free: Lower bounded variable[1] is -1, but must be greater than or equal to 0.000000"))

test_that("malformed data lists end in R errors that name the item", {
  eval(class_setup)
  for (label in names(bad_data)) expect_error_case(bad_data[[label]], label)
})

test_that("malformed data lists end in R errors in a fresh R process too", {
  expect_error_cases_in_fresh_r(bad_data, deparse(class_setup))
})

test_that("parameter vectors of the wrong length or content end in R errors", {
  eval(fit_setup)
  for (label in names(bad_parameters)) expect_error_case(bad_parameters[[label]], label)
})

test_that("parameter vectors of the wrong length or content end in R errors in a fresh R process too", {
  expect_error_cases_in_fresh_r(bad_parameters, deparse(fit_setup))
})

test_that("a fit object keeps working after its methods failed", {
  fit <- new_fit("random_effects_mix", re_data())
  u <- c(0.2, -0.5, -1, -0.3, 0.4)
  before <- fit$grad_log_prob(u, TRUE)
  expect_error(fit$grad_log_prob(c(NA, u[-1]), TRUE), "Random variable is nan")
  expect_error(fit$log_prob(u[-1], TRUE, TRUE), "does not match")
  expect_error(fit$constrain_pars(c(u, 0)), "does not match")
  expect_identical(fit$grad_log_prob(u, TRUE), before)
  expect_length(fit$constrain_pars(u), length(fit$param_fnames_oi()) - 1)
})

# Stan's services report initial values they cannot use and return a failure
# code; the run must then end in an R error.
bad_init <- list(mu1 = 0, mu_gap = array(1, dim = 1), tau = array(c(-1, 1), dim = 2),
                 theta = array(c(0.5, 0.5), dim = 2))
run_from_bad_init <- function(method) {
  bquote(fit$call_sampler(list(method = .(method), init = .(bad_init), seed = 1L,
                               chain_id = 1L, refresh = 1L)))
}

test_that("initial values the model rejects end a run in an R error, the reason on the console", {
  eval(fit_setup)
  runs <- lapply(c(sampling = "sampling", variational = "variational", test_grad = "test_grad"),
                 run_from_bad_init)
  # For sampling and ADVI rstan's error comes from its own report of the
  # missing initial values ("no more scalars to read"); the reason is Stan's
  # message on the console.
  for (method in c("sampling", "variational")) {
    expect_output(expect_error(eval(runs[[method]])),
                  "Lower bounded variable[1] is -1, but must be greater than or equal to 0.000000",
                  fixed = TRUE)
  }
  expect_error(eval(runs$test_grad), "Initialization failed.", fixed = TRUE)

  res <- errors_in_fresh_r(runs, deparse(fit_setup))
  expect_identical(res$status, 0L, label = paste(res$output, collapse = "\n"))
  ends <- grep("=>", res$output, fixed = TRUE, value = TRUE)
  expect_length(ends, 3)
  expect_false(any(grepl("no error", ends, fixed = TRUE)))
})

test_that("optimisation from initial values the model rejects ends in an R error", {
  res <- errors_in_fresh_r(list(optimisation = run_from_bad_init("optim")), deparse(fit_setup))
  expect_identical(res$status, 0L, label = paste(res$output, collapse = "\n"))
  expect_match(grep("=>", res$output, fixed = TRUE, value = TRUE),
               "Lower bounded variable[1] is -1, but must be greater than or equal to 0.000000",
               fixed = TRUE)
})
