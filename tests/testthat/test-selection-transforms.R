# Unconstraining and constraining the parameters, names and dimensions.

test_that("unconstrain_pars and constrain_pars are inverse, and omega is the running sum of omega_raw", {
  for (M in 1:3) for (n_step in 1:2) {
    d <- sel_data(M = M, n_step = n_step)
    fit <- sel_fit(d)
    pars <- list(mu1 = -0.4, mu_gap = array(0.1 + seq_len(M - 1) / 3, M - 1), tau = array(seq_len(M) / 4, M),
                 omega_raw = array(seq_len(n_step + 1) / sum(seq_len(n_step + 1)), n_step + 1),
                 theta = array(rev(seq_len(M)) / sum(seq_len(M)), M))
    u <- fit$unconstrain_pars(pars)
    label <- paste("M", M, "n_step", n_step)
    expect_length(u, n_step + 3 * M - 1)
    expect_equal(u, c(pars$mu1, log(pars$mu_gap - d$gap_min), log(pars$tau), sel_simplex_free(pars$omega_raw),
                      sel_simplex_free(pars$theta)), tolerance = 1e-12, label = label)
    out <- fit$constrain_pars(u)
    P <- n_step + 3 * M + 1
    expect_equal(out[seq_len(P)], unlist(pars, use.names = FALSE), tolerance = 1e-12, label = label)
    omega <- out[P + seq_len(n_step + 1)]
    expect_identical(omega, cumsum(out[2 * M + seq_len(n_step + 1)]), label = label)
    expect_equal(out[P + n_step + 1 + seq_len(M)], cumsum(c(pars$mu1, pars$mu_gap)), tolerance = 1e-12)
    v <- seq(-1, 1, length.out = length(u))
    expect_equal(fit$unconstrain_pars(relist_constrained(fit$constrain_pars(v), d)), v, tolerance = 1e-10,
                 label = label)
  }
})

test_that("the selection simplex uses the isometric transform", {
  d <- sel_data(M = 1L)
  fit <- sel_fit(d)
  u <- fit$unconstrain_pars(list(mu1 = 0, mu_gap = numeric(0), tau = array(1, 1), omega_raw = c(0.2, 0.3, 0.5),
                                 theta = array(1, 1)))
  expect_equal(u[3:4], c(-0.286707127477819, -0.582617812483108), tolerance = 1e-14)
  # All free values 0 give the uniform simplex.
  out <- fit$constrain_pars(c(0.5, 0, 0, 0))
  expect_equal(out[3:8], c(1 / 3, 1 / 3, 1 / 3, 1, 1 / 3, 2 / 3), tolerance = 1e-15)
})

test_that("initial values that break a constraint fail at their parameter's declaration", {
  d <- sel_data(M = 2L)
  fit <- sel_fit(d)
  good <- list(mu1 = 0, mu_gap = array(0.5, 1), tau = c(1, 1), omega_raw = c(0.2, 0.3, 0.5), theta = c(0.5, 0.5))
  cases <- list(
    list(list(mu1 = NULL), "std::runtime_error",
         "Exception: variable does not exist; processing stage=parameter initialization; variable name=mu1; base type=double (in 'string', line 21, column 2 to column 11)"),
    list(list(mu_gap = array(0.05, 1)), "std::domain_error",
         "Exception: lb_free: Lower bounded variable[1] is 0.05, but must be greater than or equal to 0.100000 (in 'string', line 22, column 2 to column 36)"),
    list(list(tau = c(1, -1)), "std::domain_error",
         "Exception: lb_free: Lower bounded variable[2] is -1, but must be greater than or equal to 0.000000 (in 'string', line 23, column 2 to column 25)"),
    list(list(omega_raw = c(0.2, 0.3, 0.6)), "std::domain_error",
         "Exception: stan::math::simplex_free: Simplex variable is not a valid simplex. sum(Simplex variable) = 1.1, but should be 1 (in 'string', line 24, column 2 to column 30)"),
    list(list(omega_raw = c(0.2, 0.8)), "std::runtime_error",
         "Exception: mismatch in dimension declared and found in context; processing stage=parameter initialization; variable name=omega_raw; position=0; dims declared=(3); dims found=(2) (in 'string', line 24, column 2 to column 30)"),
    # Every parameter is validated before any value is read.
    list(list(tau = c(1, -1), theta = c(0.2, 0.3, 0.5)), "std::runtime_error",
         "Exception: mismatch in dimension declared and found in context; processing stage=parameter initialization; variable name=theta; position=0; dims declared=(2); dims found=(3) (in 'string', line 25, column 2 to column 19)")
  )
  for (case in cases) {
    e <- condition_of(fit$unconstrain_pars(modifyList(good, case[[1]])))
    expect_identical(conditionMessage(e), case[[3]])
    expect_identical(class(e), c(case[[2]], "C++Error", "error", "condition"))
  }
})

test_that("names, dimensions and flat names follow the output order", {
  d <- sel_data(K = 1L, M = 2L, n_step = 2L)
  fit <- sel_fit(d)
  params <- c("mu1", "mu_gap.1", "tau.1", "tau.2", "omega_raw.1", "omega_raw.2", "omega_raw.3", "theta.1", "theta.2")
  transformed <- c("omega.1", "omega.2", "omega.3", "mu.1", "mu.2")
  generated <- c("log_tau.1", "log_tau.2", "posterior_probs.1.1", "posterior_probs.1.2", "y_rep.1", "sd_rep.1",
                 "avg_omega.1", "avg_omega.2", "theta_preselection.1", "theta_preselection.2",
                 "filled", "max_attempts", "attempts")
  expect_identical(fit$constrained_param_names(TRUE, TRUE), c(params, transformed, generated))
  expect_identical(fit$constrained_param_names(FALSE, FALSE), params)
  expect_identical(fit$constrained_param_names(TRUE, FALSE), c(params, transformed))
  expect_identical(fit$constrained_param_names(FALSE, TRUE), c(params, generated))
  expect_identical(fit$unconstrained_param_names(TRUE, TRUE),
                   setdiff(c(params, transformed, generated), c("omega_raw.3", "theta.2", "theta_preselection.2")))
  expect_identical(fit$unconstrained_param_names(FALSE, FALSE), c("mu1", "mu_gap.1", "tau.1", "tau.2",
                                                                  "omega_raw.1", "omega_raw.2", "theta.1"))
  expect_length(fit$constrain_pars(numeric(7)), 27)

  names <- c("mu1", "mu_gap", "tau", "omega_raw", "theta", "omega", "mu", "log_tau", "posterior_probs", "y_rep",
             "sd_rep", "avg_omega", "theta_preselection", "filled", "max_attempts", "attempts", "lp__")
  expect_identical(fit$param_names(), names)
  expect_identical(fit$param_dims(), setNames(list(numeric(0), 1, 2, 3, 2, 3, 2, 2, c(1, 2), 1, 1, 2, 2,
                                                   numeric(0), numeric(0), numeric(0), numeric(0)), names))
})

test_that("posterior_probs is named study first, and empty blocks leave no names", {
  fit <- sel_fit(sel_data(K = 3L, M = 2L))
  probs <- grep("^posterior_probs", fit$constrained_param_names(FALSE, TRUE), value = TRUE)
  expect_identical(probs, paste0("posterior_probs.", c(1, 2, 3, 1, 2, 3), ".", c(1, 1, 1, 2, 2, 2)))

  d <- sel_data(K = 0L, M = 1L, n_step = 1L, y = array(numeric(0), 0), v = array(numeric(0), 0),
                I = array(integer(0), 0))
  fit <- sel_fit(d)
  expect_identical(fit$constrained_param_names(FALSE, FALSE), c("mu1", "tau.1", "omega_raw.1", "omega_raw.2", "theta.1"))
  expect_identical(fit$unconstrained_param_names(FALSE, FALSE), c("mu1", "tau.1", "omega_raw.1"))
  expect_identical(fit$constrained_param_names(TRUE, TRUE),
                   c("mu1", "tau.1", "omega_raw.1", "omega_raw.2", "theta.1", "omega.1", "omega.2", "mu.1",
                     "log_tau.1", "avg_omega.1", "theta_preselection.1", "filled", "max_attempts", "attempts"))
  expect_identical(fit$unconstrained_param_names(TRUE, TRUE),
                   c("mu1", "tau.1", "omega_raw.1", "omega.1", "omega.2", "mu.1", "log_tau.1", "avg_omega.1",
                     "filled", "max_attempts", "attempts"))
})
