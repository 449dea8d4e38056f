test_that("the library registers only the boot routines, without arguments", {
  routines <- getDLLRegisteredRoutines("tandrel")$.Call
  expect_identical(names(routines), c("_rcpp_module_boot_stan_fit4random_effects_mix_mod",
                                      "_rcpp_module_boot_stan_fit4selection_flexpb_mod",
                                      "_rcpp_module_boot_stan_fit4selection_mix_mod"))
  expect_true(all(vapply(routines, function(r) r$numParameters, numeric(1)) == 0))
  others <- getDLLRegisteredRoutines("tandrel")[c(".C", ".Fortran", ".External")]
  expect_true(all(lengths(others) == 0))
})

test_that("dynamic lookup finds no other symbol of the library", {
  dll <- getLoadedDLLs()[["tandrel"]]
  for (symbol in c("R_init_tandrel", "_rcpp_module_stan_fit4random_effects_mix_mod_init")) {
    expect_error(getNativeSymbolInfo(symbol, dll), "no such symbol")
  }
})
