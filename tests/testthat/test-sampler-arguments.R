# Arguments of "call_sampler" on which rstan's fit class alone kills or hangs
# R must end in an R error that names the argument, its value and what is
# accepted, and R must go on. The calls run in one fresh process with a time
# limit, so that a crash or a hang shows as its exit status.

refused <- function(name, found, required) {
  sprintf("Invalid value for parameter %s (found %s; require %s).", name, found, required)
}
from_one <- "an integer from 1 to 2147483647"
any_int <- "an integer from -2147483647 to 2147483647"
any_unsigned <- "an integer from -2147483647 to 4294967295"

refused_arguments <- list(
  thin_nuts = list(list(thin = 0L), refused("thin", "0", from_one)),
  thin_fixed_param = list(list(thin = 0L, algorithm = "Fixed_param"), refused("thin", "0", from_one)),
  thin_truncated_to_0 = list(list(thin = 0.5), refused("thin", "0.5", from_one)),
  thin_raw = list(list(thin = as.raw(0)), refused("thin", "0", from_one)),
  history_size = list(list(method = "optim", algorithm = "LBFGS", history_size = 0L),
                      refused("history_size", "0", from_one)),
  history_size_raw = list(list(method = "optim", algorithm = "LBFGS", history_size = as.raw(0)),
                          refused("history_size", "0", from_one)),
  init_r_inf = list(list(init_r = Inf), refused("init_r", "Inf", "a finite number")),
  init_r_nan = list(list(init_r = NaN), refused("init_r", "NaN", "a finite number")),
  init_r_test_grad = list(list(method = "test_grad", init_r = Inf),
                          refused("init_r", "Inf", "a finite number")),
  iter_beyond_int = list(list(iter = 1e10), refused("iter", "10000000000", any_int)),
  iter_na = list(list(iter = NA_integer_), refused("iter", "NA", any_int)),
  optim_iter_na = list(list(method = "optim", iter = NA), refused("iter", "NA", any_int)),
  variational_na = list(list(method = "variational", output_samples = NA_real_),
                        refused("output_samples", "NA", any_int)),
  control_na = list(list(control = list(adapt_window = NA_integer_)),
                    refused("adapt_window", "NA", any_unsigned)),
  seed_beyond_unsigned = list(list(seed = 5e9), refused("seed", "5000000000", any_unsigned)),
  metropolis = list(list(algorithm = "Metropolis"), paste(
    "Invalid value for parameter algorithm (found Metropolis;",
    "require HMC, Fixed_param, or NUTS).")))

test_that("arguments that would kill or hang R end in R errors that say what is accepted", {
  calls <- lapply(refused_arguments, function(case) {
    bquote(fit$call_sampler(modifyList(list(seed = 1L, refresh = 0L), .(case[[1]]))))
  })
  res <- call_errors_in_fresh_r("random_effects_mix", re_data(), calls, timeout = 60)
  expect_identical(res$status, 0L, label = paste(res$output, collapse = "\n"))
  expect_named(res$messages, names(refused_arguments))
  for (name in names(refused_arguments)) {
    expect_identical(res$messages[[name]], refused_arguments[[name]][[2]], label = name)
  }
})

test_that("accepted values run as before, and arguments a method does not read are not checked", {
  fit <- new_fit("random_effects_mix", re_data())
  run <- function(...) fit$call_sampler(modifyList(list(seed = 1L, refresh = 0L), list(...)))
  untimed <- function(draws) structure(draws, elapsed_time = NULL)
  # Whole numbers given as doubles are the same numbers.
  draws <- untimed(run(iter = 300))
  expect_identical(attr(draws, "return_code"), 0L)
  expect_length(draws[["mu[1]"]], 300L)
  expect_identical(untimed(run(iter = 300L)), draws)
  expect_identical(untimed(run(iter = 300L, thin = 1.5)), draws)
  # Negative seeds, as rstan's front end passes them, and seeds beyond int.
  expect_identical(attr(run(iter = 20L, seed = -5L), "return_code"), 0L)
  expect_identical(attr(run(iter = 20L, seed = 3e9), "return_code"), 0L)
  lbfgs <- run(method = "optim", history_size = 3)
  expect_identical(run(method = "optim", history_size = 3L), lbfgs)
  # Sampling does not read history_size, optimisation does not read thin or control.
  expect_identical(attr(run(iter = 20L, history_size = 0L), "return_code"), 0L)
  expect_identical(run(method = "optim", history_size = 3L, thin = 0L,
                       control = list(adapt_window = NA)), lbfgs)
  # An init_r of 0 or less starts every parameter at 0, as before.
  expect_identical(run(method = "test_grad", init_r = -1)$num_failed, 0L)
})

# Selection mixture data on which L-BFGS and BFGS started from seed 3 end at
# a point where one component holds no study in double precision: the
# replicate cannot be drawn there, and writing that point fails.
unwritable_end <- local({
  y <- c(49.11, 50.05, 45.79, 45.88, 42.78, 50.27, 49.24, 48.81, 40.67, 46.10, 52.38, 51.27,
         47.83, 47.95, 46.73, 46.76, 49.34, 45.47, 48.58, 48.85, 54.86, 49.14, 51.71, 41.28,
         43.93, 48.39, 47.05, 50.54, 46.47, 48.14, 53.81, 49.27, 46.90)
  v <- c(0.074, 0.362, 0.455, 0.336, 0.257, 0.263, 0.29, 0.371, 0.126, 0.211, 0.078, 0.033,
         0.089, 0.121, 0.19, 0.046, 0.224, 0.405, 0.21, 0.037, 0.486, 0.203, 0.436, 0.153,
         0.432, 0.088, 0.207, 0.288, 0.446, 0.367, 0.442, 0.361, 0.444)
  sel_data(K = 33L, y = array(y), v = array(v), n_step = 1L, crit_v = array(2.253, dim = 1),
           one_sided = 1L, I = array(rep(2L, 33)), use_gap_prior = 0L, mu_sd = 3.01,
           tau_sd = 0.11, tau_alpha = 1.8, tau_beta = 0.51, gap_meanlog = -0.96,
           gap_sdlog = 0.33, gap_min = 0.42)
})

unsaved <- function(algorithm, seed) {
  list(method = "optim", algorithm = algorithm, seed = seed, save_iterations = FALSE,
       refresh = 0L)
}

test_that("BFGS and L-BFGS that save no iterations end in an R error when their end cannot be written", {
  calls <- list(LBFGS = bquote(fit$call_sampler(.(unsaved("LBFGS", 3L)))),
                BFGS = bquote(fit$call_sampler(.(unsaved("BFGS", 3L)))))
  res <- call_errors_in_fresh_r("selection_mix", unwritable_end, calls, timeout = 60)
  expect_identical(res$status, 0L, label = paste(res$output, collapse = "\n"))
  expect_named(res$messages, names(calls))
  for (name in names(calls)) {
    expect_match(res$messages[[name]],
                 "^The optimization cannot write its final point: Exception: ", label = name)
    expect_match(res$messages[[name]], "(in 'string', line", fixed = TRUE, label = name)
  }
})

test_that("BFGS and L-BFGS that save no iterations and end normally return their point once", {
  fit <- sel_fit(unwritable_end)
  for (seed in c(1L, 4L)) {
    args <- modifyList(unsaved("LBFGS", seed), list(refresh = 1L))
    out <- capture.output(opt <- fit$call_sampler(args))
    # The check runs silently: Stan's report appears once.
    expect_identical(sum(grepl("Initial log joint probability", out, fixed = TRUE)), 1L)
    expect_identical(attr(opt, "return_code"), 0L)
    expect_equal(opt$value, -447.07244, tolerance = 1e-7)
    expect_identical(fit$call_sampler(modifyList(args, list(refresh = 0L))), opt)
  }
})
