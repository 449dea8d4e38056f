// Shared setup of the random-effects mixture model tests: data, model objects,
// unconstrained points and the outputs the model must produce for them.
#ifndef TANDREL_TESTS_CPP_RANDOM_EFFECTS_MIX_FIXTURE_HPP
#define TANDREL_TESTS_CPP_RANDOM_EFFECTS_MIX_FIXTURE_HPP

#include <models/random_effects_mix/model_random_effects_mix.hpp>
#include <stan/io/array_var_context.hpp>
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace re_test {

using model_t = model_random_effects_mix_namespace::model_random_effects_mix;
using engine_t = boost::ecuyer1988;

/** A valid data list of the model; the tests change single items. */
struct re_data {
  int K = 4;
  int M = 3;
  std::vector<double> y{0.1, 0.5, -0.2, 1.2};
  std::vector<double> v{0.04, 0.09, 0.05, 0.1};
  int use_gap_prior = 1;
  int use_inv_gamma_tau = 0;
  double mu_sd = 1, tau_sd = 0.5, tau_alpha = 2, tau_beta = 1;
  double gap_meanlog = 0, gap_sdlog = 1, gap_min = 0.1;

  /** Data with K studies (y and v cut or repeated) and M components. */
  static re_data with_sizes(int K, int M) {
    re_data d;
    const std::vector<double> y0 = d.y, v0 = d.v;
    d.K = K;
    d.M = M;
    d.y.assign(K, 0.0);
    d.v.assign(K, 0.0);
    for (int k = 0; k < K; ++k) {
      d.y[k] = y0[k % y0.size()] + 0.3 * (k / y0.size());
      d.v[k] = v0[k % v0.size()];
    }
    return d;
  }

  stan::io::array_var_context context() const {
    const size_t k = static_cast<size_t>(K);
    std::vector<double> reals = y;
    reals.insert(reals.end(), v.begin(), v.end());
    reals.insert(reals.end(),
                 {mu_sd, tau_sd, tau_alpha, tau_beta, gap_meanlog, gap_sdlog, gap_min});
    return stan::io::array_var_context(
        {"y", "v", "mu_sd", "tau_sd", "tau_alpha", "tau_beta", "gap_meanlog",
         "gap_sdlog", "gap_min"},
        reals, {{k}, {k}, {}, {}, {}, {}, {}, {}, {}},
        {"K", "M", "use_gap_prior", "use_inv_gamma_tau"},
        {K, M, use_gap_prior, use_inv_gamma_tau}, {{}, {}, {}, {}});
  }

  // The model keeps views into its own data storage, so it is never copied.
  std::unique_ptr<model_t> model() const {
    stan::io::array_var_context ctx = context();
    return std::make_unique<model_t>(ctx, 0u, nullptr);
  }

  /** Output length for the two flags. */
  size_t output_length(bool tp, bool gq) const {
    return 3 * M + (tp ? M : 0) + (gq ? M + K * M + 2 * K : 0);
  }
};

/** A test-name fragment for data built by with_sizes and the two switches. */
inline std::string case_name(const re_data& d) {
  return "K" + std::to_string(d.K) + "M" + std::to_string(d.M)
         + (d.use_gap_prior ? "gaps" : "means") + (d.use_inv_gamma_tau ? "InvGamma" : "");
}

inline std::ostream& operator<<(std::ostream& os, const re_data& d) {
  return os << case_name(d);
}

/** A point of moderate unconstrained values: mu1, mu_gap, tau, theta free values. */
inline std::vector<double> unconstrained_point(int M) {
  std::vector<double> u(3 * M - 1);
  for (size_t i = 0; i < u.size(); ++i) {
    u[i] = 0.8 * std::sin(1.7 * i + 0.4) - 0.3;
  }
  return u;
}

inline Eigen::VectorXd to_eigen(const std::vector<double>& x) {
  return Eigen::Map<const Eigen::VectorXd>(x.data(), x.size());
}

inline std::vector<double> to_std(const Eigen::VectorXd& x) {
  return std::vector<double>(x.data(), x.data() + x.size());
}

/** The constrained parameters and mu of a point, from the transforms' definitions. */
struct constrained_point {
  double mu1;
  std::vector<double> mu_gap, tau, theta, mu;
  double log_jacobian;  // of the lower-bound and simplex transforms

  constrained_point(const re_data& d, const std::vector<double>& u) {
    const int M = d.M;
    mu1 = u[0];
    log_jacobian = 0;
    for (int i = 1; i < M; ++i) {
      mu_gap.push_back(std::exp(u[i]) + d.gap_min);
      log_jacobian += u[i];
    }
    for (int i = M; i < 2 * M; ++i) {
      tau.push_back(std::exp(u[i]));
      log_jacobian += u[i];
    }
    Eigen::VectorXd free = to_eigen(std::vector<double>(u.begin() + 2 * M, u.end()));
    double simplex_jacobian = 0;
    theta = to_std(stan::math::simplex_constrain(free, simplex_jacobian));
    log_jacobian += simplex_jacobian;
    mu.push_back(mu1);
    for (int m = 1; m < M; ++m) {
      mu.push_back(mu[m - 1] + mu_gap[m - 1]);
    }
  }

  std::vector<double> flat() const {
    std::vector<double> out{mu1};
    for (const auto* block : {&mu_gap, &tau, &theta}) {
      out.insert(out.end(), block->begin(), block->end());
    }
    return out;
  }
};

/**
 * The output write_array must give for `u` and the two flags: the parameters,
 * mu, log_tau, the membership probabilities (column by column) and the
 * replicate, whose draws are replayed on `rng` in the model's order.
 */
inline std::vector<double> expected_output(const re_data& d, const std::vector<double>& u,
                                           bool tp, bool gq, engine_t& rng) {
  const constrained_point p(d, u);
  const int K = d.K, M = d.M;
  std::vector<double> out = p.flat();
  if (tp) {
    out.insert(out.end(), p.mu.begin(), p.mu.end());
  }
  if (!gq) {
    return out;
  }
  for (double t : p.tau) {
    out.push_back(std::log(t));
  }
  Eigen::MatrixXd probs(K, M);
  for (int k = 0; k < K; ++k) {
    Eigen::VectorXd w(M);
    for (int m = 0; m < M; ++m) {
      const double sigma = std::sqrt(d.v[k] + p.tau[m] * p.tau[m]);
      const double z = (d.y[k] - p.mu[m]) / sigma;
      w[m] = std::log(p.theta[m]) - 0.5 * z * z - 0.5 * std::log(2 * M_PI)
             - std::log(sigma);
    }
    const double w_max = w.maxCoeff();
    const double total = w_max + std::log((w.array() - w_max).exp().sum());
    probs.row(k) = (w.array() - total).exp().transpose();
  }
  out.insert(out.end(), probs.data(), probs.data() + probs.size());
  std::vector<double> y_rep, sd_rep;
  for (int k = 0; k < K; ++k) {
    const int c = stan::math::categorical_rng(to_eigen(p.theta), rng) - 1;
    const Eigen::VectorXd p_study = probs.col(c) / probs.col(c).sum();
    const int s = stan::math::categorical_rng(p_study, rng) - 1;
    sd_rep.push_back(std::sqrt(d.v[s]));
    y_rep.push_back(stan::math::normal_rng(
        p.mu[c], std::sqrt(d.v[s] + p.tau[c] * p.tau[c]), rng));
  }
  out.insert(out.end(), y_rep.begin(), y_rep.end());
  out.insert(out.end(), sd_rep.begin(), sd_rep.end());
  return out;
}

/** Element-wise agreement within a relative tolerance; NaN matches only NaN. */
inline ::testing::AssertionResult outputs_near(const std::vector<double>& actual,
                                               const std::vector<double>& expected,
                                               double tol = 1e-12) {
  if (actual.size() != expected.size()) {
    return ::testing::AssertionFailure()
           << "length " << actual.size() << ", expected " << expected.size();
  }
  for (size_t i = 0; i < actual.size(); ++i) {
    const double a = actual[i], e = expected[i];
    const bool ok = std::isnan(e) ? std::isnan(a)
                                  : std::abs(a - e) <= tol * std::max(1.0, std::abs(e));
    if (!ok) {
      return ::testing::AssertionFailure()
             << "slot " << i << " is " << a << ", expected " << e;
    }
  }
  return ::testing::AssertionSuccess();
}

/** Same length and the same bits in every slot (so NaN matches NaN). */
inline ::testing::AssertionResult same_bits(const std::vector<double>& a,
                                            const std::vector<double>& b) {
  if (a.size() != b.size()) {
    return ::testing::AssertionFailure() << "lengths " << a.size() << " and " << b.size();
  }
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::memcmp(&a[i], &b[i], sizeof(double)) != 0) {
      return ::testing::AssertionFailure()
             << "slot " << i << ": " << a[i] << " and " << b[i];
    }
  }
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult has_text(const std::string& message,
                                           const std::string& text) {
  if (message.find(text) != std::string::npos) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "'" << message << "' lacks '" << text << "'";
}

inline bool all_nan(const std::vector<double>& x) {
  for (double e : x) {
    if (!std::isnan(e)) {
      return false;
    }
  }
  return true;
}

/** The four ways to reach write_array: the model's own overloads and the
 *  virtual operations of the model interface, each on Eigen and std vectors. */
enum class call_form { eigen, std_vector, virtual_eigen, virtual_std_vector };
constexpr call_form all_call_forms[] = {call_form::eigen, call_form::std_vector,
                                        call_form::virtual_eigen,
                                        call_form::virtual_std_vector};

inline const char* name_of(call_form form) {
  switch (form) {
    case call_form::eigen: return "Eigen";
    case call_form::std_vector: return "std::vector";
    case call_form::virtual_eigen: return "virtual Eigen";
    default: return "virtual std::vector";
  }
}

/** Calls write_array in one form; `out` receives the output even when it throws. */
inline void write_array_via(call_form form, const model_t& model, engine_t& rng,
                            const std::vector<double>& u, bool tp, bool gq,
                            std::vector<double>& out) {
  const stan::model::model_base& base = model;
  std::vector<double> u_std = u;
  std::vector<int> ints;
  Eigen::VectorXd u_eigen = to_eigen(u), out_eigen = to_eigen(out);
  std::exception_ptr error;
  try {
    switch (form) {
      case call_form::eigen:
        model.write_array(rng, u_eigen, out_eigen, tp, gq);
        break;
      case call_form::std_vector:
        model.write_array(rng, u_std, ints, out, tp, gq);
        break;
      case call_form::virtual_eigen:
        base.write_array(rng, u_eigen, out_eigen, tp, gq);
        break;
      case call_form::virtual_std_vector:
        base.write_array(rng, u_std, ints, out, tp, gq);
        break;
    }
  } catch (...) {
    error = std::current_exception();
  }
  if (form == call_form::eigen || form == call_form::virtual_eigen) {
    out = to_std(out_eigen);
  }
  if (error) {
    std::rethrow_exception(error);
  }
}

inline std::vector<double> write_array_via(call_form form, const model_t& model,
                                           engine_t& rng, const std::vector<double>& u,
                                           bool tp, bool gq) {
  std::vector<double> out;
  write_array_via(form, model, rng, u, tp, gq, out);
  return out;
}

}  // namespace re_test

#endif
