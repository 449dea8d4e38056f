# Shared fixtures: the classes of fit objects and small valid data lists.

fit_class <- function(model) {
  mod <- Rcpp::Module(paste0("stan_fit4", model, "_mod"), PACKAGE = "tandrel")
  # A module gives its classes through `$` only.
  eval(call("$", mod, as.name(paste0("rstantools_model_", model))))
}

# A fit object straight from the module: data list, seed, R function.
new_fit <- function(model, data, seed = 1L) {
  methods::new(fit_class(model), data, seed, function() NULL)
}

# Valid random-effects mixture data; `...` overrides items.
re_data <- function(..., K = 5L, M = 2L) {
  d <- list(
    K = K,
    y = array(c(0.1, 0.5, -0.2, 1.2, 0.8, 0.3, -0.4, 0.9)[seq_len(K)], dim = K),
    v = array(c(0.04, 0.09, 0.05, 0.1, 0.02, 0.06, 0.03, 0.07)[seq_len(K)], dim = K),
    M = M, use_gap_prior = 1L, use_inv_gamma_tau = 0L,
    mu_sd = 1, tau_sd = 0.5, tau_alpha = 2, tau_beta = 1,
    gap_meanlog = 0, gap_sdlog = 1, gap_min = 0.1)
  modifyList(d, list(...))
}

# The condition an expression signals, or NULL.
condition_of <- function(expr) tryCatch({ expr; NULL }, error = function(e) e)
