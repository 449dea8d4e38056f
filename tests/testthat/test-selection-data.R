# Reading and checking the data list of the selection mixture model.

fn <- "model_selection_mix_namespace::model_selection_mix"
lower <- function(name, value, bound) {
  sprintf("Exception: %s: %s is %s, but must be greater than or equal to %s", fn, name, value, bound)
}
upper <- function(name, value, bound) {
  sprintf("Exception: %s: %s is %s, but must be less than or equal to %s", fn, name, value, bound)
}
at <- function(line, col1, col2) sprintf(" (in 'string', line %d, column %d to column %d)", line, col1, col2)

test_that("every data check fails with its message, location and condition class", {
  cases <- list(
    list(list(n_step = 0L), "std::domain_error", paste0(lower("n_step", "0", "1.000000"), at(2, 2, 33))),
    list(list(n_step = 3L), "std::domain_error", paste0(upper("n_step", "3", "2.000000"), at(2, 2, 33))),
    list(list(K = -1L), "std::domain_error", paste0(lower("K", "-1", "0.000000"), at(3, 2, 17))),
    list(list(M = -2L), "std::domain_error", paste0(lower("M", "-2", "0.000000"), at(4, 2, 17))),
    list(list(v = array(c(0.04, NaN, 0.05, 0, 0.02, -1), 6)), "std::domain_error",
         paste0(lower("v[2]", "nan", "0.000000"), at(6, 2, 23))),
    list(list(v = array(c(0.04, 0.09, -0.5, 0, 0.02, 0.06), 6)), "std::domain_error",
         paste0(lower("v[3]", "-0.5", "0.000000"), at(6, 2, 23))),
    list(list(I = array(c(1L, -1000000L, 0L, 1L, 2L, 3L), 6)), "std::domain_error",
         paste0(lower("I[2]", "-1e+06", "1.000000"), at(8, 2, 26))),
    list(list(I = array(c(1L, 2L, 3L, 0L, 2L, 3L), 6)), "std::domain_error",
         paste0(lower("I[4]", "0", "1.000000"), at(8, 2, 26))),
    list(list(one_sided = 2L), "std::domain_error", paste0(upper("one_sided", "2", "1.000000"), at(9, 2, 34))),
    list(list(one_sided = -1L), "std::domain_error", paste0(lower("one_sided", "-1", "0.000000"), at(9, 2, 34))),
    list(list(use_gap_prior = 2L), "std::domain_error",
         paste0(upper("use_gap_prior", "2", "1.000000"), at(10, 2, 38))),
    list(list(use_inv_gamma_tau = -1L), "std::domain_error",
         paste0(lower("use_inv_gamma_tau", "-1", "0.000000"), at(11, 2, 42))),
    list(list(mu_sd = NaN), "std::domain_error", paste0(lower("mu_sd", "nan", "0.000000"), at(12, 2, 22))),
    list(list(tau_sd = -1), "std::domain_error", paste0(lower("tau_sd", "-1", "0.000000"), at(13, 2, 23))),
    list(list(tau_alpha = -0.25), "std::domain_error", paste0(lower("tau_alpha", "-0.25", "0.000000"), at(14, 2, 26))),
    list(list(tau_beta = NaN), "std::domain_error", paste0(lower("tau_beta", "nan", "0.000000"), at(15, 2, 25))),
    list(list(gap_sdlog = -2), "std::domain_error", paste0(lower("gap_sdlog", "-2", "0.000000"), at(17, 2, 26))),
    list(list(gap_min = NaN), "std::domain_error", paste0(lower("gap_min", "nan", "0.000000"), at(18, 2, 24))),
    # All seventeen items pass; the size of mu_gap does not.
    list(list(M = 0L), "std::invalid_argument",
         paste0("Exception: Found negative dimension size in variable declaration; variable=mu_gap; ",
                "dimension size expression=M - 1; expression value=-1", at(22, 24, 27))),
    list(list(crit_v = NULL), "std::runtime_error",
         paste0("Exception: variable does not exist; processing stage=data initialization; ",
                "variable name=crit_v; base type=double", at(7, 2, 28))),
    list(list(crit_v = array(1.96, 1)), "std::runtime_error",
         paste0("Exception: mismatch in dimension declared and found in context; processing stage=data ",
                "initialization; variable name=crit_v; position=0; dims declared=(2); dims found=(1)", at(7, 2, 28))),
    list(list(I = array(c(1, 2, 3, 1, 2, 3.5), 6)), "std::runtime_error",
         paste0("Exception: int variable contained non-int values; processing stage=data initialization; ",
                "variable name=I; base type=int", at(8, 2, 26))),
    list(list(K = 6), "std::runtime_error",
         paste0("Exception: int variable contained non-int values; processing stage=data initialization; ",
                "variable name=K; base type=int", at(3, 2, 17))),
    list(list(y = array(1:5 / 10, 5)), "std::runtime_error",
         paste0("Exception: mismatch in dimension declared and found in context; processing stage=data ",
                "initialization; variable name=y; position=0; dims declared=(6); dims found=(5)", at(5, 2, 14))),
    list(list(one_sided = NULL), "std::runtime_error",
         paste0("Exception: variable does not exist; processing stage=data initialization; ",
                "variable name=one_sided; base type=int", at(9, 2, 34)))
  )
  for (case in cases) {
    e <- condition_of(sel_fit(modifyList(sel_data(), case[[1]])))
    label <- deparse(case[[1]])
    expect_identical(conditionMessage(e), case[[3]], label = label)
    expect_identical(class(e), c(case[[2]], "C++Error", "error", "condition"), label = label)
  }
})

test_that("n_step is read first: a bad n_step fails before anything else is looked at", {
  e <- condition_of(sel_fit(list(n_step = 3L)))
  expect_identical(conditionMessage(e), paste0(upper("n_step", "3", "2.000000"), at(2, 2, 33)))
  e <- condition_of(sel_fit(list(n_step = 1L)))
  expect_match(conditionMessage(e), "variable name=K; base type=int (in 'string', line 3, column 2 to column 17)",
               fixed = TRUE)
})

test_that("valid edge data build a model of the right size", {
  cases <- list(
    list(data = sel_data(K = 0L, y = array(numeric(0), 0), v = array(numeric(0), 0), I = array(integer(0), 0)),
         n = 7L),
    list(data = sel_data(M = 1L, n_step = 1L), n = 3L),
    list(data = sel_data(M = 3L, n_step = 2L), n = 10L),
    list(data = sel_data(crit_v = array(c(NaN, -Inf), 2)), n = 7L),
    list(data = sel_data(crit_v = array(c(2.5, -1), 2)), n = 7L),
    list(data = sel_data(crit_v = array(c(Inf, 1), 2), one_sided = 1L), n = 7L),
    list(data = sel_data(I = array(c(1L, 3L, 7L, 1000000L, 2L, 1L), 6)), n = 7L),
    list(data = sel_data(mu_sd = 0, tau_sd = 0, tau_alpha = 0, tau_beta = 0, gap_sdlog = 0, gap_min = 0,
                         gap_meanlog = NaN, y = array(c(NaN, Inf, -1, 0, 1, 2), 6)), n = 7L),
    list(data = sel_data(v = array(c(0, 0, 0, 0, 0, Inf), 6)), n = 7L)
  )
  for (case in cases) {
    fit <- sel_fit(case$data)
    expect_identical(fit$num_pars_unconstrained(), case$n)
  }
})
