# Fixtures and independent R computations for the flexible selection model.
# The simplex transform, the normaliser and the interval rule come from
# helper-selection.R.

# Valid data: six studies in two groups, group 1's weights estimated and
# group 2's fixed; `...` overrides items. The fourth study has v = 0.
flex_data <- function(..., K = 6L, M = 2L, G = 2L, n_step = 2L, one_sided = 0L) {
  d <- list(
    n_step = n_step, K = K, M = M, G = G,
    y = array(c(0.1, 0.5, -0.2, 0.4, 0.8, 0.3, -0.4, 0.9)[seq_len(K)], dim = K),
    v = array(c(0.04, 0.09, 0.05, 0, 0.02, 0.06, 0.03, 0.07)[seq_len(K)], dim = K),
    crit_v = array(c(1.645, 1.96)[seq_len(n_step)], dim = n_step),
    I = array(rep_len(seq_len(n_step + 1L), K), dim = K),
    grp = array(rep_len(seq_len(G), K), dim = K),
    one_sided = one_sided, use_gap_prior = 1L, use_inv_gamma_tau = 0L,
    mu_sd = 1, tau_sd = 0.5, tau_alpha = 2, tau_beta = 1,
    gap_meanlog = 0, gap_sdlog = 1, gap_min = 0.1,
    sel_free = array(rep_len(c(1L, 0L), G), dim = G))
  modifyList(d, list(...))
}

# The class is looked up once: opening a module takes a tenth of a second.
flex_class <- local({
  cls <- NULL
  function() {
    if (is.null(cls)) cls <<- fit_class("selection_flexpb")
    cls
  }
})
flex_fit <- function(data, seed = 1L) methods::new(flex_class(), data, seed, function() NULL)

# Number of unconstrained parameters.
flex_dim <- function(d) d$G * d$n_step + 3L * d$M - 1L

# Constrained parameters of an unconstrained vector, with the log-Jacobian.
# omega_raw and omega are lists with one vector per group.
flex_constrain <- function(d, u) {
  M <- d$M
  at <- 0L
  take <- function(n) { r <- u[at + seq_len(n)]; at <<- at + n; r }
  mu1 <- take(1L)
  gap_u <- take(M - 1L)
  tau_u <- take(M)
  omega_u <- lapply(seq_len(d$G), function(g) take(d$n_step))
  theta_u <- take(M - 1L)
  mu_gap <- d$gap_min + exp(gap_u)
  omega_raw <- lapply(omega_u, sel_simplex_constrain)
  omega <- lapply(seq_len(d$G), function(g) {
    if (d$sel_free[g] == 1) cumsum(omega_raw[[g]]) else rep(1, d$n_step + 1L)
  })
  list(mu1 = mu1, mu_gap = mu_gap, tau = exp(tau_u), omega_raw = omega_raw,
       theta = sel_simplex_constrain(theta_u), mu = cumsum(c(mu1, mu_gap)), omega = omega,
       log_jacobian = sum(gap_u) + sum(tau_u) + sum(vapply(omega_u, sel_simplex_log_jacobian, 0)) +
         sel_simplex_log_jacobian(theta_u))
}

# The log density at an unconstrained point, in full form.
flex_log_density <- function(d, u, jacobian = FALSE) {
  p <- flex_constrain(d, u)
  M <- d$M
  lp <- if (d$use_gap_prior == 1) {
    dnorm(p$mu1, 0, d$mu_sd, log = TRUE) + sum(dlnorm(p$mu_gap, d$gap_meanlog, d$gap_sdlog, log = TRUE)) +
      if (d$gap_min > 0) (1 - M) * plnorm(d$gap_min, d$gap_meanlog, d$gap_sdlog, lower.tail = FALSE, log.p = TRUE) else 0
  } else {
    sum(dnorm(p$mu, 0, d$mu_sd, log = TRUE))
  }
  lp <- lp + if (d$use_inv_gamma_tau == 1) sum(sel_dinvgamma_log(p$tau, d$tau_alpha, d$tau_beta))
             else sum(dnorm(p$tau, 0, d$tau_sd, log = TRUE))
  # Flat Dirichlet densities, one per group and one on theta: log Gamma(n) each.
  lp <- lp + d$G * lgamma(d$n_step + 1) + lgamma(M)
  for (k in seq_len(d$K)) {
    omega <- p$omega[[d$grp[k]]]
    lps <- vapply(seq_len(M), function(m) {
      s <- sqrt(d$v[k] + p$tau[m]^2)
      log(p$theta[m]) + dnorm(d$y[k], p$mu[m], s, log = TRUE) + log(omega[d$I[k]]) -
        log(publication_probability(d$v[k], p$mu[m], s, d$crit_v, omega, d$one_sided))
    }, numeric(1))
    lp <- lp + sel_log_sum_exp(lps)
  }
  if (jacobian) lp + p$log_jacobian else lp
}

# A fixed unconstrained point of the model's size, away from symmetry.
flex_point <- function(d) seq(-0.45, 0.5, length.out = flex_dim(d))

# Constrained parameters as the named list that unconstrain_pars takes;
# omega_raw is a G x (n_step + 1) matrix, one row per group.
flex_pars <- function(d, mu1, mu_gap = numeric(0), tau, omega_raw, theta = 1) {
  list(mu1 = mu1, mu_gap = array(mu_gap, dim = d$M - 1L), tau = array(tau, dim = d$M),
       omega_raw = matrix(omega_raw, d$G, d$n_step + 1L), theta = array(theta, dim = d$M))
}

# Data covering the selection cases, group patterns, prior switches and sizes.
flex_configs <- list(
  A_one_group = flex_data(one_sided = 1L, n_step = 1L, G = 1L, sel_free = array(1L, 1)),
  B_free_fixed = flex_data(one_sided = 1L, n_step = 2L),
  C_three_groups = flex_data(one_sided = 0L, n_step = 1L, G = 3L, sel_free = array(c(0L, 1L, 1L), 3)),
  D_free_fixed = flex_data(one_sided = 0L, n_step = 2L),
  D_all_fixed = flex_data(sel_free = array(c(0L, 0L), 2)),
  D_all_free = flex_data(sel_free = array(c(1L, 1L), 2), use_inv_gamma_tau = 1L),
  M1 = flex_data(M = 1L, gap_min = 0.3),
  M3_normal_means = flex_data(M = 3L, use_gap_prior = 0L, one_sided = 1L),
  M3_gap_prior = flex_data(M = 3L, K = 8L, G = 3L, sel_free = array(c(1L, 0L, 1L), 3), gap_min = 0.2),
  gap_min_zero = flex_data(gap_min = 0, n_step = 1L),
  K0 = flex_data(K = 0L, y = array(numeric(0), 0), v = array(numeric(0), 0), I = array(integer(0), 0),
                 grp = array(integer(0), 0))
)

# The value of expr, with what Stan prints on the console dropped.
flex_quietly <- function(expr) {
  out <- NULL
  utils::capture.output(out <- expr)
  out
}
