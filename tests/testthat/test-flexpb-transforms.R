# Constraining and unconstraining: grouped weights flat with the group index fastest.

# The constrained values write_array gives for the parameters and the
# transformed parameters, computed in R.
flex_constrained_values <- function(d, u) {
  p <- flex_constrain(d, u)
  c(p$mu1, p$mu_gap, p$tau, as.vector(do.call(rbind, p$omega_raw)), p$theta,
    as.vector(do.call(rbind, p$omega)), p$mu)
}

test_that("constrain_pars gives the parameters and the per-group weights in flat order", {
  for (name in c("B_free_fixed", "C_three_groups", "M1", "M3_gap_prior")) {
    d <- flex_configs[[name]]
    fit <- flex_fit(d)
    u <- flex_point(d)
    want <- flex_constrained_values(d, u)
    got <- fit$constrain_pars(u)
    expect_equal(got[seq_along(want)], want, tolerance = 1e-13, label = name)
  }
})

test_that("a fixed group's weights are exactly 1 and an estimated group's end at 1", {
  d <- flex_configs$C_three_groups
  fit <- flex_fit(d)
  r <- fit$constrain_pars(flex_point(d))
  omega <- matrix(r[grep("^omega\\.", fit$constrained_param_names(TRUE, FALSE))], d$G)
  expect_identical(omega[1, ], c(1, 1))
  expect_equal(omega[2:3, 2], c(1, 1), tolerance = 1e-15)
  expect_true(all(omega[2:3, 1] < 1))
})

test_that("unconstrain_pars and constrain_pars are inverse, with omega_raw a groups-by-intervals matrix", {
  for (name in c("B_free_fixed", "C_three_groups", "M1", "M3_gap_prior")) {
    d <- flex_configs[[name]]
    fit <- flex_fit(d)
    u <- flex_point(d)
    p <- flex_constrain(d, u)
    pars <- flex_pars(d, p$mu1, p$mu_gap, p$tau, do.call(rbind, p$omega_raw), p$theta)
    expect_equal(fit$unconstrain_pars(pars), u, tolerance = 1e-12, label = name)
  }
})

test_that("initial values that do not fit fail under the parameter's declaration", {
  d <- flex_data()
  fit <- flex_fit(d)
  good <- flex_pars(d, 0.1, 0.5, c(0.3, 0.4), rbind(c(0.2, 0.3, 0.5), c(0.1, 0.1, 0.8)), c(0.6, 0.4))
  at27 <- " (in 'string', line 27, column 2 to column 39)"
  cases <- list(
    # A fixed group's simplex is checked like any other.
    list(list(omega_raw = rbind(c(0.2, 0.3, 0.5), c(0.1, 0.1, 0.9))), "std::domain_error",
         paste0("Exception: stan::math::simplex_free: Simplex variable is not a valid simplex. ",
                "sum(Simplex variable) = 1.1, but should be 1", at27)),
    list(list(omega_raw = rbind(c(0.2, 0.3, 0.5), c(0.1, -0.1, 1))), "std::domain_error",
         paste0("Exception: stan::math::simplex_free: Simplex variable is not a valid simplex. ",
                "Simplex variable[2] = -0.1, but should be greater than or equal to 0", at27)),
    list(list(omega_raw = array(c(0.2, 0.3, 0.5), 3)), "std::runtime_error",
         paste0("Exception: mismatch in number dimensions declared and found in context; processing stage=",
                "parameter initialization; variable name=omega_raw; dims declared=(2,3); dims found=(3)", at27)),
    list(list(omega_raw = matrix(0.5, 2, 2)), "std::runtime_error",
         paste0("Exception: mismatch in dimension declared and found in context; processing stage=",
                "parameter initialization; variable name=omega_raw; position=1; dims declared=(2,3); dims found=(2,2)",
                at27)),
    list(list(theta = NULL), "std::runtime_error",
         paste0("Exception: variable does not exist; processing stage=parameter initialization; variable name=theta; ",
                "base type=double (in 'string', line 28, column 2 to column 19)")),
    list(list(tau = array(c(0.3, -1), 2)), "std::domain_error",
         paste0("Exception: lb_free: Lower bounded variable[2] is -1, but must be greater than or equal to 0.000000",
                " (in 'string', line 26, column 2 to column 25)"))
  )
  for (case in cases) {
    e <- condition_of(fit$unconstrain_pars(modifyList(good, case[[1]])))
    expect_identical(conditionMessage(e), case[[3]], label = case[[3]])
    expect_s3_class(e, case[[2]])
  }
})

test_that("standalone_gqs maps given draws back and recomputes the generated quantities", {
  d <- flex_configs$D_free_fixed
  fit <- flex_fit(d)
  u <- rbind(flex_point(d), rev(flex_point(d)))
  draws <- t(apply(u, 1, function(x) fit$constrain_pars(x)[seq_len(3L * d$M + d$G * (d$n_step + 1L))]))
  utils::capture.output(gq <- fit$standalone_gqs(draws, 5L))
  names(gq) <- setdiff(fit$constrained_param_names(TRUE, TRUE), fit$constrained_param_names(TRUE, FALSE))
  for (i in 1:2) {
    full <- setNames(fit$constrain_pars(u[i, ]), fit$constrained_param_names(TRUE, TRUE))
    fixed <- grep("^(log_tau|posterior_probs|avg_omega|theta_preselection)", names(gq), value = TRUE)
    expect_equal(vapply(gq[fixed], `[`, 0, i), full[fixed], tolerance = 1e-12)
  }
})
