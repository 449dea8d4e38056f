# Parameter transforms of the random-effects mixture model: "unconstrain_pars"
# (named constrained values to the unconstrained vector), "constrain_pars" and
# "standalone_gqs" (flat constrained draws mapped back before the outputs).

re_params <- function(M) {
  list(
    list(mu1 = 0.3, mu_gap = numeric(0), tau = array(0.4, dim = 1), theta = array(1, dim = 1)),
    list(mu1 = -0.2, mu_gap = array(0.5, dim = 1), tau = c(0.3, 0.6), theta = c(0.35, 0.65)),
    list(mu1 = 0.2, mu_gap = c(0.5, 1), tau = c(0.3, 0.6, 0.9), theta = c(0.2, 0.3, 0.5))
  )[[M]]
}

test_that("the simplex transform gives the reference values", {
  fit <- new_fit("random_effects_mix", re_data(M = 3L))
  free <- fit$unconstrain_pars(re_params(3L))[7:8]
  expect_equal(free, c(-0.286707127477819, -0.582617812483108), tolerance = 1e-12)
  expect_equal(simplex_free(c(0.2, 0.3, 0.5)), free, tolerance = 1e-12)

  fit <- new_fit("random_effects_mix", re_data(M = 4L))
  u <- c(0.1, -0.3, 0.2, 0.4, -1, 0.5, -0.2, 0.3, 0.5, -1, 2)
  theta <- c(0.2507692622440467, 0.1236464719768218, 0.5992774761801232, 0.0263067895990084)
  expect_equal(fit$constrain_pars(u)[9:12], theta, tolerance = 1e-12)
  simplex_jacobian <- fit$log_prob(u, TRUE, FALSE) - fit$log_prob(u, FALSE, FALSE) -
    sum(u[2:8])
  expect_equal(simplex_jacobian, -6.93036244299564, tolerance = 1e-10)
  expect_equal(simplex_constrain(c(0.5, -1, 2)),
               list(x = theta, log_jacobian = -6.93036244299564), tolerance = 1e-12)
})

test_that("unconstrain_pars gives the free values in parameter order", {
  for (M in 1:3) {
    for (gap_min in c(0, 0.1)) {
      fit <- new_fit("random_effects_mix", re_data(M = M, gap_min = gap_min))
      p <- re_params(M)
      expect_equal(fit$unconstrain_pars(p),
                   c(p$mu1, log(p$mu_gap - gap_min), log(p$tau), simplex_free(p$theta)),
                   tolerance = 1e-12)
    }
  }
})

test_that("constrain_pars and unconstrain_pars are inverse of each other", {
  for (M in 1:3) {
    for (gap_min in c(0, 0.1)) {
      fit <- new_fit("random_effects_mix", re_data(M = M, gap_min = gap_min))
      p <- re_params(M)
      u <- fit$unconstrain_pars(p)
      constrained <- fit$constrain_pars(u)[seq_len(3 * M)]
      expect_equal(constrained, as.vector(unlist(p)), tolerance = 1e-12)
      u <- seq(-1.2, 1.4, length.out = 3 * M - 1)
      back <- fit$constrain_pars(u)
      again <- list(mu1 = back[1], mu_gap = array(back[1 + seq_len(M - 1)], dim = M - 1),
                    tau = array(back[M + seq_len(M)], dim = M),
                    theta = array(back[2 * M + seq_len(M)], dim = M))
      expect_equal(fit$unconstrain_pars(again), u, tolerance = 1e-12)
    }
  }
})

test_that("boundary values are accepted by unconstrain_pars", {
  fit <- new_fit("random_effects_mix", re_data(M = 3L, gap_min = 0.1))
  p <- re_params(3L)
  at_bounds <- fit$unconstrain_pars(modifyList(p, list(mu_gap = c(0.1, 1), tau = c(0.3, 0, 0.9))))
  expect_identical(at_bounds[c(2, 5)], c(-Inf, -Inf))
  expect_identical(fit$unconstrain_pars(modifyList(p, list(mu1 = NaN)))[1], NaN)
  near_one <- fit$unconstrain_pars(modifyList(p, list(theta = c(0.2, 0.3, 0.5 + 5e-9))))
  expect_equal(near_one[7:8], simplex_free(c(0.2, 0.3, 0.5 + 5e-9)), tolerance = 1e-12)
})

test_that("unconstrain_pars failures carry their messages and locations", {
  fit <- new_fit("random_effects_mix", re_data(M = 3L, gap_min = 0.1))
  p <- re_params(3L)
  not_simplex <- "stan::math::simplex_free: Simplex variable is not a valid simplex."
  cases <- list(
    list(change = list(tau = c(-0.5, 0.6, 0.9)), kind = "std::domain_error",
         message = located(paste("lb_free: Lower bounded variable[1] is -0.5,",
                                 "but must be greater than or equal to 0.000000"), 19, 2, 25)),
    list(change = list(tau = c(0.3, NaN, 0.9)), kind = "std::domain_error",
         message = located(paste("lb_free: Lower bounded variable[2] is nan,",
                                 "but must be greater than or equal to 0.000000"), 19, 2, 25)),
    list(change = list(mu_gap = c(0.5, 0.05)), kind = "std::domain_error",
         message = located(paste("lb_free: Lower bounded variable[2] is 0.05,",
                                 "but must be greater than or equal to 0.100000"), 18, 2, 36)),
    list(change = list(theta = c(0.2, 0.3, 0.5 + 2e-8)), kind = "std::domain_error",
         message = located(paste(not_simplex, "sum(Simplex variable) = 1.00000002,",
                                 "but should be 1"), 20, 2, 19)),
    list(change = list(theta = c(0.5, 0.5 + 1e-12, -1e-12)), kind = "std::domain_error",
         message = located(paste(not_simplex, "Simplex variable[3] = -1e-12,",
                                 "but should be greater than or equal to 0"), 20, 2, 19)),
    # The sum is tested before the elements.
    list(change = list(theta = c(0.3, 0.8, -0.05)), kind = "std::domain_error",
         message = located(paste(not_simplex, "sum(Simplex variable) = 1.05,",
                                 "but should be 1"), 20, 2, 19)),
    # Every dimension is validated before any value is read.
    list(change = list(theta = c(0.2, 0.8), tau = c(-0.5, 0.6, 0.9)),
         kind = "std::runtime_error",
         message = located(paste("mismatch in dimension declared and found in context;",
                                 "processing stage=parameter initialization;",
                                 "variable name=theta; position=0; dims declared=(3);",
                                 "dims found=(2)"), 20, 2, 19)),
    list(change = list(tau = NULL, theta = c(0.2, 0.8)), kind = "std::runtime_error",
         message = located(paste("variable does not exist;",
                                 "processing stage=parameter initialization;",
                                 "variable name=tau; base type=double"), 19, 2, 25)),
    list(change = list(mu_gap = 0.5), kind = "std::runtime_error",
         message = located(paste("mismatch in number dimensions declared and found in context;",
                                 "processing stage=parameter initialization;",
                                 "variable name=mu_gap; dims declared=(2); dims found=()"),
                           18, 2, 36))
  )
  for (case in cases) {
    expect_cpp_error(condition_of(fit$unconstrain_pars(modifyList(p, case$change))),
                     case$kind, case$message)
  }
  one <- new_fit("random_effects_mix", re_data(M = 1L))
  expect_cpp_error(
    condition_of(one$unconstrain_pars(modifyList(re_params(1L),
                                                 list(theta = array(1 + 2e-8, dim = 1))))),
    "std::domain_error",
    located(paste(not_simplex, "sum(Simplex variable) = 1.00000002, but should be 1"),
            20, 2, 19))
})

test_that("standalone_gqs maps given draws back to the same point", {
  data <- re_data(M = 3L)
  fit <- new_fit("random_effects_mix", data)
  u <- c(0.2, -0.4, 0.7, -1.1, 0.3, 0.8, 1.5, -0.6)
  out <- fit$constrain_pars(u)
  draws <- rbind(out[1:9], fit$constrain_pars(-u)[1:9])
  capture.output(generated <- sapply(fit$standalone_gqs(draws, 3L), identity))
  # log_tau and posterior_probs are deterministic; y_rep and sd_rep are drawn.
  expect_equal(generated[1, 1:18], out[13:30], tolerance = 1e-12)
  p <- re_constrain(-u, data)
  expect_equal(generated[2, 1:18], c(log(p$tau), re_posterior_probs(p, data)),
               tolerance = 1e-12)
})

test_that("standalone_gqs reports a draw outside the support with its location", {
  fit <- new_fit("random_effects_mix", re_data(M = 3L))
  draws <- matrix(c(0.2, 0.5, 1, -0.5, 0.6, 0.9, 0.2, 0.3, 0.5), nrow = 1)
  messages <- capture.output(invisible(fit$standalone_gqs(draws, 1L)), type = "message")
  expect_identical(messages, located(paste("lb_free: Lower bounded variable[1] is -0.5,",
                                           "but must be greater than or equal to 0.000000"),
                                     19, 2, 25))
})
