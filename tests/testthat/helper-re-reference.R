# Reference computations for the random-effects mixture model, written with
# R's own densities so that the model is checked against code it does not share.

# Simplex from its N - 1 free values: isometric sum-to-zero vector, then softmax.
simplex_constrain <- function(y) {
  n <- length(y)
  z <- numeric(n + 1)
  s <- 0
  for (i in rev(seq_len(n))) {
    w <- y[i] / sqrt(i * (i + 1))
    s <- s + w
    z[i] <- z[i] + s
    z[i + 1] <- z[i + 1] - i * w
  }
  x <- exp(z - max(z))
  x <- x / sum(x)
  list(x = x, log_jacobian = sum(log(x)) + 0.5 * log(n + 1))
}

simplex_free <- function(x) {
  n <- length(x) - 1
  vapply(seq_len(n), function(i) {
    (sum(log(x[seq_len(i)])) - i * log(x[i + 1])) / sqrt(i * (i + 1))
  }, numeric(1))
}

# Constrained parameters and mu from an unconstrained vector, as a named list.
re_constrain <- function(u, d) {
  M <- d$M
  free_gap <- u[1 + seq_len(M - 1)]
  free_tau <- u[M + seq_len(M)]
  simplex <- simplex_constrain(u[2 * M + seq_len(M - 1)])
  mu_gap <- exp(free_gap) + d$gap_min
  list(mu1 = u[1], mu_gap = mu_gap, tau = exp(free_tau), theta = simplex$x,
       mu = cumsum(c(u[1], mu_gap)),
       log_jacobian = sum(free_gap) + sum(free_tau) + simplex$log_jacobian)
}

dinvgamma_log <- function(x, alpha, beta) {
  alpha * log(beta) - lgamma(alpha) - (alpha + 1) * log(x) - beta / x
}

ddirichlet_log <- function(x, alpha) {
  lgamma(sum(alpha)) - sum(lgamma(alpha)) + sum((alpha - 1) * log(x))
}

# Log weight of each study (rows) under each component (columns).
re_log_weights <- function(p, d) {
  sigma <- sqrt(outer(as.vector(d$v), p$tau^2, "+"))
  mean <- matrix(p$mu, d$K, d$M, byrow = TRUE)
  dens <- matrix(dnorm(as.vector(d$y), mean, sigma, log = TRUE), d$K, d$M)
  sweep(dens, 2, log(p$theta), "+")
}

log_sum_exp <- function(x) max(x) + log(sum(exp(x - max(x))))

# The posterior density at unconstrained u, with all normalising constants.
re_log_density <- function(u, d, jacobian) {
  p <- re_constrain(u, d)
  lp <- if (d$use_gap_prior == 1) {
    dnorm(p$mu1, 0, d$mu_sd, log = TRUE) +
      sum(dlnorm(p$mu_gap, d$gap_meanlog, d$gap_sdlog, log = TRUE)) +
      if (d$gap_min > 0) {
        (1 - d$M) * plnorm(d$gap_min, d$gap_meanlog, d$gap_sdlog,
                           lower.tail = FALSE, log.p = TRUE)
      } else 0
  } else {
    sum(dnorm(p$mu, 0, d$mu_sd, log = TRUE))
  }
  lp <- lp + if (d$use_inv_gamma_tau == 1) {
    sum(dinvgamma_log(p$tau, d$tau_alpha, d$tau_beta))
  } else {
    sum(dnorm(p$tau, 0, d$tau_sd, log = TRUE))
  }
  lp <- lp + ddirichlet_log(p$theta, rep(1, d$M))
  if (d$K > 0) lp <- lp + sum(apply(re_log_weights(p, d), 1, log_sum_exp))
  if (jacobian) lp + p$log_jacobian else lp
}

re_posterior_probs <- function(p, d) {
  w <- re_log_weights(p, d)
  exp(w - apply(w, 1, log_sum_exp))
}

# Fourth-order central differences.
central_gradient <- function(f, u, h = 1e-3) {
  vapply(seq_along(u), function(i) {
    at <- function(s) { x <- u; x[i] <- x[i] + s * h; f(x) }
    (-at(2) + 8 * at(1) - 8 * at(-1) + at(-2)) / (12 * h)
  }, numeric(1))
}

# The fit object's engine: two multiplicative congruential generators combined
# by difference, and the uniform draws on [0, 1) taken from it.
ecuyer_uniforms <- function(seed, n) {
  m1 <- 2147483563
  m2 <- 2147483399
  x1 <- seed %% m1
  x2 <- seed %% m2
  if (x1 == 0) x1 <- 1
  if (x2 == 0) x2 <- 1
  out <- numeric(0)
  while (length(out) < n) {
    x1 <- (40014 * x1) %% m1
    x2 <- (40692 * x2) %% m2
    z <- if (x2 < x1) x1 - x2 else x1 - x2 + m1 - 1
    u <- (z - 1) * (1 / (m1 - 1))
    if (u < 1) out <- c(out, u)
  }
  out
}

# Index drawn by a categorical draw of uniform u from probabilities p.
categorical_index <- function(p, u) which(u <= cumsum(p))[1]

# Located message of a model routine: the caught message and the source span.
located <- function(message, line, from, to) {
  sprintf("Exception: %s (in 'string', line %d, column %d to column %d)",
          message, line, from, to)
}

# Checks that `cond` is the R condition of a C++ exception of `kind` with `message`.
expect_cpp_error <- function(cond, kind, message) {
  expect_s3_class(cond, "C++Error")
  expect_identical(class(cond), c(kind, "C++Error", "error", "condition"))
  expect_identical(conditionMessage(cond), message)
}
