# ADVI through call_sampler, with the mean-field and the full-rank family.
# rstan's fit class writes the approximate draws to the sample file only.

test_that("each ADVI family writes named draws whose mean of mu recovers the truth", {
  data <- two_component_data()
  fit <- new_fit("random_effects_mix", data)
  for (family in c("meanfield", "fullrank")) {
    file <- tempfile(fileext = ".csv")
    res <- run_re(fit, method = "variational", algorithm = family, init = re_init,
                  output_samples = 200L, sample_file = file)
    expect_identical(attr(res, "return_code"), 0L, label = family)
    expect_identical(attr(res, "args")$sample_file, file)
    csv <- utils::read.csv(file, comment.char = "#", check.names = FALSE)
    unlink(file)
    expect_identical(names(csv), c("lp__", "log_p__", "log_g__",
                                   fit$constrained_param_names(TRUE, TRUE)))
    # The first row is the mean of the approximation, then the draws.
    expect_identical(nrow(csv), 201L, label = family)
    draws <- csv[-1, ]
    expect_true(all(draws$mu.2 - draws$mu.1 >= data$gap_min - 1e-6), label = family)
    expect_equal(draws$theta.1 + draws$theta.2, rep(1, 200), tolerance = 1e-5)
    expect_lt(mu_error(c(mean(draws$mu.1), mean(draws$mu.2))), 0.25, label = family)
  }
})
