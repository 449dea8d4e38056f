test_that("the library registers only the boot routines, without arguments", {
  routines <- getDLLRegisteredRoutines("tandrel")$.Call
  expect_identical(names(routines), c("_rcpp_module_boot_stan_fit4random_effects_mix_mod",
                                      "_rcpp_module_boot_stan_fit4selection_flexpb_mod",
                                      "_rcpp_module_boot_stan_fit4selection_mix_mod"))
  expect_true(all(vapply(routines, function(r) r$numParameters, numeric(1)) == 0))
  expect_length(getDLLRegisteredRoutines("tandrel")$.External, 0)
})
