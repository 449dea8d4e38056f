# Fits the three models and prints posterior summaries: the random-effects
# mixture to the BCG vaccine trials, and the two selection models to the
# studies of passive smoking and lung cancer, a literature long thought to
# show publication bias.
library(tandrel)

seed <- 20241214L

# Runs NUTS chains on a new fit object of a module's class and prints the
# rstan::monitor summary of the `wanted` outputs over all draws after warmup.
fit_and_summarise <- function(model_class, data, wanted, chains = 4L,
                              iter = 2000L, warmup = iter %/% 2L, adapt_delta = 0.95) {
  if (warmup < 0L || iter <= warmup) stop("need 0 <= warmup < iter")
  fit <- new(model_class, data, seed, function() NULL)
  # thin = 1: without it the fit class keeps only every ((iter - warmup) %/% 1000)-th draw.
  runs <- lapply(seq_len(chains), function(chain) {
    fit$call_sampler(list(iter = iter, warmup = warmup, thin = 1L, chain_id = chain,
                          seed = seed, algorithm = "NUTS", refresh = 0L,
                          control = list(adapt_delta = adapt_delta)))
  })
  after_warmup <- warmup + seq_len(iter - warmup)
  # iterations x chains x parameters, as rstan::monitor takes them
  post <- aperm(simplify2array(lapply(runs, function(run) {
    do.call(cbind, run)[after_warmup, wanted, drop = FALSE]
  })), c(1, 3, 2))
  divergent <- sum(vapply(runs, function(run) {
    sum(attr(run, "sampler_params")$divergent__[after_warmup])
  }, numeric(1)))
  summary <- as.data.frame(unclass(rstan::monitor(post, warmup = 0, print = FALSE)),
                           row.names = wanted, check.names = FALSE)
  print(round(summary[, c("mean", "sd", "2.5%", "50%", "97.5%", "n_eff", "Rhat")], 3))
  cat(sprintf("%d chains of %d iterations (%d warmup), adapt_delta %.2f: %d divergent\n\n",
              chains, iter, warmup, adapt_delta, divergent))
}

# Interval of each study's z value: 1 plus the number of cut points it exceeds,
# so that the last interval is the most significant.
z_interval <- function(z, crit_v, one_sided) {
  if (one_sided == 0) z <- abs(z)
  1L + vapply(z, function(x) sum(x > crit_v), integer(1))
}

# --- Random-effects mixture: 13 trials of the BCG vaccine against
# tuberculosis (Colditz et al., 1994), log risk ratios.
bcg <- data.frame(
  tpos = c(4, 6, 3, 62, 33, 180, 8, 505, 29, 17, 186, 5, 27),
  tneg = c(119, 300, 228, 13536, 5036, 1361, 2537, 87886, 7470, 1699, 50448, 2493, 16886),
  cpos = c(11, 29, 11, 248, 47, 372, 10, 499, 45, 65, 141, 3, 29),
  cneg = c(128, 274, 209, 12619, 5761, 1079, 619, 87892, 7232, 1600, 27197, 2338, 17825))
y <- with(bcg, log((tpos / (tpos + tneg)) / (cpos / (cpos + cneg))))
v <- with(bcg, 1 / tpos - 1 / (tpos + tneg) + 1 / cpos - 1 / (cpos + cneg))
re_data <- list(K = length(y), y = array(y), v = array(v), M = 2L,
                use_gap_prior = 1L, use_inv_gamma_tau = 0L,
                mu_sd = 2, tau_sd = 0.5, tau_alpha = 2, tau_beta = 1,
                gap_meanlog = -0.5, gap_sdlog = 1, gap_min = 0.1)

cat(sprintf("== Random-effects mixture: BCG trials, %d studies, log risk ratios, M = 2\n",
            re_data$K))
module <- Rcpp::Module("stan_fit4random_effects_mix_mod", PACKAGE = "tandrel")
fit_and_summarise(module$rstantools_model_random_effects_mix, re_data,
                  c("mu[1]", "mu[2]", "tau[1]", "tau[2]", "theta[1]", "theta[2]"),
                  adapt_delta = 0.99)

# --- Selection models: 37 studies of lung cancer in never-smokers living
# with a smoker (metadat::dat.hackshaw1998), log odds ratios. Selection is
# one-sided at z = 1.96: a study is in interval 2 when it found significant
# harm. One component: a single exposure, and little heterogeneity to split.
smoking <- metadat::dat.hackshaw1998
crit_v <- 1.96
sel_data <- list(K = nrow(smoking), y = array(smoking$yi), v = array(smoking$vi), M = 1L,
                 n_step = 1L, crit_v = array(crit_v, dim = 1),
                 I = array(z_interval(smoking$yi / sqrt(smoking$vi), crit_v, 1L)),
                 one_sided = 1L, use_gap_prior = 1L, use_inv_gamma_tau = 0L,
                 mu_sd = 1, tau_sd = 0.5, tau_alpha = 2, tau_beta = 1,
                 gap_meanlog = 0, gap_sdlog = 1, gap_min = 0.1)

cat(sprintf(paste0("== Selection mixture: passive smoking (Hackshaw 1998), %d studies, ",
                   "log odds ratios, M = 1\n   one-sided cut at z = %.2f, %d studies above it\n"),
            sel_data$K, crit_v, sum(sel_data$I == 2L)))
module <- Rcpp::Module("stan_fit4selection_mix_mod", PACKAGE = "tandrel")
fit_and_summarise(module$rstantools_model_selection_mix, sel_data,
                  c("mu[1]", "tau[1]", "omega[1]"))

# A cohort study follows its people for many outcomes and reports on them
# whatever it finds, so only the case-control studies get estimated weights.
designs <- c("case-control", "cohort")
flex_data <- c(sel_data, list(G = 2L, grp = array(match(smoking$design, designs)),
                              sel_free = array(c(1L, 0L))))

cat(sprintf(paste0("== Flexible selection: the same studies by design\n",
                   "   group 1: %d %s (weights estimated), group 2: %d %s (fixed at 1)\n"),
            sum(flex_data$grp == 1L), designs[1], sum(flex_data$grp == 2L), designs[2]))
module <- Rcpp::Module("stan_fit4selection_flexpb_mod", PACKAGE = "tandrel")
fit_and_summarise(module$rstantools_model_selection_flexpb, flex_data,
                  c("mu[1]", "tau[1]", "omega[1,1]"))
