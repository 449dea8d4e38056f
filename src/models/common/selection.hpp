#ifndef TANDREL_MODELS_COMMON_SELECTION_HPP
#define TANDREL_MODELS_COMMON_SELECTION_HPP

#include <stan/model/model_header.hpp>
#include <models/common/counts.hpp>
#include <models/common/mixture.hpp>
#include <cmath>
#include <limits>
#include <vector>

// The step-function selection layer of the selection models: intervals of the
// z value cut at crit_v, one weight per interval, interval 1 the least
// significant.
namespace tandrel {

namespace internal {

constexpr double negative_infinity = -std::numeric_limits<double>::infinity();

// A piece of the line whose probability is 0 in floating point must not leave
// a node on the autodiff tape: the library's partials are infinite there, and
// the reverse sweep multiplies them by the piece's zero adjoint into NaN even
// though the piece has dropped out of the sum. Such a piece becomes a constant
// minus infinity, which is also its value. Within five standard deviations of
// the mean neither tail is small enough to vanish, so only pieces farther out
// are evaluated twice.
inline bool beyond_five_sd(double x, double mu, double s) {
  return !(std::fabs(x - mu) <= 5 * s);
}

/** log P(estimate <= x) under N(mu, s). */
template <typename T>
inline T log_below(double x, const T& mu, const T& s) {
  if constexpr (stan::is_var<T>::value) {
    const double mu_val = stan::math::value_of(mu);
    const double s_val = stan::math::value_of(s);
    if (beyond_five_sd(x, mu_val, s_val)
        && stan::math::normal_lcdf(x, mu_val, s_val) == negative_infinity) {
      return T(negative_infinity);
    }
  }
  return stan::math::normal_lcdf(x, mu, s);
}

/** log P(estimate > x) under N(mu, s). */
template <typename T>
inline T log_above(double x, const T& mu, const T& s) {
  if constexpr (stan::is_var<T>::value) {
    const double mu_val = stan::math::value_of(mu);
    const double s_val = stan::math::value_of(s);
    if (beyond_five_sd(x, mu_val, s_val)
        && stan::math::normal_lccdf(x, mu_val, s_val) == negative_infinity) {
      return T(negative_infinity);
    }
  }
  return stan::math::normal_lccdf(x, mu, s);
}

/**
 * log(exp(upper) - exp(lower)): the piece between two boundaries. Equal
 * arguments give an empty piece; unordered ones stay NaN.
 */
template <typename T>
inline T log_between(const T& upper, const T& lower) {
  const double a = stan::math::value_of(upper);
  if (a == stan::math::value_of(lower) && a < std::numeric_limits<double>::infinity()) {
    return T(negative_infinity);
  }
  return stan::math::log_diff_exp(upper, lower);
}

}  // namespace internal

/** The selection data: one- or two-sided intervals cut at crit_v. */
struct selection_steps {
  int one_sided;
  int n_step;
  const std::vector<double>& crit_v;

  double crit(int j) const {
    return stan::model::rvalue(crit_v, "crit_v", stan::model::index_uni(j));
  }

  /**
   * log of the probability that a study of sampling variance v_k is
   * published when its estimate is N(mu, s): the interval probabilities of
   * the estimate, each weighted by its interval's selection weight omega[j],
   * given here as log_omega. In the two-sided cases an interval above the
   * first is two tails that share its weight. The order of the library calls
   * decides which of them reports an invalid cut point.
   */
  template <typename T, typename LogOmega>
  T log_publication_probability(double v_k, const T& mu, const T& s,
                                const LogOmega& log_omega) const {
    using internal::log_above;
    using internal::log_below;
    using internal::log_between;
    const double sd_k = std::sqrt(v_k);
    auto w = [&](int j) {
      return stan::model::rvalue(log_omega, "omega", stan::model::index_uni(j));
    };
    auto cut = [&](int j) { return crit(j) * sd_k; };
    auto neg_cut = [&](int j) { return (-crit(j)) * sd_k; };
    if (one_sided == 1 && n_step == 1) {
      const T b = log_above(cut(1), mu, s) + w(2);
      const T a = log_below(cut(1), mu, s) + w(1);
      return stan::math::log_sum_exp(a, b);
    }
    Eigen::Matrix<T, 1, Eigen::Dynamic, Eigen::RowMajor, 1, 5> terms(
        one_sided == 0 && n_step == 2 ? 5 : 3);
    if (one_sided == 1) {
      const T below_1 = log_below(cut(1), mu, s);
      terms(0) = below_1 + w(1);
      terms(1) = log_between(log_below(cut(2), mu, s), below_1) + w(2);
      terms(2) = log_above(cut(2), mu, s) + w(3);
    } else if (n_step == 1) {
      const T below_minus_1 = log_below(neg_cut(1), mu, s);
      terms(0) = below_minus_1 + w(2);
      terms(1) = log_between(log_below(cut(1), mu, s), below_minus_1) + w(1);
      terms(2) = log_above(cut(1), mu, s) + w(2);
    } else {
      const T below_minus_1 = log_below(neg_cut(1), mu, s);
      const T below_1 = log_below(cut(1), mu, s);
      terms(0) = log_between(below_1, below_minus_1) + w(1);
      terms(1) = log_between(log_below(cut(2), mu, s), below_1) + w(2);
      const T above_minus_1 = log_above(neg_cut(1), mu, s);
      terms(2) = log_between(log_above(neg_cut(2), mu, s), above_minus_1) + w(2);
      terms(3) = log_above(cut(2), mu, s) + w(3);
      terms(4) = log_below(neg_cut(2), mu, s) + w(3);
    }
    return stan::math::log_sum_exp(terms);
  }

  /** 1 plus the number of cut points strictly below z (|z| when two-sided). */
  int interval_of(double z, int& statement_index, int entry) const {
    if (one_sided == 0) {
      z = std::fabs(z);
    }
    int interval = 1;
    for (int j = 1; j <= n_step; ++j) {
      statement_index = entry;
      if (z > crit(j)) {
        interval += 1;
      }
    }
    return interval;
  }
};

/** The entries of the three statements of each study and component. */
struct study_entries {
  int density, weight, publication;
};

/**
 * Adds to lps[m], for every component m, the study's normal log density, the
 * log weight of the interval it was observed in, and minus the log of its
 * probability of publication under that component; each statement reads
 * lps[m] and writes it back before the next one runs.
 */
template <typename T, typename LogOmega>
inline void add_selected_study(vector_t<T>& lps, double y_k, double v_k, int I_k,
                               const vector_t<T>& mu, const vector_t<T>& tau_sq,
                               const LogOmega& log_omega, const selection_steps& selection,
                               int& statement_index, const study_entries& at) {
  using stan::model::index_uni;
  using stan::model::rvalue;
  for (int m = 1; m <= lps.size(); ++m) {
    statement_index = at.density;
    const T& mu_m = rvalue(mu, "mu", index_uni(m));
    const T s = stan::math::sqrt(v_k + rvalue(tau_sq, "tau", index_uni(m)));
    stan::model::assign(
        lps, rvalue(lps, "lps", index_uni(m)) + stan::math::normal_lpdf<false>(y_k, mu_m, s),
        "assigning variable lps", index_uni(m));
    statement_index = at.weight;
    stan::model::assign(
        lps, rvalue(lps, "lps", index_uni(m)) + rvalue(log_omega, "omega", index_uni(I_k)),
        "assigning variable lps", index_uni(m));
    statement_index = at.publication;
    stan::model::assign(lps,
                        rvalue(lps, "lps", index_uni(m))
                            - selection.log_publication_probability(v_k, mu_m, s, log_omega),
                        "assigning variable lps", index_uni(m));
  }
}

struct preselection_entries {
  int num, den, membership, add_num, add_den, avg, adjusted_size, adjusted, normalise,
      avg_empty, theta_empty;
};

/**
 * avg_omega[m]: the harmonic mean of the observed studies' selection weights,
 * weighted by their membership in component m; theta_preselection: theta
 * divided by it and renormalised. Without studies both fall back to no
 * selection. observed_weight(k) is the weight of study k's observed interval.
 */
template <typename ObservedWeight>
inline void assign_preselection_weights(vector_t<double>& avg_omega,
                                        vector_t<double>& theta_preselection,
                                        const vector_t<double>& theta,
                                        const Eigen::Matrix<double, -1, -1>& posterior_probs,
                                        int K, int M, const ObservedWeight& observed_weight,
                                        int& statement_index,
                                        const preselection_entries& at) {
  using stan::model::index_uni;
  using stan::model::rvalue;
  if (K == 0) {
    for (int m = 1; m <= M; ++m) {
      statement_index = at.avg_empty;
      stan::model::assign(avg_omega, 1.0, "assigning variable avg_omega", index_uni(m));
    }
    statement_index = at.theta_empty;
    stan::model::assign(theta_preselection, theta, "assigning variable theta_preselection");
    return;
  }
  for (int m = 1; m <= M; ++m) {
    statement_index = at.num;
    double avg_omega_num = 0;
    statement_index = at.den;
    double avg_omega_den = 0;
    for (int k = 1; k <= K; ++k) {
      statement_index = at.membership;
      const double p = rvalue(posterior_probs, "posterior_probs", index_uni(k), index_uni(m));
      statement_index = at.add_num;
      avg_omega_num += p;
      statement_index = at.add_den;
      avg_omega_den += p / observed_weight(k);
    }
    statement_index = at.avg;
    stan::model::assign(avg_omega, avg_omega_num / avg_omega_den,
                        "assigning variable avg_omega", index_uni(m));
  }
  statement_index = at.adjusted_size;
  stan::math::validate_non_negative_index("theta_adjusted", "M", M);
  vector_t<double> theta_adjusted
      = vector_t<double>::Constant(M, std::numeric_limits<double>::quiet_NaN());
  for (int m = 1; m <= M; ++m) {
    statement_index = at.adjusted;
    stan::model::assign(theta_adjusted,
                        rvalue(theta, "theta", index_uni(m))
                            / rvalue(avg_omega, "avg_omega", index_uni(m)),
                        "assigning variable theta_adjusted", index_uni(m));
  }
  statement_index = at.normalise;
  stan::model::assign(theta_preselection,
                      stan::math::divide(theta_adjusted, stan::math::sum(theta_adjusted)),
                      "assigning variable theta_preselection");
}

/** A replicate of the published literature and the counters of its sampler. */
struct literature_replicate {
  vector_t<double> y_rep;
  vector_t<double> sd_rep;
  int filled;
  count_t max_attempts;
  count_t attempts;
};

/** The replicate sampler's budget: 50 attempts per study, exact for every K. */
inline count_t attempt_budget(int K) { return 50 * count_t{K}; }

struct literature_entries {
  int filled, max_attempts, attempts, attempt, comp, p_size, p_elem, p_normalise, study,
      pred_sd, y_draw, se, z, cut, weight, bernoulli, y_bernoulli, sd_bernoulli, y_sure,
      sd_sure, y_missing;
};

/**
 * Draws up to K studies from the mixture before selection and publishes each
 * with the selection weight of its z interval, within a budget of 50 K
 * attempts. accept_weight(study, interval) is the weight that applies to a
 * draw lent the variance of `study`. Unfilled slots of y_rep become NaN.
 */
template <typename RNG, typename V, typename AcceptWeight>
inline void simulate_literature(literature_replicate& out, RNG& rng,
                                const selection_steps& steps, const V& v,
                                const vector_t<double>& mu, const vector_t<double>& tau,
                                const Eigen::Matrix<double, -1, -1>& posterior_probs,
                                const vector_t<double>& theta_preselection, int K,
                                const AcceptWeight& accept_weight, int& statement_index,
                                const literature_entries& at) {
  using stan::model::index_uni;
  using stan::model::rvalue;
  constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
  statement_index = at.filled;
  out.filled = 0;
  statement_index = at.max_attempts;
  out.max_attempts = attempt_budget(K);
  statement_index = at.attempts;
  out.attempts = 0;
  while (out.filled < K && out.attempts < out.max_attempts) {
    statement_index = at.attempt;
    out.attempts += 1;
    statement_index = at.comp;
    const int comp_draw = stan::math::categorical_rng(theta_preselection, rng);
    statement_index = at.p_size;
    stan::math::validate_non_negative_index("p_i", "K", K);
    vector_t<double> p_i = vector_t<double>::Constant(K, NaN);
    for (int k = 1; k <= K; ++k) {
      statement_index = at.p_elem;
      stan::model::assign(
          p_i, rvalue(posterior_probs, "posterior_probs", index_uni(k), index_uni(comp_draw)),
          "assigning variable p_i", index_uni(k));
    }
    statement_index = at.p_normalise;
    stan::model::assign(p_i, stan::math::divide(p_i, stan::math::sum(p_i)),
                        "assigning variable p_i");
    statement_index = at.study;
    const int study_draw = stan::math::categorical_rng(p_i, rng);
    statement_index = at.pred_sd;
    const double tau_c = rvalue(tau, "tau", index_uni(comp_draw));
    const double pred_sd_draw
        = std::sqrt(rvalue(v, "v", index_uni(study_draw)) + tau_c * tau_c);
    statement_index = at.y_draw;
    const double y_draw
        = stan::math::normal_rng(rvalue(mu, "mu", index_uni(comp_draw)), pred_sd_draw, rng);
    statement_index = at.se;
    const double se_draw = std::sqrt(rvalue(v, "v", index_uni(study_draw)));
    statement_index = at.z;
    const double z_draw = y_draw / std::sqrt(rvalue(v, "v", index_uni(study_draw)));
    const int interval_draw = steps.interval_of(z_draw, statement_index, at.cut);
    statement_index = at.weight;
    const double accept_weight_draw = accept_weight(study_draw, interval_draw);
    if (accept_weight_draw >= 1) {
      out.filled += 1;
      statement_index = at.y_sure;
      stan::model::assign(out.y_rep, y_draw, "assigning variable y_rep",
                          index_uni(out.filled));
      statement_index = at.sd_sure;
      stan::model::assign(out.sd_rep, se_draw, "assigning variable sd_rep",
                          index_uni(out.filled));
    } else {
      statement_index = at.bernoulli;
      if (stan::math::bernoulli_rng(accept_weight_draw, rng) == 1) {
        out.filled += 1;
        statement_index = at.y_bernoulli;
        stan::model::assign(out.y_rep, y_draw, "assigning variable y_rep",
                            index_uni(out.filled));
        statement_index = at.sd_bernoulli;
        stan::model::assign(out.sd_rep, se_draw, "assigning variable sd_rep",
                            index_uni(out.filled));
      }
    }
  }
  for (int k = out.filled + 1; k <= K; ++k) {
    statement_index = at.y_missing;
    stan::model::assign(out.y_rep, NaN, "assigning variable y_rep", index_uni(k));
  }
}

}  // namespace tandrel

#endif
