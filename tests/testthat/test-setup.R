# The set-up installs what is missing and leaves the user's own R
# configuration as it was: the project's builds name their own Makevars.
test_that("set-up leaves a user's Makevars byte for byte and creates none", {
  setup <- test_path("..", "..", "tools", "setup.sh")
  skip_if_not(file.exists(setup), "no set-up script beside the tests")
  run_setup <- function(home) {
    out <- suppressWarnings(system2("bash", shQuote(normalizePath(setup)), stdout = TRUE,
                                    stderr = TRUE, env = paste0("HOME=", shQuote(home))))
    expect(is.null(attr(out, "status")), paste(c("set-up failed:", tail(out, 5)), collapse = "\n"))
  }

  bare <- withr::local_tempdir()
  run_setup(bare)
  expect_identical(list.files(bare, all.files = TRUE, no.. = TRUE), character(0))

  home <- withr::local_tempdir()
  dir.create(file.path(home, ".R"))
  makevars <- file.path(home, ".R", "Makevars")
  own <- charToRaw("CXX17 = g++\nCXX17FLAGS = -O3 -g")  # no final newline
  writeBin(own, makevars)
  run_setup(home)
  expect_identical(readBin(makevars, "raw", 100), own)
  expect_identical(list.files(file.path(home, ".R")), "Makevars")
})
