# Installs the package into a private library and runs the test suite,
# ending with one line 'N passed, N failed'.
args <- commandArgs(trailingOnly = TRUE)
root <- normalizePath(if (length(args)) args[1] else ".")
lib <- file.path(tempdir(), "lib")
dir.create(lib, showWarnings = FALSE)
Sys.setenv(MAKEFLAGS = paste0("-j", max(1L, parallel::detectCores())),
           R_MAKEVARS_USER = file.path(root, "tools", "Makevars.dev"))
status <- system2(file.path(R.home("bin"), "R"),
                  c("CMD", "INSTALL", "--preclean", "--no-test-load", "-l", shQuote(lib), shQuote(root)))
if (status != 0) {
  cat("0 passed, 1 failed\n")
  quit(status = 1)
}
.libPaths(c(lib, .libPaths()))
Sys.setenv(R_LIBS = paste(.libPaths(), collapse = .Platform$path.sep))
library(testthat)
library(tandrel)
res <- as.data.frame(test_dir(file.path(root, "tests", "testthat"),
                              reporter = ProgressReporter$new(show_praise = FALSE),
                              stop_on_failure = FALSE, load_package = "none"))
failed <- sum(res$failed) + sum(res$error)
passed <- sum(res$nb) - sum(res$failed) - sum(res$skipped)
cat(sprintf("%d passed, %d failed\n", passed, failed))
quit(status = if (failed > 0) 1 else 0)
