# Posterior modes through call_sampler: L-BFGS, BFGS and Newton.

test_that("each optimiser returns the named outputs at a mode that recovers the truth", {
  fit <- new_fit("random_effects_mix", two_component_data())
  names <- head(fit$param_fnames_oi(), -1)
  modes <- list()
  for (algorithm in c("LBFGS", "BFGS", "Newton")) {
    res <- run_re(fit, method = "optim", algorithm = algorithm, init = re_init)
    expect_identical(attr(res, "return_code"), 0L, label = algorithm)
    expect_named(res, c("par", "value"))
    expect_length(res$par, length(names))
    par <- setNames(res$par, names)
    expect_lt(mu_error(par[c("mu[1]", "mu[2]")]), 0.25, label = algorithm)
    # The optimum's value is the log density without Jacobian at that point.
    u <- fit$unconstrain_pars(list(
      mu1 = par[["mu1"]], mu_gap = array(par[["mu_gap[1]"]], dim = 1),
      tau = array(par[c("tau[1]", "tau[2]")], dim = 2),
      theta = array(par[c("theta[1]", "theta[2]")], dim = 2)))
    expect_equal(fit$log_prob(u, FALSE, FALSE), res$value, tolerance = 1e-8, label = algorithm)
    modes[[algorithm]] <- par[1:8]
  }
  expect_equal(modes$BFGS, modes$LBFGS, tolerance = 1e-3)
  expect_equal(modes$Newton, modes$LBFGS, tolerance = 1e-3)
})
