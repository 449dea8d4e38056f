// The random-effects mixture model's unit: its model class and its module.
#include <Rcpp.h>
#include <rstan/rstaninc.hpp>
#include <models/random_effects_mix/model_random_effects_mix.hpp>
#include <models/common/fit_module.hpp>

RCPP_MODULE(stan_fit4random_effects_mix_mod) {
  tandrel::define_fit_class<model_random_effects_mix_namespace::model_random_effects_mix>(
      "rstantools_model_random_effects_mix");
}
