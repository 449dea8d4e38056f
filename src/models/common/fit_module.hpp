#ifndef TANDREL_MODELS_COMMON_FIT_MODULE_HPP
#define TANDREL_MODELS_COMMON_FIT_MODULE_HPP

#include <Rcpp.h>
#include <rstan/rstaninc.hpp>
#include <boost/random/additive_combine.hpp>
#include <models/common/optimisation_checks.hpp>
#include <models/common/sampler_arguments.hpp>
#include <string>

namespace tandrel {

/**
 * rstan's fit class over a model, with the one random engine of the library.
 * It adds one thing: "call_sampler" refuses the arguments on which rstan
 * would kill or hang R (see check_sampler_arguments), and checks that an
 * optimisation can start and leaves a point to return before rstan runs it
 * (see check_optimisation_start and check_optimisation_result). The checks
 * use a model of their own, read from the same data when the fit object is
 * built, as rstan's fit class keeps its model to itself.
 */
template <typename Model>
class fit_t : public rstan::stan_fit<Model, boost::ecuyer1988> {
 public:
  using stan_fit = rstan::stan_fit<Model, boost::ecuyer1988>;

  fit_t(SEXP data, SEXP seed, SEXP cxxf)
      : stan_fit(data, seed, cxxf), check_model_(read_model(data, seed)) {}

  SEXP call_sampler(SEXP args) {
    Rcpp::Shield<SEXP> checked(checked_args(args));
    return stan_fit::call_sampler(checked);
  }

 private:
  Model check_model_;

  static Model read_model(SEXP data, SEXP seed) {
    rstan::io::rlist_ref_var_context context(data);
    return Model(context, Rcpp::as<boost::uint32_t>(seed), &rstan::io::rcout);
  }

  /**
   * The arguments for rstan, once they are known to be safe to run. Without
   * a seed rstan takes the clock's, so the one the checks used is passed on.
   */
  SEXP checked_args(SEXP args) {
    Rcpp::List list(args);
    check_sampler_arguments(list);
    const rstan::stan_args parsed(list);
    if (parsed.get_method() != rstan::OPTIM) {
      return args;
    }
    check_optimisation_start(check_model_, parsed);
    check_optimisation_result(check_model_, parsed);
    if (list.containsElementNamed("seed")) {
      return args;
    }
    Rcpp::List seeded = Rcpp::clone(list);
    seeded["seed"] = std::to_string(parsed.get_random_seed());
    return seeded;
  }
};

/** A member of rstan's fit class as one of fit_t, which Rcpp's class_ needs. */
template <typename Model, typename R, typename... A>
constexpr auto as_fit_member(R (rstan::stan_fit<Model, boost::ecuyer1988>::*f)(A...))
    -> R (fit_t<Model>::*)(A...) {
  return f;
}

template <typename Model, typename R, typename... A>
constexpr auto as_fit_member(R (rstan::stan_fit<Model, boost::ecuyer1988>::*f)(A...) const)
    -> R (fit_t<Model>::*)(A...) const {
  return f;
}

/**
 * Adds the class of fit objects of one model to the current module scope:
 * a constructor of (data list, seed, R function) and the 16 methods of the
 * fit class, in this order.
 */
template <typename Model>
inline void define_fit_class(const char* r_class) {
  using fit = fit_t<Model>;
  using stan_fit = typename fit::stan_fit;
  auto member = [](auto f) { return as_fit_member<Model>(f); };
  Rcpp::class_<fit>(r_class)
      .template constructor<SEXP, SEXP, SEXP>()
      .method("call_sampler", &fit::call_sampler)
      .method("param_names", member(&stan_fit::param_names))
      .method("param_names_oi", member(&stan_fit::param_names_oi))
      .method("param_fnames_oi", member(&stan_fit::param_fnames_oi))
      .method("param_dims", member(&stan_fit::param_dims))
      .method("param_dims_oi", member(&stan_fit::param_dims_oi))
      .method("update_param_oi", member(&stan_fit::update_param_oi))
      .method("param_oi_tidx", member(&stan_fit::param_oi_tidx))
      .method("grad_log_prob", member(&stan_fit::grad_log_prob))
      .method("log_prob", member(&stan_fit::log_prob))
      .method("unconstrain_pars", member(&stan_fit::unconstrain_pars))
      .method("constrain_pars", member(&stan_fit::constrain_pars))
      .method("num_pars_unconstrained", member(&stan_fit::num_pars_unconstrained))
      .method("unconstrained_param_names", member(&stan_fit::unconstrained_param_names))
      .method("constrained_param_names", member(&stan_fit::constrained_param_names))
      .method("standalone_gqs", member(&stan_fit::standalone_gqs));
}

}  // namespace tandrel

#endif
