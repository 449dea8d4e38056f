# MCMC through call_sampler: NUTS with each metric, static HMC and the
# fixed-parameter sampler, on data from two well-separated components.

hmc_samplers <- list(
  "NUTS, unit metric" = list(algorithm = "NUTS", metric = "unit_e",
    sampler = c("accept_stat__", "stepsize__", "treedepth__", "n_leapfrog__", "divergent__", "energy__")),
  "NUTS, diagonal metric" = list(algorithm = "NUTS", metric = "diag_e",
    sampler = c("accept_stat__", "stepsize__", "treedepth__", "n_leapfrog__", "divergent__", "energy__")),
  "NUTS, dense metric" = list(algorithm = "NUTS", metric = "dense_e",
    sampler = c("accept_stat__", "stepsize__", "treedepth__", "n_leapfrog__", "divergent__", "energy__")),
  "static HMC" = list(algorithm = "HMC", metric = "diag_e",
    sampler = c("accept_stat__", "stepsize__", "int_time__", "energy__")))

test_that("each HMC sampler returns named draws whose mean of mu recovers the truth", {
  fit <- new_fit("random_effects_mix", two_component_data())
  for (name in names(hmc_samplers)) {
    s <- hmc_samplers[[name]]
    draws <- run_re(fit, method = "sampling", algorithm = s$algorithm,
                    control = list(metric = s$metric),
                    iter = 300L, warmup = 150L, save_warmup = FALSE)
    expect_identical(attr(draws, "return_code"), 0L, label = name)
    expect_identical(names(draws), fit$param_fnames_oi(), label = name)
    expect_true(all(lengths(draws) == 150L), label = name)
    expect_named(attr(draws, "sampler_params"), s$sampler, label = name)
    mu <- c(mean(draws[["mu[1]"]]), mean(draws[["mu[2]"]]))
    expect_lt(mu_error(mu), 0.25, label = name)
  }
})

test_that("every draw is coherent: ordered means, simplex weights, replicates from the data", {
  data <- two_component_data()
  fit <- new_fit("random_effects_mix", data)
  draws <- run_re(fit, method = "sampling", iter = 200L, warmup = 100L, save_warmup = FALSE)
  expect_equal(draws[["mu[1]"]], draws[["mu1"]])
  expect_equal(draws[["mu[2]"]] - draws[["mu[1]"]], draws[["mu_gap[1]"]])
  expect_true(all(draws[["mu_gap[1]"]] >= data$gap_min))
  expect_equal(draws[["theta[1]"]] + draws[["theta[2]"]], rep(1, 100))
  expect_equal(draws[["log_tau[2]"]], log(draws[["tau[2]"]]))
  for (k in c(1, 20, 21, 40)) {
    p <- draws[[sprintf("posterior_probs[%d,1]", k)]] + draws[[sprintf("posterior_probs[%d,2]", k)]]
    expect_equal(p, rep(1, 100))
  }
  expect_true(all(draws[["sd_rep[7]"]] %in% sqrt(data$v)))
  expect_true(all(is.finite(draws[["y_rep[40]"]])))
  # Studies sit far inside their own component.
  expect_gt(mean(draws[["posterior_probs[1,1]"]]), 0.99)
  expect_gt(mean(draws[["posterior_probs[40,2]"]]), 0.99)
})

test_that("the fixed-parameter sampler keeps the initial values and redraws the replicates", {
  fit <- new_fit("random_effects_mix", two_component_data())
  draws <- run_re(fit, method = "sampling", algorithm = "Fixed_param", iter = 20L, init = re_init)
  expect_identical(attr(draws, "return_code"), 0L)
  expect_identical(names(draws), fit$param_fnames_oi())
  expect_true(all(lengths(draws) == 20L))
  expect_named(attr(draws, "sampler_params"), "accept_stat__")
  expect_true(all(draws[["mu1"]] == re_init$mu1))
  expect_equal(unique(draws[["mu[2]"]]), 1)
  expect_equal(unique(draws[["tau[2]"]]), 0.5)
  expect_equal(unique(draws[["theta[1]"]]), 0.5)
  expect_gt(length(unique(draws[["y_rep[1]"]])), 10)
})
