# Reading and checking the data list of the flexible selection model.

flex_fn <- "model_selection_flexpb_namespace::model_selection_flexpb"
flex_lower <- function(name, value, bound) {
  sprintf("Exception: %s: %s is %s, but must be greater than or equal to %s", flex_fn, name, value, bound)
}
flex_upper <- function(name, value, bound) {
  sprintf("Exception: %s: %s is %s, but must be less than or equal to %s", flex_fn, name, value, bound)
}
flex_at <- function(line, col1, col2) sprintf(" (in 'string', line %d, column %d to column %d)", line, col1, col2)

test_that("every data check fails with its message, location and condition class", {
  cases <- list(
    list(list(n_step = 0L), "std::domain_error", paste0(flex_lower("n_step", "0", "1.000000"), flex_at(2, 2, 33))),
    list(list(n_step = 3L), "std::domain_error", paste0(flex_upper("n_step", "3", "2.000000"), flex_at(2, 2, 33))),
    list(list(K = -1L), "std::domain_error", paste0(flex_lower("K", "-1", "0.000000"), flex_at(3, 2, 17))),
    list(list(M = -2L), "std::domain_error", paste0(flex_lower("M", "-2", "0.000000"), flex_at(4, 2, 17))),
    list(list(G = 0L), "std::domain_error", paste0(flex_lower("G", "0", "1.000000"), flex_at(5, 2, 17))),
    list(list(v = array(c(0.5, -1, 0.05, 0, 0.02, 0.06), 6)), "std::domain_error",
         paste0(flex_lower("v[2]", "-1", "0.000000"), flex_at(7, 2, 23))),
    list(list(I = array(c(1L, 2L, 3L, 0L, 2L, 3L), 6)), "std::domain_error",
         paste0(flex_lower("I[4]", "0", "1.000000"), flex_at(9, 2, 26))),
    list(list(grp = array(c(1L, 2L, 1L, 2L, 1L, 0L), 6)), "std::domain_error",
         paste0(flex_lower("grp[6]", "0", "1.000000"), flex_at(10, 2, 37))),
    list(list(grp = array(c(1L, 3L, 1L, 2L, 1L, 2L), 6)), "std::domain_error",
         paste0(flex_upper("grp[2]", "3", "2.000000"), flex_at(10, 2, 37))),
    # The lower-bound pass runs over every element before the upper one.
    list(list(grp = array(c(5L, 0L, 1L, 2L, 1L, 2L), 6)), "std::domain_error",
         paste0(flex_lower("grp[2]", "0", "1.000000"), flex_at(10, 2, 37))),
    # Elements of int arrays print as doubles.
    list(list(grp = array(c(1L, 1000000L, 1L, 2L, 1L, 2L), 6)), "std::domain_error",
         paste0(flex_upper("grp[2]", "1e+06", "2.000000"), flex_at(10, 2, 37))),
    list(list(one_sided = 2L), "std::domain_error", paste0(flex_upper("one_sided", "2", "1.000000"), flex_at(11, 2, 34))),
    list(list(use_gap_prior = -1L), "std::domain_error",
         paste0(flex_lower("use_gap_prior", "-1", "0.000000"), flex_at(12, 2, 38))),
    list(list(use_inv_gamma_tau = 2L), "std::domain_error",
         paste0(flex_upper("use_inv_gamma_tau", "2", "1.000000"), flex_at(13, 2, 42))),
    list(list(mu_sd = NaN), "std::domain_error", paste0(flex_lower("mu_sd", "nan", "0.000000"), flex_at(14, 2, 22))),
    list(list(tau_sd = -1), "std::domain_error", paste0(flex_lower("tau_sd", "-1", "0.000000"), flex_at(15, 2, 23))),
    list(list(tau_alpha = -0.25), "std::domain_error",
         paste0(flex_lower("tau_alpha", "-0.25", "0.000000"), flex_at(16, 2, 26))),
    list(list(tau_beta = -3), "std::domain_error", paste0(flex_lower("tau_beta", "-3", "0.000000"), flex_at(17, 2, 25))),
    list(list(gap_sdlog = -2), "std::domain_error", paste0(flex_lower("gap_sdlog", "-2", "0.000000"), flex_at(19, 2, 26))),
    list(list(gap_min = -0.1), "std::domain_error", paste0(flex_lower("gap_min", "-0.1", "0.000000"), flex_at(20, 2, 24))),
    list(list(sel_free = array(c(1L, 2L), 2)), "std::domain_error",
         paste0(flex_upper("sel_free[2]", "2", "1.000000"), flex_at(21, 2, 42))),
    list(list(sel_free = array(c(-1L, 0L), 2)), "std::domain_error",
         paste0(flex_lower("sel_free[1]", "-1", "0.000000"), flex_at(21, 2, 42))),
    list(list(M = 0L), "std::invalid_argument",
         paste0("Exception: Found negative dimension size in variable declaration; variable=mu_gap; ",
                "dimension size expression=M - 1; expression value=-1", flex_at(25, 24, 27))),
    # A missing sel_free is noticed only after everything before it passed.
    list(list(sel_free = NULL), "std::runtime_error",
         paste0("Exception: variable does not exist; processing stage=data initialization; ",
                "variable name=sel_free; base type=int", flex_at(21, 2, 42))),
    list(list(crit_v = NULL), "std::runtime_error",
         paste0("Exception: variable does not exist; processing stage=data initialization; ",
                "variable name=crit_v; base type=double", flex_at(8, 2, 28))),
    list(list(y = array(1:7 / 10, 7)), "std::runtime_error",
         paste0("Exception: mismatch in dimension declared and found in context; processing stage=data ",
                "initialization; variable name=y; position=0; dims declared=(6); dims found=(7)", flex_at(6, 2, 14))),
    list(list(sel_free = array(1L, 1)), "std::runtime_error",
         paste0("Exception: mismatch in dimension declared and found in context; processing stage=data ",
                "initialization; variable name=sel_free; position=0; dims declared=(2); dims found=(1)",
                flex_at(21, 2, 42))),
    list(list(grp = 1L), "std::runtime_error",
         paste0("Exception: mismatch in number dimensions declared and found in context; processing stage=data ",
                "initialization; variable name=grp; dims declared=(6); dims found=()", flex_at(10, 2, 37))),
    list(list(K = 6), "std::runtime_error",
         paste0("Exception: int variable contained non-int values; processing stage=data initialization; ",
                "variable name=K; base type=int", flex_at(3, 2, 17))),
    list(list(grp = array(c(1, 2, 1, 2, 1, 2), 6)), "std::runtime_error",
         paste0("Exception: int variable contained non-int values; processing stage=data initialization; ",
                "variable name=grp; base type=int", flex_at(10, 2, 37)))
  )
  for (case in cases) {
    e <- condition_of(flex_fit(modifyList(flex_data(), case[[1]])))
    label <- deparse(case[[1]])
    expect_identical(conditionMessage(e), case[[3]], label = label)
    expect_identical(class(e), c(case[[2]], "C++Error", "error", "condition"), label = label)
  }
})

test_that("G is checked before anything after it is read", {
  e <- condition_of(flex_fit(list(n_step = 1L, K = 0L, M = 1L, G = 0L)))
  expect_identical(conditionMessage(e), paste0(flex_lower("G", "0", "1.000000"), flex_at(5, 2, 17)))
})

test_that("valid edge data build a model with one simplex of free values per group", {
  no_studies <- list(y = array(numeric(0), 0), v = array(numeric(0), 0), I = array(integer(0), 0),
                     grp = array(integer(0), 0))
  cases <- list(
    list(data = do.call(flex_data, c(list(K = 0L), no_studies)), n = 9L),
    list(data = flex_data(M = 1L, G = 1L, n_step = 1L, sel_free = array(1L, 1)), n = 3L),
    list(data = flex_data(M = 3L, G = 3L), n = 14L),
    # A group without studies keeps its parameters.
    list(data = flex_data(G = 4L, grp = array(rep(c(1L, 3L), 3), 6)), n = 13L),
    list(data = flex_data(sel_free = array(c(0L, 0L), 2)), n = 9L),
    list(data = flex_data(crit_v = array(c(NaN, -Inf), 2), gap_meanlog = NaN), n = 9L),
    list(data = flex_data(I = array(c(1L, 3L, 7L, 1000000L, 2L, 1L), 6)), n = 9L),
    list(data = flex_data(mu_sd = 0, tau_sd = 0, tau_alpha = 0, tau_beta = 0, gap_sdlog = 0, gap_min = 0,
                          v = array(c(0, 0, 0, 0, 0, Inf), 6)), n = 9L)
  )
  for (case in cases) {
    expect_identical(flex_fit(case$data)$num_pars_unconstrained(), case$n)
  }
})
