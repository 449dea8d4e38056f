# The module through which R reaches the selection mixture model.

test_that("the boot routine returns the module, whose class mirrors the random-effects class", {
  # The boot routine asks Rcpp's library for its scope setter.
  loadNamespace("Rcpp")
  expect_type(.Call("_rcpp_module_boot_stan_fit4selection_mix_mod", PACKAGE = "tandrel"), "externalptr")
  arities <- function(model) {
    methods <- fit_class(model)@methods
    vapply(methods[order(names(methods))], function(m) m$nargs[1], numeric(1))
  }
  sel <- arities("selection_mix")
  expect_identical(sel, arities("random_effects_mix"))
  expect_identical(sel[c("log_prob", "standalone_gqs", "call_sampler", "num_pars_unconstrained")],
                   c(log_prob = 3, standalone_gqs = 2, call_sampler = 1, num_pars_unconstrained = 0))
  expect_identical(fit_class("selection_mix")@.Data, "Rcpp_rstantools_model_selection_mix")
})
