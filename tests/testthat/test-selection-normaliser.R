# The probability of publication that normalises each study's likelihood.

# One study, one component, flat-prior switches: the normaliser is what the
# log density lacks from the rest of its terms, all computed here in R.
one_study <- function(one_sided, crit_v, v, y = 0.3, I = 1L) {
  n_step <- length(crit_v)
  sel_data(K = 1L, M = 1L, n_step = n_step, one_sided = one_sided, y = array(y, 1), v = array(v, 1),
           crit_v = array(crit_v, n_step), I = array(I, 1), use_gap_prior = 0L)
}

model_log_normaliser <- function(d, mu, tau, omega_raw) {
  fit <- sel_fit(d)
  u <- sel_unconstrain(fit, d, mu1 = mu, tau = tau, omega_raw = omega_raw)
  p <- sel_constrain(d, u)
  s <- sqrt(d$v[1] + p$tau^2)
  rest <- dnorm(p$mu1, 0, d$mu_sd, log = TRUE) + dnorm(p$tau, 0, d$tau_sd, log = TRUE) +
    lgamma(d$n_step + 1) + dnorm(d$y[1], p$mu1, s, log = TRUE) + log(p$omega[d$I[1]])
  list(value = rest - fit$log_prob(u, FALSE, FALSE), omega = p$omega, s = s)
}

cases <- list(
  A = list(one_sided = 1L, crit = 1.96, omega_raw = c(0.25, 0.75)),
  B = list(one_sided = 1L, crit = c(1.645, 1.96), omega_raw = c(0.2, 0.3, 0.5)),
  C = list(one_sided = 0L, crit = 1.96, omega_raw = c(0.25, 0.75)),
  D = list(one_sided = 0L, crit = c(1.645, 1.96), omega_raw = c(0.2, 0.3, 0.5))
)

test_that("the normaliser is the integral of the selection weight against the estimate's density", {
  grid <- expand.grid(v = c(0.75, 0.04, 0), mu = c(0, 0.4, -0.7, 2.5), tau = c(0.5, 0.05),
                      zero_cut = c(FALSE, TRUE))
  for (name in names(cases)) {
    case <- cases[[name]]
    for (i in seq_len(nrow(grid))) {
      g <- grid[i, ]
      crit <- if (g$zero_cut) replace(case$crit, 1, 0) else case$crit
      d <- one_study(case$one_sided, crit, g$v)
      got <- model_log_normaliser(d, g$mu, g$tau, case$omega_raw)
      want <- publication_probability_integral(g$v, g$mu, got$s, crit, got$omega, case$one_sided)
      expect_equal(exp(got$value), want, tolerance = 1e-8, label = paste(name, paste(g, collapse = " ")))
    }
  }
})

test_that("the normaliser takes the documented values for v = 0.75, tau = 0.5, mu = 0", {
  want <- c(A = -1.260165, B = -1.404274, C = -1.148177, D = -1.234121)
  for (name in names(cases)) {
    case <- cases[[name]]
    got <- model_log_normaliser(one_study(case$one_sided, case$crit, 0.75), 0, 0.5, case$omega_raw)
    expect_identical(round(got$value, 6), want[[name]], label = name)
  }
})

test_that("with a single cut point at 0, two-sided selection gives the weight of the tails", {
  got <- model_log_normaliser(one_study(0L, 0, 0.3), 0.2, 0.4, c(0.25, 0.75))
  expect_equal(got$value, log(got$omega[2]), tolerance = 1e-12)
  # v = 0 puts every cut point at 0: the estimate always lies in the top interval.
  got <- model_log_normaliser(one_study(0L, c(1.645, 1.96), 0), -0.6, 0.4, c(0.2, 0.3, 0.5))
  expect_equal(got$value, log(got$omega[3]), tolerance = 1e-12)
})

test_that("unordered cut points give a NaN log density without an error", {
  for (name in c("B", "D")) {
    case <- cases[[name]]
    d <- one_study(case$one_sided, c(1.96, 1.645), 0.75)
    fit <- sel_fit(d)
    u <- sel_unconstrain(fit, d, mu1 = 0, tau = 0.5, omega_raw = case$omega_raw)
    expect_true(is.nan(fit$log_prob(u, FALSE, FALSE)), label = name)
  }
  d <- one_study(0L, -1, 0.75)
  fit <- sel_fit(d)
  expect_true(is.nan(fit$log_prob(sel_unconstrain(fit, d, mu1 = 0, tau = 0.5, omega_raw = c(0.25, 0.75)),
                                  FALSE, FALSE)))
})

test_that("an invalid cut point fails in the first library call that receives it, at its case's statement", {
  where <- list(
    A = c("normal_lccdf", " (in 'string', line 64, column 10 to line 67, column 14)"),
    B = c("normal_lcdf", " (in 'string', line 74, column 10 to line 78, column 14)"),
    C = c("normal_lcdf", " (in 'string', line 87, column 10 to line 91, column 15)"),
    D = c("normal_lcdf", " (in 'string', line 98, column 10 to line 104, column 14)")
  )
  # The two-sided cases meet the first cut point negated first, and the sign
  # is flipped before the product with the standard error.
  for (name in names(cases)) {
    case <- cases[[name]]
    bad <- list(first = replace(case$crit, 1, NaN), last = replace(case$crit, length(case$crit), NaN))
    for (which in names(bad)) {
      d <- one_study(case$one_sided, bad[[which]], 0.75)
      fit <- sel_fit(d)
      u <- sel_unconstrain(fit, d, mu1 = 0, tau = 0.5, omega_raw = case$omega_raw)
      shown <- if (is.nan(bad[[which]][1]) && case$one_sided == 0) "-nan" else "nan"
      for (gradient in c(FALSE, TRUE)) {
        e <- condition_of(fit$log_prob(u, TRUE, gradient))
        expect_identical(conditionMessage(e),
                         paste0("Exception: ", where[[name]][1], ": Random variable is ", shown,
                                ", but must be not nan!", where[[name]][2]), label = paste(name, which))
        expect_s3_class(e, "std::domain_error")
      }
    }
  }
  # Infinity times a zero standard error is no cut point either.
  d <- one_study(1L, Inf, 0)
  fit <- sel_fit(d)
  e <- condition_of(fit$log_prob(sel_unconstrain(fit, d, mu1 = 0, tau = 0.5, omega_raw = c(0.25, 0.75)),
                                 FALSE, FALSE))
  expect_match(conditionMessage(e), paste0("^Exception: normal_lccdf: Random variable is -?nan, but must be not nan!",
                                           " \\(in 'string', line 64, column 10 to line 67, column 14\\)$"))
})

test_that("a piece of probability 0 leaves the gradient finite: means far from every cut point", {
  # s = sqrt(0.01 + 0.1^2): the estimate concentrates within a few tenths of
  # its mean, so the pieces on the far side of the cut points have
  # probability exactly 0 in floating point.
  for (name in names(cases)) {
    case <- cases[[name]]
    d <- one_study(case$one_sided, case$crit, 0.01, I = length(case$crit) + 1L)
    fit <- sel_fit(d)
    for (mu in c(-30, -1.5, -0.8, 0.8, 1.5, 30)) {
      u <- sel_unconstrain(fit, d, mu1 = mu, tau = 0.1, omega_raw = case$omega_raw)
      g <- fit$grad_log_prob(u, TRUE)
      label <- paste(name, mu)
      expect_true(is.finite(attr(g, "log_prob")), label = label)
      expect_true(all(is.finite(g)), label = label)
      expect_equal(attr(g, "log_prob"), sel_log_density(d, u, TRUE), tolerance = 1e-10, label = label)
      expect_equal(as.numeric(g), sel_central_gradient(function(x) sel_log_density(d, x, TRUE), u),
                   tolerance = 1e-5, label = label)
    }
  }
})

test_that("zero standard errors and cut points at 0 leave the gradient finite", {
  for (name in names(cases)) {
    case <- cases[[name]]
    for (v in c(0, 0.3)) {
      d <- one_study(case$one_sided, replace(case$crit, 1, if (v == 0) case$crit[1] else 0), v, I = 2L)
      fit <- sel_fit(d)
      u <- sel_unconstrain(fit, d, mu1 = 0.4, tau = 0.3, omega_raw = case$omega_raw)
      g <- fit$grad_log_prob(u, TRUE)
      expect_true(all(is.finite(g)), label = paste(name, v))
      expect_equal(as.numeric(g), sel_central_gradient(function(x) sel_log_density(d, x, TRUE), u),
                   tolerance = 1e-5, label = paste(name, v))
    }
  }
})
