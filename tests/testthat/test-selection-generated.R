# Generated quantities: selection summaries and the simulated literature.

# constrain_pars with every output named by its flat name.
sel_outputs <- function(fit, u) {
  out <- fit$constrain_pars(u)
  names(out) <- fit$constrained_param_names(TRUE, TRUE)
  out
}
pick <- function(out, name) unname(out[grep(paste0("^", name, "(\\.|$)"), names(out))])

# Unconstrained simplex values whose weights are all 1 in floating point.
all_weights_one <- function(n_step) rep(2000, n_step)

test_that("avg_omega and theta_preselection equal the membership-weighted R computation", {
  for (M in 1:3) for (sel in list(c(1L, 1L), c(0L, 2L))) {
    d <- sel_data(M = M, one_sided = sel[1], n_step = sel[2])
    fit <- sel_fit(d)
    u <- seq(-0.6, 0.8, length.out = sel_dim(d))
    p <- sel_constrain(d, u)
    out <- sel_outputs(fit, u)
    weights <- vapply(seq_len(M), function(m) log(p$theta[m]) +
                        dnorm(d$y, p$mu[m], sqrt(d$v + p$tau[m]^2), log = TRUE), numeric(d$K))
    weights <- matrix(weights, d$K, M)
    probs <- exp(weights - apply(weights, 1, sel_log_sum_exp))
    avg <- colSums(probs) / colSums(probs / p$omega[d$I])
    label <- paste("M", M, "case", paste(sel, collapse = ""))
    expect_equal(pick(out, "omega"), cumsum(pick(out, "omega_raw")), tolerance = 1e-15, label = label)
    expect_equal(pick(out, "log_tau"), log(p$tau), tolerance = 1e-14, label = label)
    expect_equal(pick(out, "posterior_probs"), as.numeric(probs), tolerance = 1e-12, label = label)
    expect_equal(pick(out, "avg_omega"), avg, tolerance = 1e-12, label = label)
    expect_equal(pick(out, "theta_preselection"), (p$theta / avg) / sum(p$theta / avg), tolerance = 1e-12,
                 label = label)
  }
})

test_that("without studies no selection is averaged and nothing is drawn", {
  d <- sel_data(K = 0L, M = 3L, y = array(numeric(0), 0), v = array(numeric(0), 0), I = array(integer(0), 0))
  fit <- sel_fit(d)
  u <- seq(-0.5, 0.5, length.out = sel_dim(d))
  out <- sel_outputs(fit, u)
  expect_identical(pick(out, "avg_omega"), c(1, 1, 1))
  expect_identical(pick(out, "theta_preselection"), pick(out, "theta"))
  expect_identical(unname(out[c("filled", "max_attempts", "attempts")]), c(0, 0, 0))
  # The engine is untouched: a second call gives the same output.
  expect_identical(fit$constrain_pars(u), fit$constrain_pars(u))
})

test_that("the literature fills every slot within the budget, each with a study's standard error", {
  d <- sel_data(K = 6L, M = 2L)
  fit <- sel_fit(d, seed = 11L)
  u <- c(0.2, -0.5, -1, -0.8, 0.4, -0.3, 0.1)
  for (i in 1:5) {
    out <- sel_outputs(fit, u)
    expect_identical(out[["filled"]], 6)
    expect_identical(out[["max_attempts"]], 300)
    expect_true(out[["attempts"]] >= 6 && out[["attempts"]] <= 300)
    expect_true(all(is.finite(pick(out, "y_rep"))))
    expect_true(all(pick(out, "sd_rep") %in% sqrt(d$v)))
  }
})

test_that("with all weights 1 every candidate is accepted", {
  for (sel in list(c(1L, 1L), c(1L, 2L), c(0L, 1L), c(0L, 2L))) {
    d <- sel_data(K = 8L, M = 2L, one_sided = sel[1], n_step = sel[2])
    fit <- sel_fit(d, seed = 3L)
    u <- c(0.2, -0.5, -1, -0.8, all_weights_one(sel[2]), 0.1)
    out <- sel_outputs(fit, u)
    expect_identical(pick(out, "omega"), rep(1, sel[2] + 1))
    expect_identical(unname(out[c("filled", "max_attempts", "attempts")]), c(8, 400, 8))
  }
})

test_that("the sampler stops at the budget and marks the unfilled slots", {
  # A weight of 0.002 below z = 10 against a mean far below it: few draws pass.
  d <- sel_data(K = 20L, M = 1L, n_step = 1L, one_sided = 1L, crit_v = array(10, 1),
                y = array(rep(0.1, 20), 20), v = array(rep(0.04, 20), 20), I = array(rep(1L, 20), 20))
  fit <- sel_fit(d, seed = 5L)
  u <- sel_unconstrain(fit, d, mu1 = 0, tau = 0.2, omega_raw = c(0.002, 0.998))
  for (i in 1:3) {
    out <- sel_outputs(fit, u)
    filled <- out[["filled"]]
    expect_identical(unname(out[c("max_attempts", "attempts")]), c(1000, 1000))
    expect_true(filled < 20)
    expect_true(all(is.finite(pick(out, "y_rep")[seq_len(filled)])))
    expect_true(all(is.nan(pick(out, "y_rep")[-seq_len(filled)])))
    expect_true(all(pick(out, "sd_rep")[seq_len(filled)] == 0.2))
    expect_true(all(is.nan(pick(out, "sd_rep")[-seq_len(filled)])))
  }
})

test_that("candidates are published with the weight of their interval", {
  # One component and equal variances: a candidate's z lies above 1.96 with
  # probability q, and is accepted with probability 1 there and 0.3 below.
  K <- 200L
  d <- sel_data(K = K, M = 1L, n_step = 1L, one_sided = 1L, crit_v = array(1.96, 1),
                y = array(rep(0.1, K), K), v = array(rep(0.04, K), K), I = array(rep(1L, K), K))
  fit <- sel_fit(d, seed = 99L)
  u <- sel_unconstrain(fit, d, mu1 = 0.2, tau = 0.1, omega_raw = c(0.3, 0.7))
  q <- pnorm(1.96 * 0.2, 0.2, sqrt(0.05), lower.tail = FALSE)
  runs <- lapply(1:20, function(i) sel_outputs(fit, u))
  filled <- sum(vapply(runs, function(out) out[["filled"]], numeric(1)))
  attempts <- sum(vapply(runs, function(out) out[["attempts"]], numeric(1)))
  z <- unlist(lapply(runs, function(out) pick(out, "y_rep") / pick(out, "sd_rep")))
  expect_identical(filled, 20 * K)
  expect_lt(abs(filled / attempts - (0.3 * (1 - q) + q)), 0.02)
  expect_lt(abs(mean(z > 1.96) - q / (0.3 * (1 - q) + q)), 0.035)
})

test_that("two-sided selection places a candidate by the absolute value of its z", {
  # Everything below |z| = 1 is never published: every accepted z is beyond 1.
  d <- sel_data(K = 50L, M = 1L, n_step = 1L, one_sided = 0L, crit_v = array(1, 1),
                y = array(rep(0.1, 50), 50), v = array(rep(0.25, 50), 50), I = array(rep(2L, 50), 50))
  fit <- sel_fit(d, seed = 8L)
  u <- sel_unconstrain(fit, d, mu1 = -0.3, tau = 0.5, omega_raw = c(1e-300, 1))
  z <- pick(sel_outputs(fit, u), "y_rep") / 0.5
  expect_true(all(abs(z) > 1))
  expect_true(any(z < -1) && any(z > 1))
})

test_that("draws repeat exactly for the same seed and continue the stream between calls", {
  d <- sel_data()
  u <- c(0.2, -0.5, -1, -0.8, 0.4, -0.3, 0.1)
  a <- sel_fit(d, seed = 42L)
  b <- sel_fit(d, seed = 42L)
  first <- sel_outputs(a, u)
  expect_identical(sel_outputs(b, u), first)
  second <- sel_outputs(a, u)
  expect_identical(sel_outputs(b, u), second)
  expect_false(identical(pick(second, "y_rep"), pick(first, "y_rep")))
  expect_false(identical(pick(sel_outputs(sel_fit(d, seed = 43L), u), "y_rep"), pick(first, "y_rep")))
})

test_that("generated-quantity failures carry their function text and location", {
  # Without studies nothing is drawn, so the simplex check itself reports.
  d0 <- sel_data(K = 0L, y = array(numeric(0), 0), v = array(numeric(0), 0), I = array(integer(0), 0))
  e <- condition_of(sel_fit(d0)$constrain_pars(c(0, 0, 0, 0, 0, 0, NaN)))
  expect_identical(conditionMessage(e), paste0(
    "Exception: model_selection_mix_namespace::write_array: theta_preselection is not a valid simplex. ",
    "sum(theta_preselection) = nan, but should be 1 (in 'string', line 117, column 2 to column 32)"))
  expect_s3_class(e, "std::domain_error")
  # With studies the first categorical draw meets the bad simplex first.
  e <- condition_of(sel_fit(sel_data())$constrain_pars(c(0, 0, 0, 0, 0, 0, NaN)))
  expect_match(conditionMessage(e), paste0(
    "^Exception: categorical_rng: Probabilities parameter is not a valid simplex\\. .*",
    " \\(in 'string', line 163, column 6 to column 58\\)$"))
  # An observed interval beyond the last fails where its weight is averaged.
  d <- sel_data(I = array(c(1L, 2L, 5L, 1L, 2L, 3L), 6))
  e <- condition_of(sel_fit(d)$constrain_pars(numeric(7)))
  expect_identical(conditionMessage(e), paste0(
    "Exception: vector[uni] indexing: accessing element out of range. index 5 out of range; ",
    "expecting index to be between 1 and 3 (in 'string', line 144, column 8 to column 31)"))
  expect_s3_class(e, "std::out_of_range")
})
