# A fresh R process that uses the package must exit cleanly: the library's
# static objects (among them the autodiff-tape observer registered with
# oneTBB) are torn down at exit, which crashes when TBB was loaded too late.

test_that("a fresh R process that loads the package, builds a fit object and quits exits with 0", {
  use_fit <- c(
    "fit <- new_fit('random_effects_mix', re_data())",
    "stopifnot(is.finite(fit$grad_log_prob(rep(0.1, 5), TRUE)))",
    "cat('fit built\\n')")
  sessions <- list(
    "package alone" = c("library(tandrel)", use_fit, "quit(save = 'no')"),
    "after a short run, fit released" = c(
      "library(tandrel)", use_fit,
      "draws <- fit$call_sampler(list(iter = 20L, seed = 1L, chain_id = 1L, refresh = 0L))",
      "rm(fit); invisible(gc())", "quit(save = 'no')"),
    "end of script, fit alive" = c("library(tandrel)", use_fit))
  for (name in names(sessions)) {
    res <- run_in_fresh_r(sessions[[name]])
    expect_identical(res$status, 0L, label = paste(name, paste(res$output, collapse = "\n")))
    expect_true("fit built" %in% res$output, label = name)
  }
})
