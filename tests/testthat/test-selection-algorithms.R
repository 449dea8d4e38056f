# Stan's algorithms through the fit class's call_sampler and standalone_gqs.

# One component, one-sided selection at z = 1.96, non-significant studies
# published with probability 0.2.
one_sided_literature <- function(K, seed) {
  d <- sim_literature(K, mu = 0.3, tau = 0.15, theta = 1, omega = c(0.2, 1), crit_v = 1.96, one_sided = 1L,
                      seed = seed)
  modifyList(d, list(use_gap_prior = 0L))
}

quietly <- function(expr) {
  out <- NULL
  capture.output(out <- expr)
  out
}

test_that("call_sampler runs every sampler with its metric", {
  d <- one_sided_literature(100L, seed = 3)
  fit <- sel_fit(d)
  base <- list(iter = 60L, warmup = 30L, seed = 11L, chain_id = 1L, refresh = 0L)
  runs <- list(
    nuts_unit = list(algorithm = "NUTS", control = list(metric = "unit_e")),
    nuts_diag = list(algorithm = "NUTS", control = list(metric = "diag_e")),
    nuts_dense = list(algorithm = "NUTS", control = list(metric = "dense_e")),
    hmc = list(algorithm = "HMC", control = list(metric = "diag_e", int_time = 1)),
    fixed_param = list(algorithm = "Fixed_param")
  )
  for (name in names(runs)) {
    r <- quietly(fit$call_sampler(c(base, runs[[name]])))
    expect_identical(attr(r, "return_code"), 0L, label = name)
    expect_identical(names(r), fit$param_fnames_oi(), label = name)
    expect_true(all(lengths(r) == 60L), label = name)
    expect_true(all(is.finite(unlist(r[c("mu1", "tau[1]", "omega[1]", "lp__")]))), label = name)
    expect_equal(r[["omega[1]"]], r[["omega_raw[1]"]], tolerance = 1e-15, label = name)
    expect_true(all(r[["filled"]] == 100 & r[["max_attempts"]] == 5000), label = name)
  }
  fixed <- quietly(fit$call_sampler(c(base, runs$fixed_param)))
  expect_length(unique(fixed$mu1), 1L)
  moved <- quietly(fit$call_sampler(c(base, runs$nuts_diag)))
  expect_gt(length(unique(moved$mu1)), 10L)
})

test_that("the optimisers agree on the mode, where the gradient vanishes", {
  d <- one_sided_literature(100L, seed = 3)
  fit <- sel_fit(d)
  P <- d$n_step + 3L * d$M + 1L
  modes <- lapply(c("LBFGS", "BFGS", "Newton"), function(algorithm) {
    o <- quietly(fit$call_sampler(list(method = "optim", algorithm = algorithm, iter = 200L, seed = 3L,
                                       refresh = 0L, init = "0")))
    expect_identical(attr(o, "return_code"), 0L, label = algorithm)
    list(par = o$par[seq_len(P)], value = o$value)
  })
  for (mode in modes[-1]) {
    expect_equal(mode$value, modes[[1]]$value, tolerance = 1e-6)
    expect_equal(mode$par, modes[[1]]$par, tolerance = 1e-3)
  }
  u <- fit$unconstrain_pars(relist_constrained(unname(modes[[3]]$par), d))
  expect_lt(max(abs(fit$grad_log_prob(u, FALSE))), 1e-2)
  expect_equal(as.numeric(fit$log_prob(u, FALSE, FALSE)), modes[[3]]$value, tolerance = 1e-8)
})

test_that("variational inference runs with both families and writes its draws", {
  d <- one_sided_literature(100L, seed = 3)
  fit <- sel_fit(d)
  for (algorithm in c("meanfield", "fullrank")) {
    file <- tempfile(fileext = ".csv")
    r <- quietly(fit$call_sampler(list(method = "variational", algorithm = algorithm, iter = 2000L,
                                       output_samples = 200L, seed = 5L, refresh = 0L, sample_file = file)))
    expect_identical(attr(r, "return_code"), 0L, label = algorithm)
    draws <- read.csv(file, comment.char = "#")
    unlink(file)
    # The first row is the mean of the approximation.
    expect_identical(nrow(draws), 201L, label = algorithm)
    expect_identical(names(draws)[-(1:3)], make.names(fit$constrained_param_names(TRUE, TRUE)), label = algorithm)
    expect_lt(abs(mean(draws$mu1[-1]) - 0.3), 0.15)
  }
})

test_that("the gradient test passes", {
  fit <- sel_fit(sel_data(M = 3L))
  r <- quietly(fit$call_sampler(list(method = "test_grad", seed = 2L, control = list(epsilon = 1e-6, error = 1e-5))))
  expect_true(attr(r, "test_grad"))
  expect_identical(r$num_failed, 0L)
})

test_that("standalone_gqs recomputes the generated quantities of given draws", {
  d <- sel_data(M = 2L)
  fit <- sel_fit(d)
  r <- quietly(fit$call_sampler(list(iter = 40L, warmup = 20L, seed = 4L, chain_id = 1L, refresh = 0L)))
  names_all <- fit$constrained_param_names(TRUE, TRUE)
  P <- length(fit$constrained_param_names(FALSE, FALSE))
  draws <- do.call(cbind, r[seq_len(P)])
  kept <- 21:40
  g <- quietly(fit$standalone_gqs(draws[kept, ], 17L))
  g_names <- names_all[-seq_len(length(fit$constrained_param_names(TRUE, FALSE)))]
  expect_length(g, length(g_names))
  names(g) <- g_names
  sampled <- setNames(r[-length(r)], names_all)
  deterministic <- grep("^(log_tau|posterior_probs|avg_omega|theta_preselection|max_attempts)", g_names, value = TRUE)
  for (name in deterministic) {
    expect_equal(g[[name]], sampled[[name]][kept], tolerance = 1e-10, label = name)
  }
  expect_true(all(g$filled == d$K))
  expect_identical(quietly(fit$standalone_gqs(draws[kept, ], 17L)), unname(g))
})

test_that("sampling recovers the selection weight and the mean of a simulated literature", {
  d <- one_sided_literature(300L, seed = 2026)
  fit <- sel_fit(d)
  r <- quietly(fit$call_sampler(list(iter = 1000L, warmup = 500L, seed = 21L, chain_id = 1L, refresh = 0L)))
  kept <- 501:1000
  expect_lt(abs(mean(r[["omega[1]"]][kept]) - 0.2), 0.1)
  expect_lt(abs(mean(r[["mu[1]"]][kept]) - 0.3), 0.1)
})
