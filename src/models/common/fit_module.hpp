#ifndef TANDREL_MODELS_COMMON_FIT_MODULE_HPP
#define TANDREL_MODELS_COMMON_FIT_MODULE_HPP

#include <Rcpp.h>
#include <rstan/rstaninc.hpp>
#include <boost/random/additive_combine.hpp>

namespace tandrel {

/** rstan's fit class over a model, with the one random engine of the library. */
template <typename Model>
using fit_t = rstan::stan_fit<Model, boost::ecuyer1988>;

/**
 * Adds the class of fit objects of one model to the current module scope:
 * a constructor of (data list, seed, R function) and the 16 methods of the
 * fit class, in this order.
 */
template <typename Model>
inline void define_fit_class(const char* r_class) {
  using fit = fit_t<Model>;
  Rcpp::class_<fit>(r_class)
      .template constructor<SEXP, SEXP, SEXP>()
      .method("call_sampler", &fit::call_sampler)
      .method("param_names", &fit::param_names)
      .method("param_names_oi", &fit::param_names_oi)
      .method("param_fnames_oi", &fit::param_fnames_oi)
      .method("param_dims", &fit::param_dims)
      .method("param_dims_oi", &fit::param_dims_oi)
      .method("update_param_oi", &fit::update_param_oi)
      .method("param_oi_tidx", &fit::param_oi_tidx)
      .method("grad_log_prob", &fit::grad_log_prob)
      .method("log_prob", &fit::log_prob)
      .method("unconstrain_pars", &fit::unconstrain_pars)
      .method("constrain_pars", &fit::constrain_pars)
      .method("num_pars_unconstrained", &fit::num_pars_unconstrained)
      .method("unconstrained_param_names", &fit::unconstrained_param_names)
      .method("constrained_param_names", &fit::constrained_param_names)
      .method("standalone_gqs", &fit::standalone_gqs);
}

}  // namespace tandrel

#endif
