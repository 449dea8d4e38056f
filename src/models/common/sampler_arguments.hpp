#ifndef TANDREL_MODELS_COMMON_SAMPLER_ARGUMENTS_HPP
#define TANDREL_MODELS_COMMON_SAMPLER_ARGUMENTS_HPP

#include <Rcpp.h>
#include <rstan/rstaninc.hpp>
#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tandrel {

/**
 * An argument of "call_sampler" that rstan reads as a whole number, and the
 * values it accepts. rstan converts through R's coercion, which truncates
 * doubles, so the bounds apply to the truncated value; the smallest int is
 * R's NA. Arguments read as unsigned also take negative ints, which wrap
 * around as they always have (rstan's front end passes negative seeds so).
 */
struct whole_number_argument {
  const char* name;
  bool in_control;  // read from the list "control"
  double least;
  double most;
};

constexpr double int_least = -2147483647.0;
constexpr double int_most = 2147483647.0;
constexpr double unsigned_most = 4294967295.0;

inline whole_number_argument int_argument(const char* name, double least = int_least) {
  return {name, false, least, int_most};
}

inline whole_number_argument unsigned_argument(const char* name, bool in_control = false) {
  return {name, in_control, int_least, unsigned_most};
}

/**
 * The whole-number arguments rstan reads for a call of this method and
 * algorithm. thin and history_size divide or size buffers: 0 kills R.
 */
inline std::vector<whole_number_argument> whole_number_arguments(const rstan::stan_args& call) {
  std::vector<whole_number_argument> read{unsigned_argument("seed"),
                                          unsigned_argument("chain_id")};
  switch (call.get_method()) {
    case rstan::SAMPLING:
      read.insert(read.end(), {int_argument("iter"), int_argument("warmup"),
                               int_argument("thin", 1), int_argument("refresh"),
                               unsigned_argument("adapt_init_buffer", true),
                               unsigned_argument("adapt_term_buffer", true),
                               unsigned_argument("adapt_window", true)});
      if (call.get_ctrl_sampling_algorithm() == rstan::NUTS) {
        read.push_back({"max_treedepth", true, int_least, int_most});
      }
      break;
    case rstan::OPTIM:
      read.insert(read.end(), {int_argument("iter"), int_argument("refresh"),
                               int_argument("history_size", 1)});
      break;
    case rstan::VARIATIONAL:
      read.insert(read.end(), {int_argument("iter"), int_argument("grad_samples"),
                               int_argument("elbo_samples"), int_argument("eval_elbo"),
                               int_argument("output_samples"), int_argument("adapt_iter"),
                               int_argument("refresh")});
      break;
    case rstan::TEST_GRADIENT:
      break;
  }
  return read;
}

/**
 * The number an argument holds, NaN for NA, if it is one number of a kind
 * R's coercion turns into a number; anything else is left to rstan, whose
 * reader refuses it with an error.
 */
inline bool number_in(SEXP x, double& value) {
  if (Rf_xlength(x) != 1) {
    return false;
  }
  switch (TYPEOF(x)) {
    case LGLSXP:
    case INTSXP: {
      const int v = TYPEOF(x) == LGLSXP ? LOGICAL(x)[0] : INTEGER(x)[0];
      value = v == NA_INTEGER ? NA_REAL : v;
      return true;
    }
    case REALSXP:
      value = REAL(x)[0];
      return true;
    case RAWSXP:
      value = RAW(x)[0];
      return true;
    case CPLXSXP:
      value = std::isnan(COMPLEX(x)[0].i) ? NA_REAL : COMPLEX(x)[0].r;
      return true;
    default:
      return false;
  }
}

/** A number as R names its special values, others with up to 15 digits. */
inline std::string r_text(double value) {
  if (R_IsNA(value)) {
    return "NA";
  }
  if (std::isnan(value)) {
    return "NaN";
  }
  if (std::isinf(value)) {
    return value > 0 ? "Inf" : "-Inf";
  }
  std::ostringstream text;
  text.precision(15);
  text << value;
  return text.str();
}

[[noreturn]] inline void refuse(const std::string& name, double found,
                                const std::string& required) {
  throw std::invalid_argument("Invalid value for parameter " + name + " (found "
                              + r_text(found) + "; require " + required + ").");
}

/**
 * Refuses, before rstan parses them, the arguments of "call_sampler" on
 * which rstan's fit class would kill or hang R: a whole number that is NA or
 * beyond what rstan reads it into (see whole_number_argument), a thin or
 * history_size below 1, an init_r that is not finite, and the sampling
 * algorithm "Metropolis", which rstan accepts but has no sampler for.
 * Values rstan reads safely, and arguments the call's method does not read,
 * pass unchanged.
 */
inline void check_sampler_arguments(Rcpp::List args) {
  // rstan's own reading of the method and the algorithm, with defaults for
  // everything else, which parse safely.
  Rcpp::List kind;
  for (const char* name : {"method", "algorithm"}) {
    if (args.containsElementNamed(name)) {
      kind.push_back(args[name], name);
    }
  }
  const rstan::stan_args call(kind);
  if (call.get_method() == rstan::SAMPLING
      && call.get_ctrl_sampling_algorithm() == rstan::Metropolis) {
    throw std::invalid_argument(
        "Invalid value for parameter algorithm (found Metropolis; require HMC, Fixed_param, "
        "or NUTS).");
  }

  Rcpp::List control(args.containsElementNamed("control") ? SEXP(args["control"])
                                                            : R_NilValue);
  double value;
  for (const whole_number_argument& arg : whole_number_arguments(call)) {
    Rcpp::List& from = arg.in_control ? control : args;
    if (!from.containsElementNamed(arg.name) || !number_in(from[arg.name], value)) {
      continue;
    }
    if (std::isnan(value) || std::trunc(value) < arg.least || std::trunc(value) > arg.most) {
      refuse(arg.name, value,
             "an integer from " + r_text(arg.least) + " to " + r_text(arg.most));
    }
  }
  if (args.containsElementNamed("init_r") && number_in(args["init_r"], value)
      && !std::isfinite(value)) {
    refuse("init_r", value, "a finite number");
  }
}

}  // namespace tandrel

#endif
