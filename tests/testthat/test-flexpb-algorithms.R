# Stan's algorithms on the flexible selection model through call_sampler.

# One component, one-sided selection at z = 1.96: group 1 publishes
# non-significant studies with probability 0.2, group 2 publishes all.
flex_literature <- function(K, seed) {
  set.seed(seed)
  y <- v <- numeric(0)
  I <- grp <- integer(0)
  while (length(y) < K) {
    g <- 1L + length(y) %% 2L
    vk <- runif(1L, 0.01, 0.06)
    yk <- rnorm(1L, 0.3, sqrt(vk + 0.15^2))
    j <- z_interval(yk / sqrt(vk), 1.96, 1L)
    if (g == 2L || runif(1L) < c(0.2, 1)[j]) {
      y <- c(y, yk); v <- c(v, vk); I <- c(I, j); grp <- c(grp, g)
    }
  }
  flex_data(K = as.integer(K), M = 1L, n_step = 1L, one_sided = 1L, use_gap_prior = 0L, y = array(y, K),
            v = array(v, K), I = array(I, K), grp = array(grp, K), crit_v = array(1.96, 1))
}

test_that("NUTS, the optimisers and both variational families run and agree with the data", {
  d <- flex_literature(100L, seed = 3)
  fit <- flex_fit(d)
  r <- flex_quietly(fit$call_sampler(list(iter = 200L, warmup = 100L, seed = 11L, chain_id = 1L, refresh = 0L)))
  expect_identical(attr(r, "return_code"), 0L)
  expect_identical(names(r), fit$param_fnames_oi())
  expect_true(all(lengths(r) == 200L))
  expect_true(all(r[["omega[2,1]"]] == 1 & r[["omega[2,2]"]] == 1))
  expect_equal(r[["omega[1,1]"]], r[["omega_raw[1,1]"]], tolerance = 1e-15)
  expect_true(all(r[["filled"]] == 100 & r[["max_attempts"]] == 5000))
  expect_gt(length(unique(r$mu1)), 50L)

  modes <- lapply(c("LBFGS", "BFGS", "Newton"), function(algorithm) {
    o <- flex_quietly(fit$call_sampler(list(method = "optim", algorithm = algorithm, iter = 300L, seed = 3L,
                                            refresh = 0L, init = "0")))
    expect_identical(attr(o, "return_code"), 0L, label = algorithm)
    o
  })
  # Newton may leave for the unbounded ridge where the selective group's
  # lowest weight and the upper tail vanish together; the quasi-Newton
  # methods stay at the interior mode.
  expect_equal(modes[[2]]$value, modes[[1]]$value, tolerance = 1e-6)
  expect_true(is.finite(modes[[3]]$value))
  expect_lt(abs(modes[[1]]$par[1] - 0.3), 0.15)

  for (algorithm in c("meanfield", "fullrank")) {
    file <- tempfile(fileext = ".csv")
    v <- flex_quietly(fit$call_sampler(list(method = "variational", algorithm = algorithm, iter = 2000L,
                                            output_samples = 100L, seed = 5L, refresh = 0L, sample_file = file)))
    expect_identical(attr(v, "return_code"), 0L, label = algorithm)
    draws <- read.csv(file, comment.char = "#")
    unlink(file)
    expect_identical(nrow(draws), 101L, label = algorithm)
    expect_identical(names(draws)[-(1:3)], make.names(fit$constrained_param_names(TRUE, TRUE)), label = algorithm)
  }
})

test_that("the gradient test passes with free and fixed groups", {
  fit <- flex_fit(flex_configs$M3_gap_prior)
  r <- flex_quietly(fit$call_sampler(list(method = "test_grad", seed = 2L,
                                          control = list(epsilon = 1e-6, error = 1e-5))))
  expect_true(attr(r, "test_grad"))
  expect_identical(r$num_failed, 0L)
})

test_that("sampling recovers the selection of the selective group and the mean", {
  d <- flex_literature(300L, seed = 2026)
  fit <- flex_fit(d)
  r <- flex_quietly(fit$call_sampler(list(iter = 1000L, warmup = 500L, seed = 21L, chain_id = 1L, refresh = 0L)))
  kept <- 501:1000
  expect_lt(abs(mean(r[["omega[1,1]"]][kept]) - 0.2), 0.1)
  expect_lt(abs(mean(r[["mu[1]"]][kept]) - 0.3), 0.1)
})

test_that("bad input to the class ends in an R error", {
  d <- flex_data()
  expect_error(methods::new(flex_class(), d, 1L), "no valid constructor available for the argument list",
               fixed = TRUE)
  fit <- flex_fit(d)
  expect_error(fit$log_prob(flex_point(d), FALSE), "could not find valid method", fixed = TRUE)
  expect_error(methods::new(flex_class(), d, 1L, 3), "Cannot convert object to a function", fixed = TRUE)
  expect_error(flex_fit(list()), "variable does not exist", fixed = TRUE)
  expect_error(fit$constrain_pars(numeric(2)), class = "error")
})
