# The log density and its gradient against an independent computation in R.

test_that("log_prob and grad_log_prob match the density computed in R, with and without the Jacobian", {
  for (name in names(flex_configs)) {
    d <- flex_configs[[name]]
    fit <- flex_fit(d)
    u <- flex_point(d)
    for (jacobian in c(FALSE, TRUE)) {
      label <- paste(name, jacobian)
      want <- flex_log_density(d, u, jacobian)
      expect_equal(fit$log_prob(u, jacobian, FALSE), want, tolerance = 1e-10, label = label)
      g <- fit$grad_log_prob(u, jacobian)
      expect_equal(attr(g, "log_prob"), want, tolerance = 1e-10, label = label)
      expect_equal(as.numeric(g), sel_central_gradient(function(x) flex_log_density(d, x, jacobian), u),
                   tolerance = 1e-5, label = label)
    }
  }
})

test_that("a fixed group's weights reach the density only through their Jacobian", {
  d <- flex_configs$C_three_groups
  fit <- flex_fit(d)
  u <- flex_point(d)
  fixed <- 2L * d$M + 1L  # group 1's one free value
  moved <- replace(u, fixed, u[fixed] + 1.5)
  expect_equal(fit$log_prob(moved, FALSE, FALSE), fit$log_prob(u, FALSE, FALSE), tolerance = 1e-14)
  expect_identical(as.numeric(fit$grad_log_prob(u, FALSE))[fixed], 0)
  # A free group's weights do move it.
  free <- fixed + 1L
  expect_gt(abs(fit$log_prob(replace(u, free, u[free] + 1.5), FALSE, FALSE) - fit$log_prob(u, FALSE, FALSE)), 1e-3)
})

test_that("the Jacobian term is the sum of the transforms' log-Jacobians, every group's simplex included", {
  d <- flex_configs$M3_gap_prior
  fit <- flex_fit(d)
  u <- flex_point(d)
  expect_equal(fit$log_prob(u, TRUE, FALSE) - fit$log_prob(u, FALSE, FALSE), flex_constrain(d, u)$log_jacobian,
               tolerance = 1e-12)
})

test_that("an observed interval above the last fails where the study's weight is read, in a fixed group too", {
  where <- c(A = " (in 'string', line 75, column 10 to column 40)",
             B = " (in 'string', line 85, column 10 to column 40)",
             C = " (in 'string', line 98, column 10 to column 40)",
             D = " (in 'string', line 109, column 10 to column 40)")
  cases <- list(A = c(1L, 1L), B = c(1L, 2L), C = c(0L, 1L), D = c(0L, 2L))
  for (name in names(cases)) {
    top <- cases[[name]][2] + 1L
    for (group in 1:2) {
      I <- replace(rep(1L, 6), c(1, 2)[group], top + 1L)  # study 1 is in group 1 (free), study 2 in group 2 (fixed)
      d <- flex_data(one_sided = cases[[name]][1], n_step = cases[[name]][2], I = array(I, 6))
      fit <- flex_fit(d)
      for (gradient in c(FALSE, TRUE)) {
        e <- condition_of(fit$log_prob(numeric(flex_dim(d)), FALSE, gradient))
        expect_identical(conditionMessage(e), sprintf(
          "Exception: vector[uni] indexing: accessing element out of range. index %d out of range; expecting index to be between 1 and %d%s",
          top + 1L, top, where[[name]]), label = paste(name, group))
        expect_s3_class(e, "std::out_of_range")
      }
    }
  }
})

test_that("data that pass their checks but not a density's fail at the first evaluation", {
  cases <- list(
    list(list(use_gap_prior = 0L, mu_sd = 0),
         "normal_lpdf: Scale parameter is 0, but must be positive! (in 'string', line 56, column 4 to column 41)"),
    list(list(mu_sd = 0),
         "normal_lpdf: Scale parameter is 0, but must be positive! (in 'string', line 50, column 4 to column 42)"),
    list(list(tau_sd = 0),
         "normal_lpdf: Scale parameter is 0, but must be positive! (in 'string', line 62, column 4 to column 43)"),
    list(list(use_inv_gamma_tau = 1L, tau_alpha = 0),
         "inv_gamma_lpdf: Shape parameter is 0, but must be positive finite! (in 'string', line 60, column 4 to column 56)"),
    list(list(M = 1L, gap_sdlog = 0),
         "lognormal_lpdf: Scale parameter is 0, but must be positive finite! (in 'string', line 51, column 4 to column 62)"),
    list(list(y = array(c(0.1, 0.5, NaN, 0.4, 0.8, 0.3), 6)),
         "normal_lpdf: Random variable is nan, but must be not nan! (in 'string', line 108, column 10 to column 69)")
  )
  for (case in cases) {
    d <- do.call(flex_data, case[[1]])
    fit <- flex_fit(d)
    e <- condition_of(fit$log_prob(numeric(flex_dim(d)), FALSE, FALSE))
    expect_identical(conditionMessage(e), paste0("Exception: ", case[[2]]), label = case[[2]])
    expect_s3_class(e, "std::domain_error")
  }
})

test_that("a parameter vector of the wrong length is refused before the model is reached", {
  d <- flex_data()
  fit <- flex_fit(d)
  for (n in c(0L, flex_dim(d) - 1L, flex_dim(d) + 1L)) {
    message <- sprintf("Number of unconstrained parameters does not match that of the model (%d vs %d).", n,
                       flex_dim(d))
    expect_error(fit$log_prob(numeric(n), FALSE, FALSE), message, fixed = TRUE, class = "std::domain_error")
    expect_error(fit$grad_log_prob(numeric(n), FALSE), message, fixed = TRUE, class = "std::domain_error")
  }
})
