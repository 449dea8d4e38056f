#ifndef TANDREL_MODELS_COMMON_OPTIMISATION_CHECKS_HPP
#define TANDREL_MODELS_COMMON_OPTIMISATION_CHECKS_HPP

#include <Rcpp.h>
#include <rstan/rstaninc.hpp>
#include <stan/callbacks/stream_logger.hpp>
#include <stan/callbacks/writer.hpp>
#include <stan/io/empty_var_context.hpp>
#include <stan/services/optimize/bfgs.hpp>
#include <stan/services/optimize/lbfgs.hpp>
#include <stan/services/util/create_rng.hpp>
#include <stan/services/util/initialize.hpp>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tandrel {

/**
 * Stan's log of a failed start from the last rejected attempt on: random
 * initial values are tried up to a hundred times, and one reason reads
 * better than a hundred (R also truncates long error messages).
 */
inline std::string from_last_attempt(const std::string& log) {
  const std::size_t last = log.rfind("Rejecting initial value:");
  return last == std::string::npos ? log : log.substr(last);
}

/** The initial values of a call: the user's list, or none. */
inline std::unique_ptr<stan::io::var_context> initial_values(const rstan::stan_args& args) {
  if (args.get_init() == "user") {
    return std::make_unique<rstan::io::rlist_ref_var_context>(args.get_init_list());
  }
  return std::make_unique<stan::io::empty_var_context>();
}

/**
 * rstan's fit class ends an optimisation that leaves no point behind by
 * reading the first value of its empty result, which kills R. This replays
 * the start of the optimisers exactly as Stan's services make it, with the
 * same seed, chain, initial values and radius and without printing anything:
 * the initialisation and, for BFGS and L-BFGS, which catch a failure to write
 * their starting point and return without a result, the write of that point
 * with the engine the optimiser would use. A start that fails throws with
 * what Stan would have printed; the caller then does not run the optimiser.
 */
template <typename Model>
inline void check_optimisation_start(const Model& model, const rstan::stan_args& args) {
  std::unique_ptr<stan::io::var_context> init = initial_values(args);
  std::stringstream log;
  stan::callbacks::stream_logger logger(log, log, log, log, log);
  stan::callbacks::writer init_writer;
  stan::rng_t rng
      = stan::services::util::create_rng(args.get_random_seed(), args.get_chain_id());

  std::vector<double> params_r;
  try {
    params_r = stan::services::util::initialize<false>(model, *init, rng,
                                                       args.get_init_radius(), false,
                                                       logger, init_writer);
  } catch (const std::exception& e) {
    throw std::runtime_error("The optimization cannot start from its initial values:\n"
                             + from_last_attempt(log.str()) + e.what());
  }
  if (args.get_ctrl_optim_algorithm() == rstan::Newton) {
    return;  // Newton's writes are not caught: their failures reach R as errors
  }
  std::vector<int> params_i;
  std::vector<double> values;
  std::stringstream msg;
  try {
    model.write_array(rng, params_r, params_i, values, true, true, &msg);
  } catch (const std::exception& e) {
    throw std::runtime_error("The optimization cannot write its starting point:\n"
                             + msg.str() + e.what());
  }
}

/**
 * BFGS and L-BFGS that do not save their iterations write only the point
 * they end at, and return without a result when that write fails; only
 * running them tells. This runs the optimiser silently through Stan's
 * service, with every argument rstan passes it: the run depends on nothing
 * else, so when it leaves a point, rstan's own run that follows ends at the
 * same one. When it leaves none, this throws with Stan's reason instead.
 */
template <typename Model>
inline void check_optimisation_result(Model& model, const rstan::stan_args& args) {
  const rstan::optim_algo_t algorithm = args.get_ctrl_optim_algorithm();
  if (algorithm == rstan::Newton || args.get_ctrl_optim_save_iterations()) {
    return;
  }
  std::unique_ptr<stan::io::var_context> init = initial_values(args);
  std::ostream quiet(nullptr);
  std::stringstream errors;
  stan::callbacks::stream_logger logger(quiet, quiet, quiet, errors, errors);
  rstan::R_CheckUserInterrupt_Functor interrupt;
  stan::callbacks::writer init_writer;
  rstan::value result;
  if (algorithm == rstan::LBFGS) {
    stan::services::optimize::lbfgs(
        model, *init, args.get_random_seed(), args.get_chain_id(), args.get_init_radius(),
        args.get_ctrl_optim_history_size(), args.get_ctrl_optim_init_alpha(),
        args.get_ctrl_optim_tol_obj(), args.get_ctrl_optim_tol_rel_obj(),
        args.get_ctrl_optim_tol_grad(), args.get_ctrl_optim_tol_rel_grad(),
        args.get_ctrl_optim_tol_param(), args.get_iter(), false, args.get_refresh(), interrupt,
        logger, init_writer, result);
  } else {
    stan::services::optimize::bfgs(
        model, *init, args.get_random_seed(), args.get_chain_id(), args.get_init_radius(),
        args.get_ctrl_optim_init_alpha(), args.get_ctrl_optim_tol_obj(),
        args.get_ctrl_optim_tol_rel_obj(), args.get_ctrl_optim_tol_grad(),
        args.get_ctrl_optim_tol_rel_grad(), args.get_ctrl_optim_tol_param(), args.get_iter(),
        false, args.get_refresh(), interrupt, logger, init_writer, result);
  }
  if (result.x().empty()) {
    std::string reason = errors.str();
    reason.erase(reason.find_last_not_of('\n') + 1);  // the logger ends each line
    throw std::runtime_error("The optimization cannot write its final point:\n" + reason);
  }
}

}  // namespace tandrel

#endif
