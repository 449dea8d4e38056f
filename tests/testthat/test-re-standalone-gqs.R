# standalone_gqs: the generated quantities recomputed for given draws.

test_that("standalone_gqs recomputes the generated quantities of sampled draws", {
  data <- two_component_data()
  fit <- new_fit("random_effects_mix", data)
  draws <- run_re(fit, method = "sampling", iter = 100L, warmup = 50L, save_warmup = FALSE)
  n_par <- length(fit$constrained_param_names(FALSE, FALSE))
  pars <- do.call(cbind, draws[seq_len(n_par)])
  gq_names <- setdiff(fit$constrained_param_names(TRUE, TRUE),
                      fit$constrained_param_names(TRUE, FALSE))

  # Stan's service reports its timing on the console.
  gqs <- function(seed) {
    utils::capture.output(gq <- fit$standalone_gqs(pars, seed))
    gq
  }

  gq <- gqs(11L)
  expect_length(gq, length(gq_names))
  expect_true(all(lengths(gq) == 50L))
  names(gq) <- bracket_names(gq_names)

  # The quantities that do not draw match the sampler's own up to rounding.
  fixed <- grep("^(log_tau|posterior_probs)", names(gq), value = TRUE)
  expect_length(fixed, 2 + 40 * 2)
  expect_equal(gq[fixed], draws[fixed], tolerance = 1e-8)
  expect_true(all(unlist(gq[grep("^sd_rep", names(gq))]) %in% sqrt(data$v)))
  expect_true(all(is.finite(unlist(gq[grep("^y_rep", names(gq))]))))

  # The replicates follow the seed.
  expect_identical(gqs(11L), unname(gq))
  y_rep_1 <- match("y_rep[1]", names(gq))
  expect_false(identical(gqs(12L)[[y_rep_1]], gq[[y_rep_1]]))
})
