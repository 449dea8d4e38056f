// The flexible selection model's unit: its model class and its module.
#include <Rcpp.h>
#include <rstan/rstaninc.hpp>
#include <models/selection_flexpb/model_selection_flexpb.hpp>
#include <models/common/fit_module.hpp>

RCPP_MODULE(stan_fit4selection_flexpb_mod) {
  tandrel::define_fit_class<model_selection_flexpb_namespace::model_selection_flexpb>(
      "rstantools_model_selection_flexpb");
}
