# Fixtures and independent R computations for the selection mixture model.

# Valid selection mixture data; `...` overrides items. The fourth study has
# v = 0, which puts every cut point at 0.
sel_data <- function(..., K = 6L, M = 2L, n_step = 2L, one_sided = 0L) {
  crit <- c(1.645, 1.96)[seq_len(n_step)]
  d <- list(
    n_step = n_step, K = K, M = M,
    y = array(c(0.1, 0.5, -0.2, 0.4, 0.8, 0.3, -0.4, 0.9)[seq_len(K)], dim = K),
    v = array(c(0.04, 0.09, 0.05, 0, 0.02, 0.06, 0.03, 0.07)[seq_len(K)], dim = K),
    crit_v = array(crit, dim = n_step),
    I = array(rep_len(seq_len(n_step + 1L), K), dim = K),
    one_sided = one_sided, use_gap_prior = 1L, use_inv_gamma_tau = 0L,
    mu_sd = 1, tau_sd = 0.5, tau_alpha = 2, tau_beta = 1,
    gap_meanlog = 0, gap_sdlog = 1, gap_min = 0.1)
  modifyList(d, list(...))
}

# The class is looked up once: opening a module takes a tenth of a second.
sel_class <- local({
  cls <- NULL
  function() {
    if (is.null(cls)) cls <<- fit_class("selection_mix")
    cls
  }
})
sel_fit <- function(data, seed = 1L) methods::new(sel_class(), data, seed, function() NULL)

# Number of unconstrained parameters.
sel_dim <- function(d) d$n_step + 3L * d$M - 1L

# --- the simplex transform, from its definition: softmax of an orthonormal
# (Helmert) basis of the zero-sum subspace applied to the free values.
helmert_basis <- function(n) {
  V <- matrix(0, n, n - 1L)
  for (i in seq_len(n - 1L)) V[, i] <- c(rep(1, i), -i, rep(0, n - i - 1L)) / sqrt(i * (i + 1))
  V
}
sel_simplex_constrain <- function(u) {
  z <- drop(helmert_basis(length(u) + 1L) %*% u)
  exp(z - max(z)) / sum(exp(z - max(z)))
}
sel_simplex_free <- function(x) drop(crossprod(helmert_basis(length(x)), log(x)))
# log |det| of the map from the free values to the first n - 1 elements.
sel_simplex_log_jacobian <- function(u) {
  if (length(u) == 0L) return(0)
  x <- sel_simplex_constrain(u)
  J <- (diag(x, length(x)) - tcrossprod(x)) %*% helmert_basis(length(x))
  as.numeric(determinant(J[-length(x), , drop = FALSE])$modulus)
}

# Constrained parameters of an unconstrained vector, with the log-Jacobian.
sel_constrain <- function(d, u) {
  M <- d$M
  at <- 0L
  take <- function(n) { r <- u[at + seq_len(n)]; at <<- at + n; r }
  mu1 <- take(1L)
  gap_u <- take(M - 1L)
  tau_u <- take(M)
  omega_u <- take(d$n_step)
  theta_u <- take(M - 1L)
  mu_gap <- d$gap_min + exp(gap_u)
  list(mu1 = mu1, mu_gap = mu_gap, tau = exp(tau_u),
       omega_raw = sel_simplex_constrain(omega_u), theta = sel_simplex_constrain(theta_u),
       mu = cumsum(c(mu1, mu_gap)), omega = cumsum(sel_simplex_constrain(omega_u)),
       log_jacobian = sum(gap_u) + sum(tau_u) + sel_simplex_log_jacobian(omega_u) +
         sel_simplex_log_jacobian(theta_u))
}

# Interval (1 = least significant) of each z value, by counting cut points.
z_interval <- function(z, crit_v, one_sided) {
  if (one_sided == 0) z <- abs(z)
  1L + vapply(z, function(x) sum(x > crit_v), integer(1))
}

# Probability that a study of variance v is published when its estimate is
# N(mu, s): interval probabilities from pnorm, weighted by omega.
publication_probability <- function(v, mu, s, crit_v, omega, one_sided) {
  cuts <- crit_v * sqrt(v)
  p <- function(lo, hi) {
    if (hi <= lo) return(0)
    if (lo > mu) pnorm(lo, mu, s, lower.tail = FALSE) - pnorm(hi, mu, s, lower.tail = FALSE)
    else pnorm(hi, mu, s) - pnorm(lo, mu, s)
  }
  bounds <- c(-Inf, cuts, Inf)
  if (one_sided == 1) {
    sum(omega * mapply(p, head(bounds, -1), tail(bounds, -1)))
  } else {
    sum(omega * vapply(seq_along(omega), function(j) {
      lo <- c(0, cuts, Inf)[j]; hi <- c(cuts, Inf)[j]
      if (j == 1) p(-hi, hi) else p(lo, hi) + p(-hi, -lo)
    }, numeric(1)))
  }
}

# The same probability by numerical integration of the selection weight of
# y against the normal density of y, piece by piece between the boundaries.
publication_probability_integral <- function(v, mu, s, crit_v, omega, one_sided) {
  cuts <- crit_v * sqrt(v)
  edges <- sort(unique(c(-Inf, cuts, -cuts, Inf)))
  weight_at <- function(y) {
    z <- if (v > 0) y / sqrt(v) else sign(y) * Inf
    omega[z_interval(z, crit_v, one_sided)]
  }
  total <- 0
  for (i in seq_len(length(edges) - 1L)) {
    lo <- edges[i]; hi <- edges[i + 1L]
    mid <- if (is.finite(lo) && is.finite(hi)) (lo + hi) / 2 else if (is.finite(lo)) lo + 1 else hi - 1
    piece <- integrate(dnorm, lo, hi, mean = mu, sd = s, rel.tol = 1e-13, abs.tol = 0)$value
    total <- total + weight_at(mid) * piece
  }
  total
}

sel_log_sum_exp <- function(x) { m <- max(x); if (!is.finite(m)) m else m + log(sum(exp(x - m))) }

sel_dinvgamma_log <- function(x, alpha, beta) alpha * log(beta) - lgamma(alpha) - (alpha + 1) * log(x) - beta / x

# The log density of the model at an unconstrained point, in full form.
sel_log_density <- function(d, u, jacobian = FALSE) {
  p <- sel_constrain(d, u)
  M <- d$M
  lp <- if (d$use_gap_prior == 1) {
    dnorm(p$mu1, 0, d$mu_sd, log = TRUE) + sum(dlnorm(p$mu_gap, d$gap_meanlog, d$gap_sdlog, log = TRUE)) +
      if (d$gap_min > 0) (1 - M) * plnorm(d$gap_min, d$gap_meanlog, d$gap_sdlog, lower.tail = FALSE, log.p = TRUE) else 0
  } else {
    sum(dnorm(p$mu, 0, d$mu_sd, log = TRUE))
  }
  lp <- lp + if (d$use_inv_gamma_tau == 1) sum(sel_dinvgamma_log(p$tau, d$tau_alpha, d$tau_beta))
             else sum(dnorm(p$tau, 0, d$tau_sd, log = TRUE))
  # Flat Dirichlet densities: log Gamma(n) each.
  lp <- lp + lgamma(d$n_step + 1) + lgamma(M)
  for (k in seq_len(d$K)) {
    lps <- vapply(seq_len(M), function(m) {
      s <- sqrt(d$v[k] + p$tau[m]^2)
      log(p$theta[m]) + dnorm(d$y[k], p$mu[m], s, log = TRUE) + log(p$omega[d$I[k]]) -
        log(publication_probability(d$v[k], p$mu[m], s, d$crit_v, p$omega, d$one_sided))
    }, numeric(1))
    lp <- lp + sel_log_sum_exp(lps)
  }
  if (jacobian) lp + p$log_jacobian else lp
}

# Central finite differences of f at u.
sel_central_gradient <- function(f, u, h = 1e-5) {
  vapply(seq_along(u), function(i) {
    e <- replace(numeric(length(u)), i, h)
    (f(u + e) - f(u - e)) / (2 * h)
  }, numeric(1))
}

# Unconstrained point of given constrained values (through the model).
sel_unconstrain <- function(fit, d, mu1, mu_gap = numeric(0), tau, omega_raw, theta = 1) {
  fit$unconstrain_pars(list(mu1 = mu1, mu_gap = array(mu_gap, dim = d$M - 1L),
                            tau = array(tau, dim = d$M), omega_raw = array(omega_raw, dim = d$n_step + 1L),
                            theta = array(theta, dim = d$M)))
}

# The constrained parameters at the head of an output vector, as a named
# list that unconstrain_pars takes.
relist_constrained <- function(x, d) {
  sizes <- c(mu1 = 1L, mu_gap = d$M - 1L, tau = d$M, omega_raw = d$n_step + 1L, theta = d$M)
  ends <- cumsum(sizes)
  pars <- Map(function(end, size) x[end - size + seq_len(size)], ends, sizes)
  pars[-1] <- lapply(pars[-1], function(p) array(p, dim = length(p)))
  pars
}

# A published literature simulated in R: candidates from the mixture, each
# published with the weight of its z interval.
sim_literature <- function(K, mu, tau, theta, omega, crit_v, one_sided, seed, v_range = c(0.01, 0.06)) {
  set.seed(seed)
  y <- v <- numeric(0)
  I <- integer(0)
  while (length(y) < K) {
    m <- sample.int(length(mu), 1L, prob = theta)
    vk <- runif(1L, v_range[1], v_range[2])
    yk <- rnorm(1L, mu[m], sqrt(vk + tau[m]^2))
    j <- z_interval(yk / sqrt(vk), crit_v, one_sided)
    if (runif(1L) < omega[j]) {
      y <- c(y, yk); v <- c(v, vk); I <- c(I, j)
    }
  }
  sel_data(K = as.integer(K), M = length(mu), n_step = length(crit_v), one_sided = as.integer(one_sided),
           y = array(y, K), v = array(v, K), I = array(I, K), crit_v = array(crit_v, length(crit_v)))
}
