# Each study's publication probability under its own group's weights.

# One study per group, one component: the normaliser of each study is what
# its term lacks from the rest, all computed here in R.
test_that("each study is normalised by the integral of its own group's weight against its density", {
  cases <- list(A = c(1L, 1L), B = c(1L, 2L), C = c(0L, 1L), D = c(0L, 2L))
  for (name in names(cases)) {
    one_sided <- cases[[name]][1]
    n_step <- cases[[name]][2]
    d <- flex_data(K = 2L, M = 1L, one_sided = one_sided, n_step = n_step, use_gap_prior = 0L,
                   y = array(c(0.3, -0.1), 2), v = array(c(0.75, 0.04), 2), I = array(c(1L, 2L), 2),
                   grp = array(c(1L, 2L), 2), sel_free = array(c(1L, 1L), 2))
    fit <- flex_fit(d)
    raw <- rbind(c(0.2, 0.3, 0.5)[seq_len(n_step + 1L)], c(0.6, 0.1, 0.3)[seq_len(n_step + 1L)])
    raw <- raw / rowSums(raw)
    u <- fit$unconstrain_pars(flex_pars(d, mu1 = 0.4, tau = 0.5, omega_raw = raw))
    p <- flex_constrain(d, u)
    rest <- dnorm(p$mu1, 0, d$mu_sd, log = TRUE) + dnorm(p$tau, 0, d$tau_sd, log = TRUE) + 2 * lgamma(n_step + 1)
    normalisers <- vapply(1:2, function(k) {
      s <- sqrt(d$v[k] + p$tau^2)
      rest <<- rest + dnorm(d$y[k], p$mu1, s, log = TRUE) + log(p$omega[[k]][d$I[k]])
      publication_probability_integral(d$v[k], p$mu1, s, d$crit_v, p$omega[[k]], one_sided)
    }, 0)
    expect_equal(fit$log_prob(u, FALSE, FALSE), rest - sum(log(normalisers)), tolerance = 1e-9, label = name)
  }
})

test_that("pieces of probability 0 leave the gradient finite and right, in free and fixed groups", {
  # s = sqrt(0.01 + 0.1^2): far from the cut points the pieces on their other
  # side have probability exactly 0 in floating point.
  for (one_sided in 0:1) {
    d <- flex_data(K = 4L, one_sided = one_sided, y = array(c(-0.3, 0.4, 0.2, -0.1), 4),
                   v = array(rep(0.01, 4), 4), I = array(c(3L, 3L, 1L, 2L), 4), grp = array(c(1L, 2L, 1L, 2L), 4))
    fit <- flex_fit(d)
    for (mu in c(-30, -1.5, 1.5, 30)) {
      u <- fit$unconstrain_pars(flex_pars(d, mu1 = mu, mu_gap = 0.5, tau = c(0.1, 0.1),
                                          omega_raw = rbind(c(0.2, 0.3, 0.5), c(0.3, 0.3, 0.4)), theta = c(0.5, 0.5)))
      g <- fit$grad_log_prob(u, TRUE)
      label <- paste(one_sided, mu)
      expect_true(is.finite(attr(g, "log_prob")), label = label)
      expect_true(all(is.finite(g)), label = label)
      expect_equal(attr(g, "log_prob"), flex_log_density(d, u, TRUE), tolerance = 1e-10, label = label)
      expect_equal(as.numeric(g), sel_central_gradient(function(x) flex_log_density(d, x, TRUE), u),
                   tolerance = 1e-5, label = label)
    }
  }
})
