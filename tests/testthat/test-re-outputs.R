# Outputs of "constrain_pars" for the random-effects mixture model: layout,
# deterministic quantities against R, and the replicate drawn from the fit
# object's engine.

constrained_outputs <- function(fit, u) {
  setNames(fit$constrain_pars(u), fit$constrained_param_names(TRUE, TRUE))
}

pick <- function(out, name) unname(out[startsWith(names(out), paste0(name, "."))])

test_that("constrain_pars writes parameters, mu and generated quantities in order", {
  for (M in 1:3) {
    data <- re_data(M = M, gap_min = 0.1)
    fit <- new_fit("random_effects_mix", data)
    u <- seq(-0.9, 1.1, length.out = 3 * M - 1)
    out <- constrained_outputs(fit, u)
    p <- re_constrain(u, data)
    expect_length(out, 3 * M + M + M + 5 * M + 2 * 5)
    expect_equal(unname(out["mu1"]), u[1])
    expect_equal(pick(out, "mu_gap"), p$mu_gap, tolerance = 1e-12)
    expect_equal(pick(out, "tau"), p$tau, tolerance = 1e-12)
    expect_equal(pick(out, "theta"), p$theta, tolerance = 1e-12)
    expect_equal(pick(out, "mu"), p$mu, tolerance = 1e-12)
    expect_equal(pick(out, "log_tau"), log(pick(out, "tau")), tolerance = 1e-14)
    probs <- matrix(pick(out, "posterior_probs"), 5, M)
    expect_equal(probs, re_posterior_probs(p, data), tolerance = 1e-12)
    expect_equal(rowSums(probs), rep(1, 5), tolerance = 1e-14)
    expect_true(all(pick(out, "sd_rep") %in% sqrt(data$v)))
    expect_true(all(is.finite(pick(out, "y_rep"))))
  }
})

test_that("without studies the generated quantities are log_tau alone", {
  fit <- new_fit("random_effects_mix", re_data(K = 0L, M = 2L))
  u <- c(0.1, -0.5, 0.2, 0.4, 1.2)
  out <- fit$constrain_pars(u)
  expect_length(out, 10)
  expect_equal(out[9:10], u[3:4], tolerance = 1e-14)
})

test_that("the first replicate slot draws a component, then a study, from the engine", {
  # Each fresh fit object's engine starts from its seed: the slot's component is
  # drawn from theta with the first uniform, even when there is one component,
  # and its study from that component's column of membership probabilities
  # with the second.
  points <- list(c(0.2, -1.2), c(0.2, -0.4, 0.7, -1.1, 0.3, 0.8, 0.5, -0.6))
  for (u in points) {
    data <- re_data(M = (length(u) + 1L) %/% 3L)
    p <- re_constrain(u, data)
    probs <- re_posterior_probs(p, data)
    for (seed in c(1L, 7L, 2024L, 123456789L, 2147483647L)) {
      out <- constrained_outputs(new_fit("random_effects_mix", data, seed = seed), u)
      draws <- ecuyer_uniforms(seed, 2)
      component <- categorical_index(p$theta, draws[1])
      study <- categorical_index(probs[, component] / sum(probs[, component]), draws[2])
      expect_identical(unname(out["sd_rep.1"]), sqrt(data$v[study]))
    }
  }
})

test_that("replicates repeat for the same seed and continue the stream on each call", {
  data <- re_data(M = 3L)
  u <- c(0.2, -0.4, 0.7, -1.1, 0.3, 0.8, 0.5, -0.6)
  fresh <- function(seed) new_fit("random_effects_mix", data, seed = seed)
  reference <- fresh(42L)$constrain_pars(u)
  expect_identical(fresh(42L)$constrain_pars(u), reference)
  # The density, its gradient and the transforms draw nothing.
  used <- fresh(42L)
  used$log_prob(u, TRUE, TRUE)
  used$grad_log_prob(u, FALSE)
  used$unconstrain_pars(list(mu1 = 0.2, mu_gap = c(0.5, 1), tau = c(0.3, 0.6, 0.9),
                             theta = c(0.2, 0.3, 0.5)))
  expect_identical(used$constrain_pars(u), reference)
  replicate <- 31:40
  expect_false(identical(used$constrain_pars(u)[replicate], reference[replicate]))
  other <- fresh(43L)$constrain_pars(u)
  expect_identical(other[-replicate], reference[-replicate])
  expect_false(identical(other[replicate], reference[replicate]))
})

test_that("with one component the replicate draws studies uniformly and its normal spread", {
  data <- re_data(K = 3L, M = 1L)
  u <- c(0.4, log(0.5))
  fit <- new_fit("random_effects_mix", data, seed = 11L)
  draws <- t(replicate(1500, fit$constrain_pars(u)))
  y_rep <- as.vector(draws[, 9:11])
  sd_rep <- as.vector(draws[, 12:14])
  expect_true(all(sd_rep %in% sqrt(data$v)))
  expect_gt(chisq.test(table(factor(sd_rep, levels = sqrt(data$v))))$p.value, 0.001)
  z <- (y_rep - 0.4) / sqrt(sd_rep^2 + 0.25)
  expect_gt(ks.test(z, "pnorm")$p.value, 0.001)
})

test_that("failures in the generated quantities carry their locations", {
  weights_at <- c(71, 6, 88)
  y_nan <- array(c(0.1, NaN, -0.2, 1.2, 0.8), dim = 5)
  v_zero <- array(c(0.04, 0.09, 0, 0.1, 0.02), dim = 5)
  # The first uniform picks the second component, whose membership
  # probabilities all underflow to 0 when its mean is far from every study;
  # normalising them divides 0 by 0, a NaN that prints with its sign bit.
  seed <- Find(function(s) ecuyer_uniforms(s, 1) > 0.5, 1:100)
  cases <- list(
    list(change = list(y = y_nan), u = c(0.3, -0.2, -1, -0.5, 0.4),
         message = "normal_lpdf: Random variable is nan, but must be not nan!", at = weights_at),
    list(change = list(), u = c(Inf, -0.2, -1, -0.5, 0.4),
         message = "normal_lpdf: Location parameter is inf, but must be finite!",
         at = weights_at),
    list(change = list(v = v_zero), u = c(0.3, -0.2, -1, -800, 0.4),
         message = "normal_lpdf: Scale parameter is 0, but must be positive!", at = weights_at),
    list(change = list(), u = c(0, 7, -3, -3, 0),
         message = paste("categorical_rng: Probabilities parameter is not a valid simplex.",
                         "sum(Probabilities parameter) = -nan, but should be 1"),
         at = c(89, 4, 45))
  )
  for (case in cases) {
    fit <- new_fit("random_effects_mix", modifyList(re_data(), case$change), seed = seed)
    expect_cpp_error(condition_of(fit$constrain_pars(case$u)), "std::domain_error",
                     located(case$message, case$at[1], case$at[2], case$at[3]))
  }
})
