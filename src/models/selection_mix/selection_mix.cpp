// The selection mixture model's unit: its model class and its module.
#include <Rcpp.h>
#include <rstan/rstaninc.hpp>
#include <models/selection_mix/model_selection_mix.hpp>
#include <models/common/fit_module.hpp>

RCPP_MODULE(stan_fit4selection_mix_mod) {
  tandrel::define_fit_class<model_selection_mix_namespace::model_selection_mix>(
      "rstantools_model_selection_mix");
}
