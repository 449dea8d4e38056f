# An optimisation that cannot start must end in an R error that gives Stan's
# reason, and R must go on: rstan's fit class alone reads the first value of
# the empty result such a run leaves, and R dies. Each case runs in a fresh
# process, so that a crash shows as its exit status.

optimisers <- c("LBFGS", "BFGS", "Newton")

# Calls of every optimiser from the given initial values, named by optimiser.
optim_calls <- function(init, algorithms = optimisers) {
  setNames(lapply(algorithms, function(algorithm) {
    bquote(fit$call_sampler(list(method = "optim", algorithm = .(algorithm), init = .(init),
                                 seed = 1L, chain_id = 1L, refresh = 0L)))
  }), algorithms)
}

expect_start_errors <- function(res, names, pattern, label) {
  expect_identical(res$status, 0L, label = paste(label, paste(res$output, collapse = "\n")))
  expect_named(res$messages, names)
  for (name in names) {
    expect_match(res$messages[[name]], pattern, fixed = TRUE, label = paste(label, name))
  }
}

# The selection weights omega = (0.9, 0.9, 1), a natural start for a weight
# function that rises to 1, have a running-sum simplex omega_raw holding 0.
flat_omega_raw <- c(0.9, 0, 0.1)

rejected_starts <- list(
  random_effects_mix = list(
    data = re_data(),
    init = list(mu1 = 0, mu_gap = array(1, dim = 1), tau = array(c(-1, 1), dim = 2),
                theta = array(c(0.5, 0.5), dim = 2)),
    reason = "Lower bounded variable[1] is -1, but must be greater than or equal to 0.000000"),
  selection_mix = list(
    data = sel_data(),
    init = list(mu1 = 0, mu_gap = array(1, dim = 1), tau = array(c(0.5, 0.5), dim = 2),
                omega_raw = array(flat_omega_raw, dim = 3), theta = array(c(0.5, 0.5), dim = 2)),
    reason = "Rejecting initial value:"),
  selection_flexpb = list(
    data = flex_data(),
    init = list(mu1 = 0, mu_gap = array(1, dim = 1), tau = array(c(0.5, 0.5), dim = 2),
                omega_raw = array(rep(flat_omega_raw, each = 2), dim = c(2, 3)),
                theta = array(c(0.5, 0.5), dim = 2)),
    reason = "Rejecting initial value:"))

test_that("every optimiser of every model ends in an R error from initial values the model rejects", {
  for (model in names(rejected_starts)) {
    case <- rejected_starts[[model]]
    res <- call_errors_in_fresh_r(model, case$data, optim_calls(case$init))
    expect_start_errors(res, optimisers, "The optimization cannot start from its initial values:",
                        model)
    for (algorithm in optimisers) {
      msg <- res$messages[[algorithm]]
      expect_match(msg, case$reason, fixed = TRUE, label = paste(model, algorithm))
      expect_match(msg, "User-specified initialization failed.", fixed = TRUE,
                   label = paste(model, algorithm))
      expect_match(msg, "Initialization failed.$", label = paste(model, algorithm))
    }
  }
})

test_that("partial and random initial values that fail end in R errors with one reason", {
  calls <- c(
    setNames(optim_calls(list(tau = array(c(-1, 1), dim = 2)), "LBFGS"), "partial"),
    list(random = quote(fit$call_sampler(list(method = "optim", algorithm = "BFGS",
                                              seed = 3L, refresh = 0L)))))
  # A half-normal prior of scale 0 on tau rejects every point.
  res <- call_errors_in_fresh_r("random_effects_mix", re_data(tau_sd = 0), calls)
  expect_start_errors(res, c("partial", "random"), "The optimization cannot start", "re")
  expect_match(res$messages[["partial"]], "Partial user-specified initialization failed.",
               fixed = TRUE)
  # A hundred random attempts were rejected; the message keeps the last one.
  random <- res$messages[["random"]]
  expect_match(random, "Initialization between (-2, 2) failed after 100 attempts.",
               fixed = TRUE)
  expect_length(gregexpr("Rejecting initial value:", random, fixed = TRUE)[[1]], 1)
})

test_that("BFGS and L-BFGS end in an R error when their starting point cannot be written", {
  # Five studies at y = 1e6: the membership probabilities are NaN at every
  # point, and the component draw of the replicate rejects them.
  far <- re_data(y = array(rep(1e6, 5), dim = 5))
  res <- call_errors_in_fresh_r("random_effects_mix", far, optim_calls("0"))
  expect_identical(res$status, 0L, label = paste(res$output, collapse = "\n"))
  for (name in c("LBFGS", "BFGS")) {
    expect_match(res$messages[[name]], paste0(
      "The optimization cannot write its starting point: ",
      "Exception: categorical_rng: Probabilities parameter is not a valid simplex."),
      fixed = TRUE, label = name)
  }
  # Newton's own failure to write reaches R as the model's located error.
  expect_match(res$messages[["Newton"]],
               "^Exception: categorical_rng: Probabilities parameter is not a valid simplex.")
})

test_that("an optimisation that starts prints and returns what it did before", {
  fit <- new_fit("random_effects_mix", re_data())
  args <- list(method = "optim", algorithm = "LBFGS", seed = 5L, chain_id = 2L, refresh = 1L)
  out <- capture.output(first <- fit$call_sampler(args))
  # The start is checked silently: Stan's initial report appears once.
  expect_identical(sum(grepl("Initial log joint probability", out, fixed = TRUE)), 1L)
  expect_identical(attr(first, "return_code"), 0L)
  expect_identical(fit$call_sampler(modifyList(args, list(refresh = 0L))), first)
  # A seed given as text, as rstan's front end passes large seeds, is the same seed.
  expect_identical(fit$call_sampler(modifyList(args, list(seed = "5", refresh = 0L))), first)
  # Without a seed rstan takes the clock's; the run starts and ends normally.
  expect_identical(attr(fit$call_sampler(list(method = "optim", refresh = 0L)), "return_code"),
                   0L)
})
