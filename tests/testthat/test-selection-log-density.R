# The log density and its gradient against an independent computation in R.

selection_cases <- list(A = c(1L, 1L), B = c(1L, 2L), C = c(0L, 1L), D = c(0L, 2L))

test_that("log_prob and grad_log_prob equal the R density and its finite differences", {
  set.seed(20261214)
  grid <- expand.grid(case = names(selection_cases), use_gap_prior = 0:1, use_inv_gamma_tau = 0:1,
                      gap_min = c(0, 0.1), M = 1:3, K = c(0L, 6L), stringsAsFactors = FALSE)
  for (i in seq_len(nrow(grid))) {
    g <- grid[i, ]
    sel <- selection_cases[[g$case]]
    d <- sel_data(K = g$K, M = g$M, one_sided = sel[1], n_step = sel[2], use_gap_prior = g$use_gap_prior,
                  use_inv_gamma_tau = g$use_inv_gamma_tau, gap_min = g$gap_min)
    fit <- sel_fit(d)
    u <- rnorm(sel_dim(d), 0, 0.7)
    for (jacobian in c(FALSE, TRUE)) {
      label <- paste(c(names(g), "jacobian"), c(g, jacobian), sep = "=", collapse = " ")
      want <- sel_log_density(d, u, jacobian)
      expect_equal(as.numeric(fit$log_prob(u, jacobian, FALSE)), want, tolerance = 1e-10, label = label)
      g_model <- fit$grad_log_prob(u, jacobian)
      expect_equal(attr(g_model, "log_prob"), want, tolerance = 1e-10, label = label)
      expect_equal(as.numeric(g_model), sel_central_gradient(function(x) sel_log_density(d, x, jacobian), u),
                   tolerance = 1e-5, label = label)
    }
  }
})

test_that("the Jacobian flag adds exactly the log-Jacobian of the transforms", {
  d <- sel_data(M = 3L)
  fit <- sel_fit(d)
  u <- c(0.3, -0.2, 0.5, 0.1, -0.4, 0.2, 0.7, -1.1, 0.4, 0.9)
  diff <- fit$log_prob(u, TRUE, FALSE) - fit$log_prob(u, FALSE, FALSE)
  expect_equal(diff, sel_constrain(d, u)$log_jacobian, tolerance = 1e-12)
})

test_that("an observed interval above the last fails where the study's weight is read", {
  where <- c(A = " (in 'string', line 63, column 10 to column 37)",
             B = " (in 'string', line 73, column 10 to column 37)",
             C = " (in 'string', line 86, column 10 to column 37)",
             D = " (in 'string', line 97, column 10 to column 37)")
  for (name in names(selection_cases)) {
    sel <- selection_cases[[name]]
    top <- sel[2] + 1L
    d <- sel_data(one_sided = sel[1], n_step = sel[2], I = array(c(1L, 1L, top + 1L, 1L, 1L, 1L), 6))
    fit <- sel_fit(d)
    for (gradient in c(FALSE, TRUE)) {
      e <- condition_of(fit$log_prob(numeric(sel_dim(d)), FALSE, gradient))
      expect_identical(conditionMessage(e), sprintf(
        "Exception: vector[uni] indexing: accessing element out of range. index %d out of range; expecting index to be between 1 and %d%s",
        top + 1L, top, where[[name]]), label = name)
      expect_s3_class(e, "std::out_of_range")
    }
  }
})

test_that("data that pass their checks but not a density's fail at the first evaluation", {
  cases <- list(
    list(list(use_gap_prior = 0L, mu_sd = 0),
         "normal_lpdf: Scale parameter is 0, but must be positive! (in 'string', line 45, column 4 to column 41)"),
    list(list(mu_sd = 0),
         "normal_lpdf: Scale parameter is 0, but must be positive! (in 'string', line 39, column 4 to column 42)"),
    list(list(tau_sd = 0),
         "normal_lpdf: Scale parameter is 0, but must be positive! (in 'string', line 51, column 4 to column 43)"),
    list(list(use_inv_gamma_tau = 1L, tau_alpha = 0),
         "inv_gamma_lpdf: Shape parameter is 0, but must be positive finite! (in 'string', line 49, column 4 to column 56)"),
    list(list(M = 1L, gap_sdlog = 0),
         "lognormal_lpdf: Scale parameter is 0, but must be positive finite! (in 'string', line 40, column 4 to column 62)"),
    list(list(y = array(c(0.1, 0.5, NaN, 0.4, 0.8, 0.3), 6)),
         "normal_lpdf: Random variable is nan, but must be not nan! (in 'string', line 96, column 10 to column 69)")
  )
  for (case in cases) {
    d <- do.call(sel_data, case[[1]])
    fit <- sel_fit(d)
    e <- condition_of(fit$log_prob(numeric(sel_dim(d)), FALSE, FALSE))
    expect_identical(conditionMessage(e), paste0("Exception: ", case[[2]]), label = case[[2]])
    expect_s3_class(e, "std::domain_error")
  }
})
