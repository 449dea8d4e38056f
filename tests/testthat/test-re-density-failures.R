# Failures of the random-effects mixture density: data that pass the data
# checks but not a density's own checks, and parameter values that a density
# rejects, each located at the statement that adds the density.

# `at` is the statement's line, first and last column.
density_failure <- function(change, u, message, at) {
  list(change = change, u = u, message = located(message, at[1], at[2], at[3]))
}

test_that("density checks fail with their message under the statement that adds them", {
  u <- c(0.3, -0.2, -1, -0.5, 0.4)
  mean_prior_gap <- c(35, 4, 42)
  mean_prior_all <- c(43, 4, 41)
  gap_prior <- c(36, 4, 62)
  inv_gamma <- c(47, 4, 56)
  half_normal <- c(49, 4, 43)
  weights_prior <- c(51, 2, 53)
  likelihood <- c(56, 8, 67)
  not_simplex <- paste("dirichlet_lpdf: probabilities is not a valid simplex.",
                       "sum(probabilities) = nan, but should be 1")
  v_zero <- array(c(0.04, 0, 0.05, 0.1, 0.02), dim = 5)
  y_nan <- array(c(0.1, 0.5, NaN, 1.2, 0.8), dim = 5)
  cases <- list(
    density_failure(list(mu_sd = 0), u,
      "normal_lpdf: Scale parameter is 0, but must be positive!", mean_prior_gap),
    density_failure(list(mu_sd = 0, use_gap_prior = 0L), u,
      "normal_lpdf: Scale parameter is 0, but must be positive!", mean_prior_all),
    density_failure(list(M = 1L, gap_sdlog = 0), c(0.3, -1),
      "lognormal_lpdf: Scale parameter is 0, but must be positive finite!", gap_prior),
    density_failure(list(gap_sdlog = Inf), u,
      "lognormal_lpdf: Scale parameter is inf, but must be positive finite!", gap_prior),
    density_failure(list(gap_meanlog = NaN), u,
      "lognormal_lpdf: Location parameter is nan, but must be finite!", gap_prior),
    density_failure(list(gap_meanlog = -Inf), u,
      "lognormal_lpdf: Location parameter is -inf, but must be finite!", gap_prior),
    density_failure(list(use_inv_gamma_tau = 1L, tau_alpha = 0), u,
      "inv_gamma_lpdf: Shape parameter is 0, but must be positive finite!", inv_gamma),
    density_failure(list(use_inv_gamma_tau = 1L, tau_beta = Inf), u,
      "inv_gamma_lpdf: Scale parameter is inf, but must be positive finite!", inv_gamma),
    density_failure(list(tau_sd = 0), u,
      "normal_lpdf: Scale parameter is 0, but must be positive!", half_normal),
    density_failure(list(), c(NaN, -0.2, -1, -0.5, 0.4),
      "normal_lpdf: Random variable is nan, but must be not nan!", mean_prior_gap),
    density_failure(list(use_gap_prior = 0L), c(NaN, -0.2, -1, -0.5, 0.4),
      "normal_lpdf: Random variable[1] is nan, but must be not nan!", mean_prior_all),
    density_failure(list(), c(0.3, NaN, -1, -0.5, 0.4),
      "lognormal_lpdf: Random variable[1] is nan, but must be nonnegative!", gap_prior),
    density_failure(list(use_gap_prior = 0L), c(0.3, NaN, -1, -0.5, 0.4),
      "normal_lpdf: Random variable[2] is nan, but must be not nan!", mean_prior_all),
    density_failure(list(), c(0.3, -0.2, -1, NaN, 0.4),
      "normal_lpdf: Random variable[2] is nan, but must be not nan!", half_normal),
    density_failure(list(use_inv_gamma_tau = 1L), c(0.3, -0.2, -1, NaN, 0.4),
      "inv_gamma_lpdf: Random variable[2] is nan, but must be not nan!", inv_gamma),
    density_failure(list(), c(0.3, -0.2, -1, -0.5, NaN),
      not_simplex, weights_prior),
    density_failure(list(y = y_nan), u,
      "normal_lpdf: Random variable is nan, but must be not nan!", likelihood),
    density_failure(list(), c(Inf, -0.2, -1, -0.5, 0.4),
      "normal_lpdf: Location parameter is inf, but must be finite!", likelihood),
    # The terms are added in order: means, gaps, tau, weights, studies.
    density_failure(list(mu_sd = 0, gap_sdlog = 0, tau_sd = 0), u,
      "normal_lpdf: Scale parameter is 0, but must be positive!", mean_prior_gap),
    density_failure(list(gap_sdlog = 0, tau_sd = 0), u,
      "lognormal_lpdf: Scale parameter is 0, but must be positive finite!", gap_prior),
    density_failure(list(tau_sd = 0, y = y_nan), c(0.3, -0.2, -1, -0.5, NaN),
      "normal_lpdf: Scale parameter is 0, but must be positive!", half_normal),
    density_failure(list(y = y_nan), c(0.3, -0.2, -1, -0.5, NaN),
      not_simplex, weights_prior),
    # tau underflows to 0, so a study with v = 0 has no spread.
    density_failure(list(v = v_zero), c(0.3, -0.2, -1, -800, 0.4),
      "normal_lpdf: Scale parameter is 0, but must be positive!", likelihood)
  )
  for (case in cases) {
    fit <- new_fit("random_effects_mix", modifyList(re_data(), case$change))
    for (jacobian in c(FALSE, TRUE)) {
      expect_cpp_error(condition_of(fit$log_prob(case$u, jacobian, FALSE)),
                       "std::domain_error", case$message)
      expect_cpp_error(condition_of(fit$grad_log_prob(case$u, jacobian)),
                       "std::domain_error", case$message)
    }
  }
})
