# Output names and dimensions of the random-effects mixture model.

test_that("flat names follow the output order for every flag combination", {
  fit <- new_fit("random_effects_mix", re_data(K = 3L, M = 2L))
  constrained <- c("mu1", "mu_gap.1", "tau.1", "tau.2", "theta.1", "theta.2")
  unconstrained <- c("mu1", "mu_gap.1", "tau.1", "tau.2", "theta.1")
  transformed <- c("mu.1", "mu.2")
  generated <- c("log_tau.1", "log_tau.2",
                 "posterior_probs.1.1", "posterior_probs.2.1", "posterior_probs.3.1",
                 "posterior_probs.1.2", "posterior_probs.2.2", "posterior_probs.3.2",
                 "y_rep.1", "y_rep.2", "y_rep.3", "sd_rep.1", "sd_rep.2", "sd_rep.3")
  for (tp in c(FALSE, TRUE)) {
    for (gq in c(FALSE, TRUE)) {
      optional <- c(if (tp) transformed, if (gq) generated)
      expect_identical(fit$constrained_param_names(tp, gq), c(constrained, optional))
      expect_identical(fit$unconstrained_param_names(tp, gq), c(unconstrained, optional))
    }
  }
  expect_length(fit$constrain_pars(c(0.1, 0.2, 0.3, 0.4, 0.5)), 22)
  expect_identical(fit$num_pars_unconstrained(), 5L)
})

test_that("a single component has no gap and no free weight", {
  fit <- new_fit("random_effects_mix", re_data(K = 2L, M = 1L))
  expect_identical(fit$constrained_param_names(FALSE, FALSE), c("mu1", "tau.1", "theta.1"))
  expect_identical(fit$unconstrained_param_names(FALSE, FALSE), c("mu1", "tau.1"))
  expect_identical(fit$unconstrained_param_names(TRUE, TRUE),
                   c("mu1", "tau.1", "mu.1", "log_tau.1", "posterior_probs.1.1",
                     "posterior_probs.2.1", "y_rep.1", "y_rep.2", "sd_rep.1", "sd_rep.2"))
})

test_that("indices are written without leading zeros", {
  fit <- new_fit("random_effects_mix", re_data(K = 1L, M = 12L))
  names <- fit$constrained_param_names(FALSE, FALSE)
  expect_identical(names[1:15], c("mu1", paste0("mu_gap.", 1:11), "tau.1", "tau.2", "tau.3"))
  expect_identical(names[20:24], c("tau.8", "tau.9", "tau.10", "tau.11", "tau.12"))
  expect_identical(names[25:36], paste0("theta.", 1:12))
  expect_identical(fit$unconstrained_param_names(FALSE, FALSE)[35], "theta.11")
  expect_length(fit$unconstrained_param_names(FALSE, FALSE), 35)
})

test_that("quantity names and dimensions are those rstan shows", {
  fit <- new_fit("random_effects_mix", re_data(K = 3L, M = 2L))
  quantities <- c("mu1", "mu_gap", "tau", "theta", "mu", "log_tau", "posterior_probs",
                  "y_rep", "sd_rep", "lp__")
  expect_identical(fit$param_names(), quantities)
  expect_identical(fit$param_dims(),
                   setNames(list(numeric(0), 1, 2, 2, 2, 2, c(3, 2), 3, 3, numeric(0)),
                            quantities))
  expect_identical(fit$param_fnames_oi(),
                   c("mu1", "mu_gap[1]", "tau[1]", "tau[2]", "theta[1]", "theta[2]",
                     "mu[1]", "mu[2]", "log_tau[1]", "log_tau[2]",
                     "posterior_probs[1,1]", "posterior_probs[2,1]", "posterior_probs[3,1]",
                     "posterior_probs[1,2]", "posterior_probs[2,2]", "posterior_probs[3,2]",
                     "y_rep[1]", "y_rep[2]", "y_rep[3]", "sd_rep[1]", "sd_rep[2]", "sd_rep[3]",
                     "lp__"))
})

test_that("without studies the per-study outputs have no names but keep their dimensions", {
  fit <- new_fit("random_effects_mix", re_data(K = 0L, M = 2L))
  expect_identical(fit$constrained_param_names(TRUE, TRUE),
                   c("mu1", "mu_gap.1", "tau.1", "tau.2", "theta.1", "theta.2",
                     "mu.1", "mu.2", "log_tau.1", "log_tau.2"))
  dims <- fit$param_dims()
  expect_identical(dims[c("mu_gap", "posterior_probs", "y_rep", "sd_rep")],
                   list(mu_gap = 1, posterior_probs = c(0, 2), y_rep = 0, sd_rep = 0))
  one <- new_fit("random_effects_mix", re_data(K = 0L, M = 1L))
  expect_identical(one$param_dims()[["mu_gap"]], 0)
})
