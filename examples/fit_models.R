# Fits the random-effects mixture model to the BCG vaccine trials (Colditz et
# al., 1994: 13 trials of the BCG vaccine against tuberculosis), on the log
# risk-ratio scale, and prints posterior summaries.
library(tandrel)

bcg <- data.frame(
  tpos = c(4, 6, 3, 62, 33, 180, 8, 505, 29, 17, 186, 5, 27),
  tneg = c(119, 300, 228, 13536, 5036, 1361, 2537, 87886, 7470, 1699, 50448, 2493, 16886),
  cpos = c(11, 29, 11, 248, 47, 372, 10, 499, 45, 65, 141, 3, 29),
  cneg = c(128, 274, 209, 12619, 5761, 1079, 619, 87892, 7232, 1600, 27197, 2338, 17825))
y <- with(bcg, log((tpos / (tpos + tneg)) / (cpos / (cpos + cneg))))
v <- with(bcg, 1 / tpos - 1 / (tpos + tneg) + 1 / cpos - 1 / (cpos + cneg))

data <- list(K = length(y), y = array(y), v = array(v), M = 2L,
             use_gap_prior = 1L, use_inv_gamma_tau = 0L,
             mu_sd = 2, tau_sd = 0.5, tau_alpha = 2, tau_beta = 1,
             gap_meanlog = -0.5, gap_sdlog = 1, gap_min = 0.1)

module <- Rcpp::Module("stan_fit4random_effects_mix_mod", PACKAGE = "tandrel")
fit <- new(module$rstantools_model_random_effects_mix, data, 20241214L, function() NULL)

draws <- lapply(1:4, function(chain) {
  out <- fit$call_sampler(list(iter = 2000L, warmup = 1000L, chain_id = chain,
                               seed = 20241214L, algorithm = "NUTS", refresh = 0L,
                               control = list(adapt_delta = 0.95)))
  do.call(cbind, out)
})

wanted <- c("mu[1]", "mu[2]", "tau[1]", "tau[2]", "theta[1]", "theta[2]")
keep <- function(d) d[(nrow(d) / 2 + 1):nrow(d), wanted, drop = FALSE]
# iterations x chains x parameters, as rstan::monitor takes them
post <- aperm(simplify2array(lapply(draws, keep)), c(1, 3, 2))
cat(sprintf("BCG trials: %d studies, log risk ratios from %.2f to %.2f\n\n",
            length(y), min(y), max(y)))
summary <- as.data.frame(unclass(rstan::monitor(post, warmup = 0, print = FALSE)),
                         row.names = wanted, check.names = FALSE)
print(round(summary[, c("mean", "sd", "2.5%", "50%", "97.5%", "n_eff", "Rhat")], 3))
