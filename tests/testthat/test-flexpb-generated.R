# Generated quantities: membership, averaged weights and the simulated literature.

# Generated quantities of `reps` copies of one draw, named by their flat names.
flex_replicates <- function(fit, d, u, reps, seed) {
  P <- length(fit$constrained_param_names(FALSE, FALSE))
  draw <- fit$constrain_pars(u)[seq_len(P)]
  gq <- flex_quietly(fit$standalone_gqs(matrix(draw, reps, P, byrow = TRUE), seed))
  setNames(gq, setdiff(fit$constrained_param_names(TRUE, TRUE), fit$constrained_param_names(TRUE, FALSE)))
}

test_that("avg_omega and theta_preselection weigh each study by its own group's weight", {
  for (name in c("B_free_fixed", "C_three_groups", "M3_gap_prior", "D_all_fixed")) {
    d <- flex_configs[[name]]
    fit <- flex_fit(d)
    u <- flex_point(d)
    p <- flex_constrain(d, u)
    out <- setNames(fit$constrain_pars(u), fit$constrained_param_names(TRUE, TRUE))
    probs <- t(vapply(seq_len(d$K), function(k) {
      w <- log(p$theta) + dnorm(d$y[k], p$mu, sqrt(d$v[k] + p$tau^2), log = TRUE)
      exp(w - sel_log_sum_exp(w))
    }, numeric(d$M)))
    weight <- vapply(seq_len(d$K), function(k) p$omega[[d$grp[k]]][d$I[k]], 0)
    avg <- colSums(probs) / colSums(probs / weight)
    pre <- p$theta / avg / sum(p$theta / avg)
    expect_equal(unname(out[grep("^posterior_probs", names(out))]), as.vector(probs), tolerance = 1e-12, label = name)
    expect_equal(unname(out[grep("^avg_omega", names(out))]), avg, tolerance = 1e-12, label = name)
    expect_equal(unname(out[grep("^theta_preselection", names(out))]), pre, tolerance = 1e-12, label = name)
  }
  # Without studies nothing is averaged.
  d <- flex_configs$K0
  fit <- flex_fit(d)
  out <- setNames(fit$constrain_pars(flex_point(d)), fit$constrained_param_names(TRUE, TRUE))
  expect_identical(unname(out[c("avg_omega.1", "avg_omega.2", "filled", "max_attempts", "attempts")]), c(1, 1, 0, 0, 0))
  expect_equal(unname(out[c("theta_preselection.1", "theta_preselection.2")]), flex_constrain(d, flex_point(d))$theta,
               tolerance = 1e-15)
})

test_that("the literature publishes a draw with the weight of its own study's group", {
  # Group 1 publishes only significant positive estimates; group 2 publishes everything.
  d <- flex_data(one_sided = 1L, v = array(c(0.04, 0.09, 0.05, 0.01, 0.02, 0.06), 6))
  fit <- flex_fit(d)
  pars <- flex_pars(d, mu1 = 0.2, mu_gap = 0.3, tau = c(0.2, 0.2),
                    omega_raw = rbind(c(1e-9, 1e-9, 1 - 2e-9), c(0.3, 0.3, 0.4)), theta = c(0.5, 0.5))
  gq <- flex_replicates(fit, d, fit$unconstrain_pars(pars), reps = 40L, seed = 9L)
  y_rep <- do.call(cbind, gq[grep("^y_rep", names(gq))])
  sd_rep <- do.call(cbind, gq[grep("^sd_rep", names(gq))])
  expect_true(all(gq$filled == d$K))
  expect_true(all(gq$max_attempts == 50 * d$K))
  expect_true(all(gq$attempts >= gq$filled))
  group <- d$grp[match(sd_rep, sqrt(d$v))]
  expect_false(anyNA(group))
  z <- y_rep / sd_rep
  expect_true(all(z[group == 1] > d$crit_v[2]))
  expect_lt(mean(z[group == 2] > d$crit_v[2]), 0.6)
  # Some draws of group 1 were rejected, so the sampler needed extra attempts.
  expect_gt(sum(gq$attempts), sum(gq$filled))
  # The same seed gives the same literature; another seed another.
  expect_identical(flex_replicates(fit, d, fit$unconstrain_pars(pars), reps = 40L, seed = 9L), gq)
  expect_false(identical(flex_replicates(fit, d, fit$unconstrain_pars(pars), reps = 40L, seed = 10L)$y_rep.1,
                         gq$y_rep.1))
})

test_that("fixed groups accept every draw, and a spent budget leaves the rest of y_rep NaN", {
  d <- flex_data(one_sided = 1L, sel_free = array(c(0L, 0L), 2))
  fit <- flex_fit(d)
  gq <- flex_replicates(fit, d, flex_point(d), reps = 10L, seed = 3L)
  expect_true(all(gq$filled == d$K & gq$attempts == d$K))
  expect_true(all(is.finite(unlist(gq[grep("^y_rep", names(gq))]))))
  # Every estimate lands far below the cut points, where both groups' weights are 1e-12.
  d <- flex_data(one_sided = 1L, sel_free = array(c(1L, 1L), 2), v = array(c(0.04, 0.09, 0.05, 0.01, 0.02, 0.06), 6),
                 use_gap_prior = 0L)
  fit <- flex_fit(d)
  pars <- flex_pars(d, mu1 = -5, mu_gap = 0.3, tau = c(0.1, 0.1),
                    omega_raw = rbind(c(1e-12, 0.5 - 1e-12, 0.5), c(1e-12, 0.5 - 1e-12, 0.5)), theta = c(0.5, 0.5))
  gq <- flex_replicates(fit, d, fit$unconstrain_pars(pars), reps = 5L, seed = 3L)
  expect_true(all(gq$attempts == 300 & gq$filled < d$K))
  y_rep <- do.call(cbind, gq[grep("^y_rep", names(gq))])
  sd_rep <- do.call(cbind, gq[grep("^sd_rep", names(gq))])
  for (i in 1:5) {
    unfilled <- seq_len(d$K) > gq$filled[i]
    expect_true(all(is.nan(y_rep[i, unfilled]) & is.nan(sd_rep[i, unfilled])))
    expect_true(all(is.finite(y_rep[i, !unfilled])))
  }
})
