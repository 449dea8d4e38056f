# rstan's own R functions over the module class, through a `stanmodel` object
# built as rstan's package tooling builds one.

skip_if_not_installed("rstan")

# Of the model's C++ text rstan reads only the data members, between lines
# that are exactly "private:" and "public:", to collect the data by name.
re_cppcode <- paste(c(
  "class model_random_effects_mix final : public model_base_crtp<model_random_effects_mix> {",
  "private:",
  "  int K;",
  "  Eigen::Matrix<double,-1,1> y_data__;",
  "  Eigen::Matrix<double,-1,1> v_data__;",
  "  int M;",
  "  int use_gap_prior;",
  "  int use_inv_gamma_tau;",
  "  double mu_sd;",
  "  double tau_sd;",
  "  double tau_alpha;",
  "  double tau_beta;",
  "  double gap_meanlog;",
  "  double gap_sdlog;",
  "  double gap_min;",
  "  int num_gaps;",
  "  Eigen::Map<Eigen::Matrix<double,-1,1>> y{nullptr, 0};",
  "  Eigen::Map<Eigen::Matrix<double,-1,1>> v{nullptr, 0};",
  "public:",
  "};"), collapse = "\n")

re_stanmodel <- function() {
  methods::new("stanmodel", model_name = "random_effects_mix", model_code = "",
               model_cpp = list(model_cppname = "model_random_effects_mix",
                                model_cppcode = re_cppcode),
               mk_cppmodule = function(x) fit_class("random_effects_mix"))
}

# rstan's front end turns integral doubles into ints; the raw class does not.
front_end_data <- function() {
  data <- two_component_data()
  data$K <- as.double(data$K)
  data
}

test_that("rstan::sampling runs both chains, shapes the draws and prints the fit", {
  # Chains this short may draw rstan's warnings on effective sample sizes;
  # divergent transitions would point at the model.
  warnings <- character(0)
  fit <- withCallingHandlers(
    rstan::sampling(re_stanmodel(), data = front_end_data(), chains = 2, iter = 600,
                    seed = 1, refresh = 0),
    warning = function(w) {
      warnings <<- c(warnings, conditionMessage(w))
      invokeRestart("muffleWarning")
    })
  expect_false(any(grepl("divergent", warnings)), label = paste(warnings, collapse = "\n"))
  expect_s4_class(fit, "stanfit")
  expect_identical(fit@mode, 0L)
  expect_identical(dim(rstan::extract(fit, "posterior_probs")[[1]]), c(600L, 40L, 2L))
  mu <- rstan::summary(fit, pars = "mu")$summary[, "mean"]
  expect_named(mu, c("mu[1]", "mu[2]"))
  expect_lt(mu_error(mu), 0.25)
  expect_output(print(fit, pars = c("mu", "theta")),
                "Inference for Stan model: random_effects_mix.*mu\\[2\\].*theta\\[1\\]")

  expect_output(
    gq <- rstan::gqs(re_stanmodel(), data = front_end_data(), seed = 2,
                     draws = as.matrix(fit, pars = c("mu1", "mu_gap", "tau", "theta"))),
    "Generated Quantities")
  expect_s4_class(gq, "stanfit")
  expect_identical(dim(rstan::extract(gq, "y_rep")[[1]]), c(600L, 40L))
})

test_that("rstan::optimizing finds the mode under the model's names", {
  res <- rstan::optimizing(re_stanmodel(), data = front_end_data(), seed = 1, init = re_init)
  expect_identical(res$return_code, 0L)
  expect_identical(names(res$par)[1:8], c("mu1", "mu_gap[1]", "tau[1]", "tau[2]",
                                          "theta[1]", "theta[2]", "mu[1]", "mu[2]"))
  expect_lt(mu_error(res$par[c("mu[1]", "mu[2]")]), 0.25)
})

test_that("rstan::vb approximates the posterior and the fit prints", {
  fit <- rstan::vb(re_stanmodel(), data = front_end_data(), seed = 1, init = re_init,
                   output_samples = 200, refresh = 0)
  expect_s4_class(fit, "stanfit")
  mu <- colMeans(as.matrix(fit, pars = "mu"))
  expect_lt(mu_error(mu), 0.25)
  expect_message(
    expect_output(print(fit, pars = "mu"), "Approximate samples were drawn using VB\\(meanfield\\)"),
    "We recommend genuine 'sampling'")
})
