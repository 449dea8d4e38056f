# Data checks of the random-effects mixture model: what a fit object's
# constructor rejects, in which order, and what it accepts.

re_model <- "model_random_effects_mix_namespace::model_random_effects_mix: "

data_failure <- function(change, kind, message, line, from, to) {
  list(change = change, kind = kind, message = message, line = line, from = from, to = to)
}

bound_failure <- function(change, message, line, from, to) {
  data_failure(change, "std::domain_error", paste0(re_model, message), line, from, to)
}

build_error <- function(data) condition_of(new_fit("random_effects_mix", data))

expect_data_failure <- function(data, case) {
  expect_cpp_error(build_error(data), case$kind,
                   located(case$message, case$line, case$from, case$to))
}

# One failing value per item, in reading order, then the size of mu_gap.
first_failures <- list(
  bound_failure(list(K = -1L), "K is -1, but must be greater than or equal to 0.000000",
                2, 2, 17),
  data_failure(list(y = array(c(0.1, 0.2, 0.3, 0.4), dim = 4)), "std::runtime_error",
               paste("mismatch in dimension declared and found in context;",
                     "processing stage=data initialization; variable name=y;",
                     "position=0; dims declared=(5); dims found=(4)"),
               3, 2, 14),
  bound_failure(list(v = array(c(0.1, -0.5, 0.2, 0.3, 0.4), dim = 5)),
                "v[2] is -0.5, but must be greater than or equal to 0.000000", 4, 2, 23),
  bound_failure(list(M = -1L), "M is -1, but must be greater than or equal to 0.000000",
                5, 2, 17),
  bound_failure(list(use_gap_prior = 2L),
                "use_gap_prior is 2, but must be less than or equal to 1.000000", 6, 2, 38),
  bound_failure(list(use_inv_gamma_tau = 2L),
                "use_inv_gamma_tau is 2, but must be less than or equal to 1.000000",
                7, 2, 42),
  bound_failure(list(mu_sd = -1), "mu_sd is -1, but must be greater than or equal to 0.000000",
                8, 2, 22),
  bound_failure(list(tau_sd = -2.5),
                "tau_sd is -2.5, but must be greater than or equal to 0.000000", 9, 2, 23),
  bound_failure(list(tau_alpha = -0.001),
                "tau_alpha is -0.001, but must be greater than or equal to 0.000000",
                10, 2, 26),
  bound_failure(list(tau_beta = -1e6),
                "tau_beta is -1e+06, but must be greater than or equal to 0.000000",
                11, 2, 25),
  data_failure(list(gap_meanlog = NULL), "std::runtime_error",
               paste("variable does not exist; processing stage=data initialization;",
                     "variable name=gap_meanlog; base type=double"),
               12, 2, 19),
  bound_failure(list(gap_sdlog = -0.1234567),
                "gap_sdlog is -0.123457, but must be greater than or equal to 0.000000",
                13, 2, 26),
  bound_failure(list(gap_min = -1e-7),
                "gap_min is -1e-07, but must be greater than or equal to 0.000000", 14, 2, 24),
  data_failure(list(M = 0L), "std::invalid_argument",
               paste("Found negative dimension size in variable declaration;",
                     "variable=mu_gap; dimension size expression=M - 1; expression value=-1"),
               18, 24, 27)
)

test_that("the first failing item in reading order is reported", {
  # Case i breaks its own item and every later one; earlier rows win where two
  # rows change the same item (M), so each case shows its own failure first.
  for (i in seq_along(first_failures)) {
    data <- re_data()
    for (j in rev(seq(i, length(first_failures)))) {
      data <- modifyList(data, first_failures[[j]]$change)
    }
    expect_data_failure(data, first_failures[[i]])
  }
})

test_that("each data check fails alone with its message, location and kind", {
  nan_failure <- function(name, line, to) {
    bound_failure(setNames(list(NaN), name),
                  paste(name, "is nan, but must be greater than or equal to 0.000000"),
                  line, 2, to)
  }
  cases <- list(
    data_failure(list(K = 2.5), "std::runtime_error",
                 paste("int variable contained non-int values;",
                       "processing stage=data initialization; variable name=K; base type=int"),
                 2, 2, 17),
    data_failure(list(M = 2), "std::runtime_error",
                 paste("int variable contained non-int values;",
                       "processing stage=data initialization; variable name=M; base type=int"),
                 5, 2, 17),
    # v is not looked at once y has failed.
    data_failure(list(K = 3L, y = array(c(0.1, 0.2, 0.3, 0.4), dim = 4), v = NULL),
                 "std::runtime_error",
                 paste("mismatch in dimension declared and found in context;",
                       "processing stage=data initialization; variable name=y;",
                       "position=0; dims declared=(3); dims found=(4)"),
                 3, 2, 14),
    data_failure(list(v = matrix(c(0.1, 0.2, 0.3, 0.4, 0.5), 5, 1)), "std::runtime_error",
                 paste("mismatch in number dimensions declared and found in context;",
                       "processing stage=data initialization; variable name=v;",
                       "dims declared=(5); dims found=(5,1)"),
                 4, 2, 23),
    data_failure(list(mu_sd = c(1, 2)), "std::runtime_error",
                 paste("mismatch in number dimensions declared and found in context;",
                       "processing stage=data initialization; variable name=mu_sd;",
                       "dims declared=(); dims found=(2)"),
                 8, 2, 22),
    data_failure(list(y = NULL, M = NULL), "std::runtime_error",
                 paste("variable does not exist; processing stage=data initialization;",
                       "variable name=y; base type=double"),
                 3, 2, 14),
    # A missing int reads as the smallest int.
    bound_failure(list(K = NA_integer_),
                  "K is -2147483648, but must be greater than or equal to 0.000000", 2, 2, 17),
    bound_failure(list(K = -1L, M = NULL),
                  "K is -1, but must be greater than or equal to 0.000000", 2, 2, 17),
    data_failure(list(gap_min = NULL), "std::runtime_error",
                 paste("variable does not exist; processing stage=data initialization;",
                       "variable name=gap_min; base type=double"),
                 14, 2, 24),
    bound_failure(list(v = array(c(0.1, 0.2, NaN, 0.3, 0.4), dim = 5)),
                  "v[3] is nan, but must be greater than or equal to 0.000000", 4, 2, 23),
    bound_failure(list(v = array(c(0.1, 0.2, 0.3, -1e-7, NaN), dim = 5)),
                  "v[4] is -1e-07, but must be greater than or equal to 0.000000", 4, 2, 23),
    bound_failure(list(use_gap_prior = -1L),
                  "use_gap_prior is -1, but must be greater than or equal to 0.000000",
                  6, 2, 38),
    bound_failure(list(use_inv_gamma_tau = -1L),
                  "use_inv_gamma_tau is -1, but must be greater than or equal to 0.000000",
                  7, 2, 42),
    nan_failure("mu_sd", 8, 22),
    nan_failure("tau_sd", 9, 23),
    nan_failure("tau_alpha", 10, 26),
    nan_failure("tau_beta", 11, 25),
    nan_failure("gap_sdlog", 13, 26),
    nan_failure("gap_min", 14, 24),
    bound_failure(list(gap_min = -Inf),
                  "gap_min is -inf, but must be greater than or equal to 0.000000", 14, 2, 24)
  )
  for (case in cases) expect_data_failure(modifyList(re_data(), case$change), case)
})

test_that("edge values that pass the data checks build a fit object", {
  accepted <- list(
    list(K = 0L, y = numeric(0), v = numeric(0)),
    list(M = 1L),
    list(M = 3L),
    list(v = array(c(0, Inf, 0.1, 0, 0.3), dim = 5)),
    list(y = array(c(NaN, Inf, -Inf, 0, 1e300), dim = 5), gap_meanlog = NaN),
    list(gap_meanlog = -Inf),
    list(mu_sd = 0, tau_sd = 0, tau_alpha = 0, tau_beta = 0, gap_sdlog = 0, gap_min = 0),
    list(mu_sd = Inf, tau_sd = Inf, tau_alpha = Inf, tau_beta = Inf, gap_sdlog = Inf,
         gap_min = Inf),
    list(use_gap_prior = 0L, use_inv_gamma_tau = 1L)
  )
  for (change in accepted) {
    data <- modifyList(re_data(), change)
    fit <- new_fit("random_effects_mix", data)
    expect_identical(fit$num_pars_unconstrained(), 3L * data$M - 1L)
  }
})
