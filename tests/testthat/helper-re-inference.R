# Shared helpers of the random-effects inference and interface tests.

# Component means of the simulated data.
re_truth <- c(-2, 2)

# Two well-separated components (means `re_truth`, between-study sd 0.2), 20
# studies each. The effects sit on their component's quantiles instead of
# random draws, so the data never change and R's random state is untouched.
two_component_data <- function() {
  K <- 40L
  v <- seq(0.01, 0.04, length.out = K)
  y <- rep(re_truth, each = 20) + sqrt(v + 0.2^2) * qnorm((rep(1:20, 2) - 0.5) / 20)
  re_data(K = K, y = array(y, dim = K), v = array(v, dim = K), mu_sd = 5)
}

# Initial values near the truth. A mixture also has degenerate modes (one
# component with tau and theta near 0) that optimisers and ADVI can reach from
# random initial values, so runs that must recover the truth start here.
re_init <- list(mu1 = -1, mu_gap = array(2, dim = 1),
                tau = array(c(0.5, 0.5), dim = 2), theta = array(c(0.5, 0.5), dim = 2))

# call_sampler with a fixed seed and no progress output; `...` adds or
# overrides arguments.
run_re <- function(fit, ...) {
  fit$call_sampler(utils::modifyList(list(seed = 7L, chain_id = 1L, refresh = 0L), list(...)))
}

# Largest distance of the estimated component means from the truth.
mu_error <- function(mu) max(abs(mu - re_truth))

# Flat names as Stan's writers give them ("posterior_probs.2.1") turned into
# the names rstan gives draws ("posterior_probs[2,1]").
bracket_names <- function(names) {
  vapply(strsplit(names, ".", fixed = TRUE), function(p) {
    if (length(p) == 1) p else sprintf("%s[%s]", p[1], paste(p[-1], collapse = ","))
  }, "")
}

# Calls a method through Rcpp's own dispatch with exactly these arguments; the
# R wrapper of a method without arguments would refuse extra ones itself.
call_method_raw <- function(fit, name, ...) {
  method <- eval(call("$", fit, name))
  dispatch <- body(method)[[3]]
  eval(as.call(c(as.list(dispatch)[1:5], list(...))), environment(method))
}

# Runs R code in a fresh process on the same libraries, with the `helpers`
# defined, so that a crash kills only that process. Returns the exit status
# (124 when the process was stopped after `timeout` seconds; 0 waits without
# limit) and the combined output lines.
run_in_fresh_r <- function(code, timeout = 0, helpers = c("fit_class", "new_fit", "re_data")) {
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script))
  helpers <- vapply(helpers, function(name) {
    paste(name, "<-", paste(deparse(get(name)), collapse = "\n"))
  }, "")
  writeLines(c(sprintf(".libPaths(%s)", paste(deparse(.libPaths()), collapse = "")),
               helpers, code), script)
  out <- suppressWarnings(system2(file.path(R.home("bin"), "Rscript"), shQuote(script),
                                  stdout = TRUE, stderr = TRUE, timeout = timeout))
  status <- attr(out, "status")
  list(status = if (is.null(status)) 0L else status, output = out)
}

# Evaluates quoted calls one after another in one fresh process that has
# loaded the package and run the `setup` code, printing for each its name,
# " => " and the message of the error it ends in ("no error" if none), on one
# line. A crash shows as a non-zero exit status, after the lines of the calls
# before it.
errors_in_fresh_r <- function(calls, setup = character(0), timeout = 0) {
  run_in_fresh_r(c("library(tandrel)", setup, unlist(lapply(names(calls), function(name) c(
    "msg <- tryCatch({",
    deparse(calls[[name]]),
    "  'no error' }, error = function(e) gsub('\\n', ' ', conditionMessage(e), fixed = TRUE))",
    sprintf("cat(%s, '=>', msg, '\\n')", deparse(name)))))), timeout)
}

# Runs the calls, which use `fit`, in one fresh process on a fit object of
# `model` built from `data`; returns the exit status, the output and, per
# call, the message it ended in.
call_errors_in_fresh_r <- function(model, data, calls, timeout = 0) {
  setup <- c(sprintf("data <- %s", paste(deparse(data), collapse = "\n")),
             sprintf("fit <- new_fit(%s, data)", deparse(model)))
  res <- errors_in_fresh_r(calls, setup, timeout)
  list(status = res$status, output = res$output, messages = messages_of(res$output))
}

# Per call, the message it ended in, from the output of errors_in_fresh_r.
messages_of <- function(output) {
  ends <- grep(" => ", output, fixed = TRUE, value = TRUE)
  setNames(trimws(sub("^[^=]* => ", "", ends)), sub(" => .*", "", ends))
}
