# Stan's gradient test through call_sampler: autodiff against finite
# differences at the initial point, for every prior switch and size edge.

test_that("the gradient test finds no disagreement under any prior or size", {
  variants <- list(
    "gap prior, half-normal tau" = re_data(),
    "normal prior on every mean" = re_data(use_gap_prior = 0L),
    "inverse-gamma tau" = re_data(use_inv_gamma_tau = 1L),
    "one component" = re_data(M = 1L),
    "three components, gap_min 0" = re_data(M = 3L, gap_min = 0),
    "no studies" = re_data(K = 0L, y = numeric(0), v = numeric(0)),
    "two separated components" = two_component_data())
  for (name in names(variants)) {
    fit <- new_fit("random_effects_mix", variants[[name]])
    for (init in list("random", "0")) {
      res <- run_re(fit, method = "test_grad", init = init)
      label <- paste(name, "from init", init)
      expect_identical(attr(res, "return_code"), 0L, label = label)
      expect_true(attr(res, "test_grad"), label = label)
      expect_identical(res$num_failed, 0L, label = label)
      expect_length(attr(res, "inits"), length(fit$param_fnames_oi()) - 1)
    }
  }
})
