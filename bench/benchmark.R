# Prints throughput figures of the models: evaluations per second of the log
# density with and without gradient, the wall time of 1000 NUTS draws, and the
# peak memory of this process. Not a test.
#   Rscript bench/benchmark.R
library(tandrel)

simulate <- function(K, M = 3L, seed = 1L) {
  set.seed(seed)
  comp <- sample.int(M, K, replace = TRUE)
  v <- runif(K, 0.01, 0.2)
  y <- rnorm(K, c(-0.5, 0.3, 1.2)[comp], sqrt(v + 0.2^2))
  list(K = as.integer(K), y = array(y), v = array(v), M = as.integer(M),
       use_gap_prior = 1L, use_inv_gamma_tau = 0L, mu_sd = 2, tau_sd = 0.5,
       tau_alpha = 2, tau_beta = 1, gap_meanlog = -0.5, gap_sdlog = 1, gap_min = 0.1)
}

# Two-sided selection at |z| = 1.645 and 1.96.
with_selection <- function(d) {
  z <- abs(d$y / sqrt(d$v))
  c(list(n_step = 2L, crit_v = array(c(1.645, 1.96)),
         I = array(1L + (z > 1.645) + (z > 1.96)), one_sided = 0L), d)
}

# The same selection in two groups of studies, the first estimated, the second fixed.
with_groups <- function(d) {
  c(list(G = 2L, grp = array(rep_len(1:2, d$K)), sel_free = array(c(1L, 0L))), with_selection(d))
}

models <- list(random_effects_mix = identity, selection_mix = with_selection,
               selection_flexpb = with_groups)

rate <- function(f, min_time = 1) {
  n <- 0L
  start <- proc.time()[["elapsed"]]
  repeat {
    for (i in 1:50) f()
    n <- n + 50L
    elapsed <- proc.time()[["elapsed"]] - start
    if (elapsed >= min_time) return(n / elapsed)
  }
}

peak_memory_mb <- function() {
  status <- readLines("/proc/self/status")
  as.numeric(gsub("[^0-9]", "", grep("^VmHWM", status, value = TRUE))) / 1024
}

# Each row is printed as soon as it is measured: the whole run takes minutes.
row_format <- "%-18s %5s %2s %11s %15s %30s\n"
cat(sprintf(row_format, "model", "K", "M", "grad_per_s", "log_prob_per_s",
            "nuts_warmup_1000_draws_1000_s"))
for (model in names(models)) {
  module <- Rcpp::Module(paste0("stan_fit4", model, "_mod"), PACKAGE = "tandrel")
  cls <- eval(call("$", module, as.name(paste0("rstantools_model_", model))))
  for (K in c(20L, 200L, 2000L)) {
    fit <- new(cls, models[[model]](simulate(K)), 1L, function() NULL)
    u <- rnorm(fit$num_pars_unconstrained(), 0, 0.3)
    grad <- rate(function() fit$grad_log_prob(u, TRUE))
    value <- rate(function() fit$log_prob(u, TRUE, FALSE))
    wall <- system.time(fit$call_sampler(list(iter = 2000L, warmup = 1000L, chain_id = 1L,
                                              seed = 1L, algorithm = "NUTS", refresh = 0L)))
    cat(sprintf(row_format, model, K, 3L, round(grad), round(value),
                sprintf("%.2f", wall[["elapsed"]])))
    flush(stdout())
  }
}
cat(sprintf("peak memory of the process: %.0f MB\n", peak_memory_mb()))
