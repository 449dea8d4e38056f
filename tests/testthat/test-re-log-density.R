# Log density and gradient of the random-effects mixture model against the
# reference density written with R's own distribution functions.

re_point <- function(M) seq(-0.7, 0.9, length.out = 3 * M - 1)

density_settings <- expand.grid(K = c(0L, 5L), M = 1:3, use_gap_prior = 0:1,
                                use_inv_gamma_tau = 0:1, gap_min = c(0, 0.15),
                                KEEP.OUT.ATTRS = FALSE)

settings_data <- function(s) {
  re_data(K = s$K, M = s$M, use_gap_prior = s$use_gap_prior,
          use_inv_gamma_tau = s$use_inv_gamma_tau, gap_min = s$gap_min)
}

test_that("log_prob and grad_log_prob equal the reference density and its gradient", {
  # rstan evaluates with propto set; every term must still carry its constants.
  for (i in seq_len(nrow(density_settings))) {
    data <- settings_data(density_settings[i, ])
    fit <- new_fit("random_effects_mix", data)
    u <- re_point(data$M)
    for (jacobian in c(FALSE, TRUE)) {
      label <- paste(c(names(density_settings), "jacobian"),
                     c(density_settings[i, ], jacobian), sep = "=", collapse = ", ")
      reference <- function(x) re_log_density(x, data, jacobian)
      value <- fit$log_prob(u, jacobian, FALSE)
      expect_equal(value, reference(u), tolerance = 1e-10, label = label)
      gradient <- fit$grad_log_prob(u, jacobian)
      expect_equal(as.vector(gradient), central_gradient(reference, u),
                   tolerance = 1e-8, label = label)
      expect_equal(attr(gradient, "log_prob"), value, tolerance = 1e-14, label = label)
      with_gradient <- fit$log_prob(u, jacobian, TRUE)
      expect_identical(attr(with_gradient, "gradient"), as.vector(gradient), label = label)
    }
  }
})

test_that("an infinite estimate gives minus infinity without an error", {
  data <- re_data()
  data$y[3] <- Inf
  expect_identical(new_fit("random_effects_mix", data)$log_prob(re_point(2L), TRUE, FALSE),
                   -Inf)
})

test_that("the plain-double density used by the optimisers equals the reference", {
  # Newton without iterations reports the double density without the Jacobian
  # at the initial values; the gradient test compares the double density's
  # finite differences, with the Jacobian, against the autodiff gradient.
  inits <- list(
    list(mu1 = 0.3, mu_gap = numeric(0), tau = array(0.4, dim = 1), theta = array(1, dim = 1)),
    list(mu1 = -0.2, mu_gap = c(0.5, 0.25), tau = c(0.3, 0.6, 0.2), theta = c(0.2, 0.3, 0.5))
  )
  for (init in inits) {
    M <- length(init$tau)
    for (use_gap_prior in 0:1) {
      data <- re_data(M = M, use_gap_prior = use_gap_prior,
                      use_inv_gamma_tau = 1L - use_gap_prior)
      fit <- new_fit("random_effects_mix", data)
      u <- fit$unconstrain_pars(init)
      newton <- fit$call_sampler(list(init = init, seed = 1L, method = "optim",
                                      algorithm = "Newton", iter = 0L, refresh = 0L))
      expect_equal(newton$value, re_log_density(u, data, FALSE), tolerance = 1e-10)
      gradient_test <- fit$call_sampler(list(init = init, seed = 1L, method = "test_grad",
                                             control = list(epsilon = 1e-6, error = 1e-6)))
      expect_identical(gradient_test$num_failed, 0L)
    }
  }
})
