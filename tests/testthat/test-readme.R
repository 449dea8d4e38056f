# The README's R blocks, run as a reader copies them: each in a fresh R session,
# except a block whose first line says it continues the one above, which runs
# after it in the same session.
readme_scripts <- function(path) {
  lines <- readLines(path)
  starts <- which(lines == "```r")
  ends <- vapply(starts, function(s) s + match("```", lines[-seq_len(s)]), numeric(1))
  scripts <- list()
  for (i in seq_along(starts)) {
    block <- lines[seq(starts[i] + 1, ends[i] - 1)]
    if (block[1] == "# continues the block above" && length(scripts)) {
      scripts[[length(scripts)]] <- c(scripts[[length(scripts)]], block)
    } else {
      scripts[[length(scripts) + 1]] <- block
    }
  }
  scripts
}

test_that("every R block of the README runs as shown", {
  readme <- test_path("..", "..", "README.md")
  skip_if_not(file.exists(readme), "no README beside the tests")
  scripts <- readme_scripts(readme)
  expect_gt(length(scripts), 0)
  for (script in scripts) {
    res <- run_in_fresh_r(script, timeout = 300, helpers = character(0))
    # rstan's sampling, optimizing and vb report a failure and return normally.
    failures <- grep("Error|not done", res$output, value = TRUE)
    expect(res$status == 0 && length(failures) == 0,
           paste(c(sprintf("block starting %s: status %d", script[1], res$status),
                   failures, tail(res$output, 5)), collapse = "\n"))
  }
})
