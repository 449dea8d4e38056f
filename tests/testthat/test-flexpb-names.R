# Names, dimensions and flat names of the flexible selection model's outputs.

flex_names_data <- function(...) {
  flex_data(K = 3L, y = array(c(0.1, 0.5, -0.2), 3), v = array(c(0.04, 0.09, 0.05), 3), I = array(1:3, 3),
            grp = array(c(1L, 2L, 1L), 3), ...)
}

test_that("names and dimensions list every output in order, lp__ last", {
  fit <- flex_fit(flex_names_data())
  names <- c("mu1", "mu_gap", "tau", "omega_raw", "theta", "omega", "mu", "log_tau", "posterior_probs", "y_rep",
             "sd_rep", "avg_omega", "theta_preselection", "filled", "max_attempts", "attempts", "lp__")
  expect_identical(fit$param_names(), names)
  expect_identical(fit$param_dims(), setNames(list(numeric(0), 1, 2, c(2, 3), 2, c(2, 3), 2, 2, c(3, 2), 3, 3, 2, 2,
                                                   numeric(0), numeric(0), numeric(0), numeric(0)), names))
})

test_that("flat names run with the first index fastest; a simplex loses its last name unconstrained", {
  fit <- flex_fit(flex_names_data())
  params <- c("mu1", "mu_gap.1", "tau.1", "tau.2", "omega_raw.1.1", "omega_raw.2.1", "omega_raw.1.2",
              "omega_raw.2.2", "omega_raw.1.3", "omega_raw.2.3", "theta.1", "theta.2")
  transformed <- c("omega.1.1", "omega.2.1", "omega.1.2", "omega.2.2", "omega.1.3", "omega.2.3", "mu.1", "mu.2")
  generated <- c("log_tau.1", "log_tau.2", "posterior_probs.1.1", "posterior_probs.2.1", "posterior_probs.3.1",
                 "posterior_probs.1.2", "posterior_probs.2.2", "posterior_probs.3.2", "y_rep.1", "y_rep.2",
                 "y_rep.3", "sd_rep.1", "sd_rep.2", "sd_rep.3", "avg_omega.1", "avg_omega.2",
                 "theta_preselection.1", "theta_preselection.2", "filled", "max_attempts", "attempts")
  free_params <- c("mu1", "mu_gap.1", "tau.1", "tau.2", "omega_raw.1.1", "omega_raw.2.1", "omega_raw.1.2",
                   "omega_raw.2.2", "theta.1")
  free_generated <- setdiff(generated, "theta_preselection.2")
  expect_identical(fit$constrained_param_names(TRUE, TRUE), c(params, transformed, generated))
  expect_identical(fit$constrained_param_names(FALSE, TRUE), c(params, generated))
  expect_identical(fit$constrained_param_names(TRUE, FALSE), c(params, transformed))
  expect_identical(fit$constrained_param_names(FALSE, FALSE), params)
  expect_identical(fit$unconstrained_param_names(TRUE, TRUE), c(free_params, transformed, free_generated))
  expect_identical(fit$unconstrained_param_names(FALSE, FALSE), free_params)
  # The sampler's columns carry the same order.
  bracketed <- sub("\\.([0-9]+)$", "[\\1]",
                   sub("\\.([0-9]+)\\.([0-9]+)$", "[\\1,\\2]", c(params, transformed, generated)))
  expect_identical(fit$param_fnames_oi(), c(bracketed, "lp__"))
})

test_that("empty dimensions yield no flat names", {
  d <- flex_data(K = 0L, M = 1L, G = 1L, n_step = 1L, y = array(numeric(0), 0), v = array(numeric(0), 0),
                 I = array(integer(0), 0), grp = array(integer(0), 0), sel_free = array(0L, 1))
  fit <- flex_fit(d)
  expect_identical(fit$unconstrained_param_names(FALSE, FALSE), c("mu1", "tau.1", "omega_raw.1.1"))
  expect_identical(fit$constrained_param_names(TRUE, TRUE),
                   c("mu1", "tau.1", "omega_raw.1.1", "omega_raw.1.2", "theta.1", "omega.1.1", "omega.1.2", "mu.1",
                     "log_tau.1", "avg_omega.1", "theta_preselection.1", "filled", "max_attempts", "attempts"))
  expect_identical(fit$param_dims()[c("mu_gap", "posterior_probs", "y_rep")],
                   list(mu_gap = 0, posterior_probs = c(0, 1), y_rep = 0))
})
