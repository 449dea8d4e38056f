#ifndef TANDREL_MODELS_COMMON_MIXTURE_HPP
#define TANDREL_MODELS_COMMON_MIXTURE_HPP

#include <stan/model/model_header.hpp>
#include <limits>

// Pieces of the normal mixture of true effects that every model runs the same
// way; each model passes the entries of its own location table.
namespace tandrel {

template <typename T>
using vector_t = Eigen::Matrix<T, -1, 1>;

struct ordered_means_entries {
  int first, body, loop;
};

/** mu[1] = mu1, mu[m] = mu[m - 1] + mu_gap[m - 1]: the ordered component means. */
template <typename T, typename Gaps>
inline void assign_ordered_means(vector_t<T>& mu, const T& mu1, const Gaps& mu_gap,
                                 int M, int& statement_index,
                                 const ordered_means_entries& at) {
  statement_index = at.first;
  stan::model::assign(mu, mu1, "assigning variable mu", stan::model::index_uni(1));
  statement_index = at.loop;
  for (int m = 2; m <= M; ++m) {
    statement_index = at.body;
    stan::model::assign(
        mu,
        stan::model::rvalue(mu, "mu", stan::model::index_uni(m - 1))
            + stan::model::rvalue(mu_gap, "mu_gap", stan::model::index_uni(m - 1)),
        "assigning variable mu", stan::model::index_uni(m));
  }
}

struct mixture_prior_entries {
  int mean_if, mu1, gaps, truncation_if, truncation, mean_else;
  int tau_if, inv_gamma, half_normal;
};

/** The prior switches and hyperparameters shared by the models' data. */
struct mixture_prior {
  int M;
  int use_gap_prior;
  int use_inv_gamma_tau;
  double mu_sd, tau_sd, tau_alpha, tau_beta, gap_meanlog, gap_sdlog, gap_min;

  /** Adds the priors on the means and on tau, in full form, in this order. */
  template <typename T, typename Acc>
  void add_to(Acc& acc, const T& mu1, const vector_t<T>& mu_gap, const vector_t<T>& mu,
              const vector_t<T>& tau, int& statement_index,
              const mixture_prior_entries& at) const {
    statement_index = at.mean_if;
    if (use_gap_prior == 1) {
      statement_index = at.mu1;
      acc.add(stan::math::normal_lpdf<false>(mu1, 0.0, mu_sd));
      statement_index = at.gaps;
      acc.add(stan::math::lognormal_lpdf<false>(mu_gap, gap_meanlog, gap_sdlog));
      statement_index = at.truncation_if;
      if (gap_min > 0) {
        statement_index = at.truncation;
        // Normalises the M - 1 gap densities to the region above gap_min.
        acc.add(static_cast<double>(1 - M)
                * stan::math::lognormal_lccdf(gap_min, gap_meanlog, gap_sdlog));
      }
    } else {
      statement_index = at.mean_else;
      acc.add(stan::math::normal_lpdf<false>(mu, 0.0, mu_sd));
    }
    statement_index = at.tau_if;
    if (use_inv_gamma_tau == 1) {
      statement_index = at.inv_gamma;
      acc.add(stan::math::inv_gamma_lpdf<false>(tau, tau_alpha, tau_beta));
    } else {
      statement_index = at.half_normal;
      acc.add(stan::math::normal_lpdf<false>(tau, 0.0, tau_sd));
    }
  }
};

struct membership_entries {
  int loop, weights_size, weight, weights_loop, prob, probs_loop;
};

/**
 * Posterior probability of each study belonging to each component:
 * posterior_probs[k, m] = exp(w[m] - log_sum_exp(w)) with
 * w[m] = log(theta[m]) + normal_lpdf(y[k] | mu[m], sqrt(v[k] + tau[m]^2)).
 */
template <typename Y, typename V>
inline void assign_membership_probabilities(
    Eigen::Matrix<double, -1, -1>& posterior_probs, const vector_t<double>& theta,
    const Y& y, const V& v, const vector_t<double>& mu, const vector_t<double>& tau,
    int K, int M, int& statement_index, const membership_entries& at) {
  using stan::model::index_uni;
  using stan::model::rvalue;
  statement_index = at.loop;
  for (int k = 1; k <= K; ++k) {
    statement_index = at.weights_size;
    stan::math::validate_non_negative_index("log_weights", "M", M);
    vector_t<double> log_weights
        = vector_t<double>::Constant(M, std::numeric_limits<double>::quiet_NaN());
    statement_index = at.weights_loop;
    for (int m = 1; m <= M; ++m) {
      statement_index = at.weight;
      const double tau_m = rvalue(tau, "tau", index_uni(m));
      stan::model::assign(
          log_weights,
          stan::math::log(rvalue(theta, "theta", index_uni(m)))
              + stan::math::normal_lpdf<false>(
                  rvalue(y, "y", index_uni(k)), rvalue(mu, "mu", index_uni(m)),
                  stan::math::sqrt(rvalue(v, "v", index_uni(k)) + tau_m * tau_m)),
          "assigning variable log_weights", index_uni(m));
    }
    statement_index = at.probs_loop;
    for (int m = 1; m <= M; ++m) {
      statement_index = at.prob;
      stan::model::assign(
          posterior_probs,
          stan::math::exp(rvalue(log_weights, "log_weights", index_uni(m))
                          - stan::math::log_sum_exp(log_weights)),
          "assigning variable posterior_probs", index_uni(k), index_uni(m));
    }
  }
}

}  // namespace tandrel

#endif
