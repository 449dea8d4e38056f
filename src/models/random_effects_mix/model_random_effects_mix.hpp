/*
 * A normal mixture model for meta-analysis. K studies, each with estimate y and sampling variance
 * v, are described by M components. Each component has a mean mu (built in increasing order from
 * mu1 and the gaps mu_gap), a between-study scale tau and a weight theta. The constructor reads
 * and checks the data. log_prob_impl, write_array_impl, unconstrain_array_impl and
 * transform_inits_impl all walk the parameters in one order: mu1, mu_gap, tau, theta. Every step
 * sets statement_index first, so run_located can report which program statement in
 * statement_locations failed. The name, dimension and length methods must list outputs in the same
 * order that write_array_impl writes them.
 */
#ifndef TANDREL_MODELS_RANDOM_EFFECTS_MIX_MODEL_HPP
#define TANDREL_MODELS_RANDOM_EFFECTS_MIX_MODEL_HPP

#include <stan/model/model_header.hpp>
#include <models/common/data_reader.hpp>
#include <models/common/flat_names.hpp>
#include <models/common/located.hpp>
#include <models/common/model_interface.hpp>
#include <models/common/mixture.hpp>
#include <models/common/parameter_reader.hpp>

namespace model_random_effects_mix_namespace {
using stan::model::index_uni;
using stan::model::rvalue;

stan::math::profile_map profiles__;

// Source locations of the model program's statements, declarations and sizes.
static constexpr std::array<const char*, 83> statement_locations = {
    " (found before start of program)",  // 0
    " (in 'string', line 17, column 2 to column 11)",  // 1
    " (in 'string', line 18, column 2 to column 36)",  // 2
    " (in 'string', line 19, column 2 to column 25)",  // 3
    " (in 'string', line 20, column 2 to column 19)",  // 4
    " (in 'string', line 23, column 2 to column 15)",  // 5
    " (in 'string', line 62, column 2 to column 31)",  // 6
    " (in 'string', line 63, column 2 to column 31)",  // 7
    " (in 'string', line 64, column 2 to column 18)",  // 8
    " (in 'string', line 65, column 2 to column 19)",  // 9
    " (in 'string', line 24, column 2 to column 14)",  // 10
    " (in 'string', line 25, column 17 to column 47)",  // 11
    " (in 'string', line 25, column 2 to column 47)",  // 12
    " (in 'string', line 68, column 11 to column 12)",  // 13
    " (in 'string', line 68, column 4 to column 26)",  // 14
    " (in 'string', line 71, column 6 to column 88)",  // 15
    " (in 'string', line 70, column 19 to line 72, column 5)",  // 16
    " (in 'string', line 70, column 4 to line 72, column 5)",  // 17
    " (in 'string', line 75, column 6 to column 77)",  // 18
    " (in 'string', line 74, column 19 to line 76, column 5)",  // 19
    " (in 'string', line 74, column 4 to line 76, column 5)",  // 20
    " (in 'string', line 67, column 17 to line 77, column 3)",  // 21
    " (in 'string', line 67, column 2 to line 77, column 3)",  // 22
    " (in 'string', line 81, column 4 to column 43)",  // 23
    " (in 'string', line 84, column 11 to column 12)",  // 24
    " (in 'string', line 84, column 4 to column 22)",  // 25
    " (in 'string', line 86, column 6 to column 49)",  // 26
    " (in 'string', line 85, column 19 to line 87, column 5)",  // 27
    " (in 'string', line 85, column 4 to line 87, column 5)",  // 28
    " (in 'string', line 88, column 4 to column 37)",  // 29
    " (in 'string', line 89, column 4 to column 45)",  // 30
    " (in 'string', line 91, column 4 to column 35)",  // 31
    " (in 'string', line 93, column 4 to column 86)",  // 32
    " (in 'string', line 79, column 17 to line 94, column 3)",  // 33
    " (in 'string', line 79, column 2 to line 94, column 3)",  // 34
    " (in 'string', line 29, column 9 to column 10)",  // 35
    " (in 'string', line 29, column 2 to column 35)",  // 36
    " (in 'string', line 43, column 4 to column 41)",  // 37
    " (in 'string', line 39, column 9 to line 44, column 3)",  // 38
    " (in 'string', line 35, column 4 to column 42)",  // 39
    " (in 'string', line 36, column 4 to column 62)",  // 40
    " (in 'string', line 38, column 6 to column 77)",  // 41
    " (in 'string', line 37, column 4 to line 38, column 77)",  // 42
    " (in 'string', line 31, column 26 to line 39, column 3)",  // 43
    " (in 'string', line 31, column 2 to line 44, column 3)",  // 44
    " (in 'string', line 49, column 4 to column 43)",  // 45
    " (in 'string', line 48, column 9 to line 50, column 3)",  // 46
    " (in 'string', line 47, column 4 to column 56)",  // 47
    " (in 'string', line 46, column 30 to line 48, column 3)",  // 48
    " (in 'string', line 46, column 2 to line 50, column 3)",  // 49
    " (in 'string', line 51, column 2 to column 53)",  // 50
    " (in 'string', line 54, column 11 to column 12)",  // 51
    " (in 'string', line 54, column 4 to column 30)",  // 52
    " (in 'string', line 56, column 8 to column 67)",  // 53
    " (in 'string', line 55, column 19 to line 57, column 7)",  // 54
    " (in 'string', line 55, column 6 to line 57, column 7)",  // 55
    " (in 'string', line 58, column 6 to column 33)",  // 56
    " (in 'string', line 53, column 17 to line 59, column 3)",  // 57
    " (in 'string', line 53, column 2 to line 59, column 3)",  // 58
    " (in 'string', line 2, column 2 to column 17)",  // 59
    " (in 'string', line 3, column 9 to column 10)",  // 60
    " (in 'string', line 3, column 2 to column 14)",  // 61
    " (in 'string', line 4, column 18 to column 19)",  // 62
    " (in 'string', line 4, column 2 to column 23)",  // 63
    " (in 'string', line 5, column 2 to column 17)",  // 64
    " (in 'string', line 6, column 2 to column 38)",  // 65
    " (in 'string', line 7, column 2 to column 42)",  // 66
    " (in 'string', line 8, column 2 to column 22)",  // 67
    " (in 'string', line 9, column 2 to column 23)",  // 68
    " (in 'string', line 10, column 2 to column 26)",  // 69
    " (in 'string', line 11, column 2 to column 25)",  // 70
    " (in 'string', line 12, column 2 to column 19)",  // 71
    " (in 'string', line 13, column 2 to column 26)",  // 72
    " (in 'string', line 14, column 2 to column 24)",  // 73
    " (in 'string', line 18, column 24 to column 27)",  // 74
    " (in 'string', line 19, column 18 to column 19)",  // 75
    " (in 'string', line 20, column 10 to column 11)",  // 76
    " (in 'string', line 23, column 9 to column 10)",  // 77
    " (in 'string', line 62, column 9 to column 10)",  // 78
    " (in 'string', line 63, column 9 to column 10)",  // 79
    " (in 'string', line 63, column 12 to column 13)",  // 80
    " (in 'string', line 64, column 9 to column 10)",  // 81
    " (in 'string', line 65, column 9 to column 10)"};  // 82

// Holds the validated data. model_interface reaches the *_impl methods and private helpers through
// the friend declaration below.
class model_random_effects_mix final
    : public tandrel::model_interface<model_random_effects_mix> {
private:
  friend class tandrel::model_interface<model_random_effects_mix>;
  // Number of studies, checked to be at least 0; it sets the length of y, v, y_rep and sd_rep and
  // the rows of posterior_probs.
  int K;
  // Storage for y; the constructor's read_vector call receives it together with the map y.
  Eigen::Matrix<double, -1, 1> y_data__;
  Eigen::Matrix<double, -1, 1> v_data__;
  int M;
  int use_gap_prior;
  int use_inv_gamma_tau;
  double mu_sd;
  double tau_sd;
  double tau_alpha;
  double tau_beta;
  double gap_meanlog;
  double gap_sdlog;
  double gap_min;
  // M - 1, the length of mu_gap; M = 0 makes it -1, which the constructor rejects.
  int num_gaps;
  // Empty until the constructor's read_vector call, which receives it together with y_data__; the
  // model reads y and v through these maps.
  Eigen::Map<Eigen::Matrix<double, -1, 1>> y{nullptr, 0};
  Eigen::Map<Eigen::Matrix<double, -1, 1>> v{nullptr, 0};

  template <typename T>
  using vector_t = tandrel::vector_t<T>;

  // Indexes into statement_locations that the shared helpers store in statement_index at each of
  // their steps.
  static constexpr tandrel::ordered_means_entries mu_entries{10, 11, 12};
  static constexpr tandrel::mixture_prior_entries prior_entries{44, 39, 40, 42, 41,
                                                                37, 49, 47, 45};
  static constexpr tandrel::membership_entries membership_at{22, 13, 15, 17, 18, 20};

  // Packs the prior's data into a mixture_prior, built anew on each call, for add_to in
  // log_prob_impl.
  tandrel::mixture_prior prior() const {
    return {M,           use_gap_prior, use_inv_gamma_tau, mu_sd,     tau_sd,
            tau_alpha,   tau_beta,      gap_meanlog,       gap_sdlog, gap_min};
  }

  template <typename T>
  struct parameters {
    // Constrained values in the order read_parameters reads them.
    T mu1;
    vector_t<T> mu_gap, tau, theta;
  };

  /** Reads and constrains the parameters, adding log-Jacobians when asked. */
  template <bool jacobian__, typename T, typename LP>
  parameters<T> read_parameters(stan::io::deserializer<T>& in__, LP& lp__,
                                int& statement_index) const {
    // The read order must match the unconstrained layout counted in set_counts: mu1, then num_gaps
    // gaps bounded below by gap_min, then M scales bounded below by 0, then an M-simplex. Each
    // bounded read adds its log-Jacobian to lp__ only when jacobian__ is true.
    parameters<T> p;
    statement_index = 1;
    p.mu1 = in__.template read<T>();
    statement_index = 2;
    p.mu_gap = in__.template read_constrain_lb<vector_t<T>, jacobian__>(gap_min, lp__,
                                                                       num_gaps);
    statement_index = 3;
    p.tau = in__.template read_constrain_lb<vector_t<T>, jacobian__>(0, lp__, M);
    statement_index = 4;
    p.theta = in__.template read_constrain_simplex<vector_t<T>, jacobian__>(lp__, M);
    return p;
  }

  /** Length of write_array's output for the two flags. */
  size_t output_length(bool emit_transformed_parameters,
                       bool emit_generated_quantities) const {
    // Counts for parameters, transformed parameters and generated quantities. For M = 3 and K = 10
    // these are 1 + 2 + 6 = 9, then 3, then 3 + 30 + 20 = 53. The products are formed in count_t
    // rather than int.
    return output_blocks(emit_transformed_parameters, emit_generated_quantities,
                         tandrel::count_t{1} + num_gaps + 2 * tandrel::count_t{M}, M,
                         M + tandrel::count_t{K} * M + 2 * tandrel::count_t{K});
  }

  /** Flat names; theta_size is M constrained and M - 1 unconstrained. */
  void append_names(std::vector<std::string>& names, int theta_size,
                    bool emit_transformed_parameters,
                    bool emit_generated_quantities) const {
    // Must follow write_array_impl's output order.
    tandrel::append_flat_names(names, "mu1");
    tandrel::append_flat_names(names, "mu_gap", num_gaps);
    tandrel::append_flat_names(names, "tau", M);
    // theta_size is M for constrained names and M - 1 for unconstrained names, since a simplex of
    // M values has M - 1 free coordinates.
    tandrel::append_flat_names(names, "theta", theta_size);
    if (emit_transformed_parameters) {
      tandrel::append_flat_names(names, "mu", M);
    }
    if (emit_generated_quantities) {
      tandrel::append_flat_names(names, "log_tau", M);
      tandrel::append_flat_names(names, "posterior_probs", K, M);
      tandrel::append_flat_names(names, "y_rep", K);
      tandrel::append_flat_names(names, "sd_rep", K);
    }
  }

public:
  ~model_random_effects_mix() {}

  // Reads and validates the data inside run_located, so a failing check is reported with the
  // location of its declaration.
  model_random_effects_mix(stan::io::var_context& context__,
                           unsigned int random_seed__ = 0,
                           std::ostream* pstream__ = nullptr)
      : model_interface(0) {
    // Sentinels stay in place if a read throws partway through.
    K = std::numeric_limits<int>::min();
    M = std::numeric_limits<int>::min();
    use_gap_prior = use_inv_gamma_tau = num_gaps = std::numeric_limits<int>::min();
    mu_sd = tau_sd = tau_alpha = tau_beta = gap_meanlog = gap_sdlog = gap_min
        = std::numeric_limits<double>::quiet_NaN();
    tandrel::run_located(statement_locations.data(), [&](int& statement_index) {
      tandrel::data_reader data(
          context__, "model_random_effects_mix_namespace::model_random_effects_mix",
          statement_index);
      // Each read passes the statement_locations index of its declaration; for example, 59 is K's
      // declaration and 61 is the size of y.
      K = data.read_int("K", 59);
      data.at_least("K", K, 0);
      data.read_vector(y_data__, y, "y", 60, "K", K, 61);
      data.read_vector(v_data__, v, "v", 62, "K", K, 63);
      // Sampling variances must be non-negative, since the code takes sqrt(v) and sqrt(v + tau^2).
      data.at_least("v", v, 0);
      M = data.read_int("M", 64);
      data.at_least("M", M, 0);
      use_gap_prior = data.read_int("use_gap_prior", 65);
      data.at_least("use_gap_prior", use_gap_prior, 0);
      data.at_most("use_gap_prior", use_gap_prior, 1);
      use_inv_gamma_tau = data.read_int("use_inv_gamma_tau", 66);
      data.at_least("use_inv_gamma_tau", use_inv_gamma_tau, 0);
      data.at_most("use_inv_gamma_tau", use_inv_gamma_tau, 1);
      mu_sd = data.read_real("mu_sd", 67);
      data.at_least("mu_sd", mu_sd, 0);
      tau_sd = data.read_real("tau_sd", 68);
      data.at_least("tau_sd", tau_sd, 0);
      tau_alpha = data.read_real("tau_alpha", 69);
      data.at_least("tau_alpha", tau_alpha, 0);
      tau_beta = data.read_real("tau_beta", 70);
      data.at_least("tau_beta", tau_beta, 0);
      gap_meanlog = data.read_real("gap_meanlog", 71);
      gap_sdlog = data.read_real("gap_sdlog", 72);
      data.at_least("gap_sdlog", gap_sdlog, 0);
      gap_min = data.read_real("gap_min", 73);
      data.at_least("gap_min", gap_min, 0);
      statement_index = 74;
      // With M = 3 this gives 2 gaps. With M = 0 the next line throws, so at least one component
      // is needed.
      num_gaps = M - 1;
      stan::math::validate_non_negative_index("mu_gap", "M - 1", num_gaps);
      statement_index = 79;
      stan::math::validate_non_negative_index("posterior_probs", "K", K);
    });
    // The unconstrained length is 1 + (M - 1) + M + (M - 1) = 3M - 1, which is 8 for M = 3; theta
    // contributes M - 1 because it is a simplex.
    set_counts("model_random_effects_mix_namespace::model_random_effects_mix",
               {{"K", K}, {"M", M}}, tandrel::count_t{1} + (M - 1) + M + (M - 1));
  }

  inline std::string model_name() const final { return "model_random_effects_mix"; }

  inline std::vector<std::string> model_compile_info() const noexcept {
    return std::vector<std::string>{"stanc_version = stanc3 v2.39.0",
                                    "stancflags = --allow-undefined"};
  }

  // Log density: the priors on the means and scales, a Dirichlet(1) on theta, and for each study
  // the log of its mixture likelihood marginalised over components.
  template <bool propto__, bool jacobian__, typename VecR, typename VecI,
            stan::require_vector_like_t<VecR>* = nullptr,
            stan::require_vector_like_vt<std::is_integral, VecI>* = nullptr>
  inline stan::scalar_type_t<VecR> log_prob_impl(VecR& params_r__, VecI& params_i__,
                                                 std::ostream* pstream__ = nullptr) const {
    using T__ = stan::scalar_type_t<VecR>;
    // lp__ collects only the log-Jacobians from read_parameters; everything else goes into
    // lp_accum__.
    T__ lp__(0.0);
    stan::math::accumulator<T__> lp_accum__;
    stan::io::deserializer<T__> in__(params_r__, params_i__);
    const T__ DUMMY_VAR__(std::numeric_limits<double>::quiet_NaN());
    tandrel::run_located(statement_locations.data(), [&](int& statement_index) {
      const auto [mu1, mu_gap, tau, theta]
          = read_parameters<jacobian__>(in__, lp__, statement_index);
      statement_index = 5;
      // mu starts at NaN; assign_ordered_means builds mu1 followed by the cumulative sums of the
      // gaps.
      vector_t<T__> mu = vector_t<T__>::Constant(M, DUMMY_VAR__);
      tandrel::assign_ordered_means(mu, mu1, mu_gap, M, statement_index, mu_entries);

      statement_index = 35;
      stan::math::validate_non_negative_index("log_theta", "M", M);
      statement_index = 36;
      vector_t<T__> log_theta = vector_t<T__>::Constant(M, DUMMY_VAR__);
      stan::model::assign(log_theta, stan::math::log(theta),
                          "assigning variable log_theta");
      prior().add_to(lp_accum__, mu1, mu_gap, mu, tau, statement_index, prior_entries);
      statement_index = 50;
      // The density is taken with all constants included, even when propto__ is set.
      lp_accum__.add(stan::math::dirichlet_lpdf<false>(theta, stan::math::rep_vector(1, M)));

      // tau[m]^2 once per evaluation rather than once per study.
      const vector_t<T__> tau_sq = stan::math::elt_multiply(tau, tau);
      statement_index = 58;
      // With K = 0 this loop is skipped, and only the priors contribute.
      for (int k = 1; k <= K; ++k) {
        statement_index = 51;
        stan::math::validate_non_negative_index("lps", "M", M);
        vector_t<T__> lps = vector_t<T__>::Constant(M, DUMMY_VAR__);
        statement_index = 52;
        // Each study starts from log theta. After the inner loop, lps[m] is log theta[m] plus log
        // N(y_k | mu[m], sqrt(v_k + tau[m]^2)).
        stan::model::assign(lps, log_theta, "assigning variable lps");
        const double y_k = rvalue(y, "y", index_uni(k));
        const double v_k = rvalue(v, "v", index_uni(k));
        statement_index = 55;
        for (int m = 1; m <= M; ++m) {
          statement_index = 53;
          stan::model::assign(
              lps,
              stan::math::normal_lpdf<false>(
                  y_k, rvalue(mu, "mu", index_uni(m)),
                  stan::math::sqrt(v_k + rvalue(tau_sq, "tau", index_uni(m))))
                  + rvalue(lps, "lps", index_uni(m)),
              "assigning variable lps", index_uni(m));
        }
        statement_index = 56;
        // log_sum_exp sums the component terms on the probability scale, which gives the log of
        // the study's mixture likelihood without underflow.
        lp_accum__.add(stan::math::log_sum_exp(lps));
      }
    });
    // The Jacobian terms are added only after the parameters have been read inside run_located.
    lp_accum__.add(lp__);
    return lp_accum__.sum();
  }

  // Writes the constrained parameters first. It then writes mu only if either flag is set, and the
  // generated quantities only if their flag is set, in the order get_param_names lists them.
  template <typename RNG, typename VecR, typename VecI, typename VecVar,
            stan::require_vector_like_vt<std::is_floating_point, VecR>* = nullptr,
            stan::require_vector_like_vt<std::is_integral, VecI>* = nullptr,
            stan::require_vector_vt<std::is_floating_point, VecVar>* = nullptr>
  inline void write_array_impl(RNG& base_rng__, VecR& params_r__, VecI& params_i__,
                               VecVar& vars__,
                               const bool emit_transformed_parameters__ = true,
                               const bool emit_generated_quantities__ = true,
                               std::ostream* pstream__ = nullptr) const {
    stan::io::deserializer<double> in__(params_r__, params_i__);
    stan::io::serializer<double> out__(vars__);
    double lp__ = 0.0;
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    tandrel::run_located(statement_locations.data(), [&](int& statement_index) {
      const auto [mu1, mu_gap, tau, theta]
          = read_parameters<false>(in__, lp__, statement_index);
      // Declared before the early return so its NaN fill is in place before assign_ordered_means
      // runs.
      vector_t<double> mu = vector_t<double>::Constant(M, NaN);
      out__.write(mu1);
      out__.write(mu_gap);
      out__.write(tau);
      out__.write(theta);
      if (!(emit_transformed_parameters__ || emit_generated_quantities__)) {
        return;
      }
      tandrel::assign_ordered_means(mu, mu1, mu_gap, M, statement_index, mu_entries);
      if (emit_transformed_parameters__) {
        out__.write(mu);
      }
      if (!emit_generated_quantities__) {
        return;
      }
      statement_index = 6;
      vector_t<double> log_tau = vector_t<double>::Constant(M, NaN);
      stan::model::assign(log_tau, stan::math::log(tau), "assigning variable log_tau");
      // posterior_probs[k, m] is filled by assign_membership_probabilities from theta, the data,
      // mu and tau.
      Eigen::Matrix<double, -1, -1> posterior_probs
          = Eigen::Matrix<double, -1, -1>::Constant(K, M, NaN);
      vector_t<double> y_rep = vector_t<double>::Constant(K, NaN);
      vector_t<double> sd_rep = vector_t<double>::Constant(K, NaN);
      tandrel::assign_membership_probabilities(posterior_probs, theta, y, v, mu, tau, K,
                                               M, statement_index, membership_at);
      statement_index = 34;
      // Each replicate draws a component from theta and then a study from that component's
      // posterior_probs column. It then draws y_rep from N(mu[c], sqrt(v_study + tau[c]^2)) and
      // takes sd_rep as sqrt(v_study). The draws come in the order component, study, estimate;
      // changing that order changes the output for a given seed.
      for (int k = 1; k <= K; ++k) {
        statement_index = 23;
        const int comp_draw = stan::math::categorical_rng(theta, base_rng__);
        statement_index = 24;
        stan::math::validate_non_negative_index("p_study", "K", K);
        vector_t<double> p_study = vector_t<double>::Constant(K, NaN);
        statement_index = 28;
        for (int i = 1; i <= K; ++i) {
          statement_index = 26;
          stan::model::assign(
              p_study,
              rvalue(posterior_probs, "posterior_probs", index_uni(i),
                     index_uni(comp_draw)),
              "assigning variable p_study", index_uni(i));
        }
        statement_index = 29;
        // The column is normalised to sum to 1. For example, (0.1, 0.3, 0.1) becomes (0.2, 0.6,
        // 0.2), so study 2 is drawn with probability 0.6.
        stan::model::assign(p_study, stan::math::divide(p_study, stan::math::sum(p_study)),
                            "assigning variable p_study");
        statement_index = 30;
        const int study_draw = stan::math::categorical_rng(p_study, base_rng__);
        const double v_draw = rvalue(v, "v", index_uni(study_draw));
        statement_index = 31;
        stan::model::assign(sd_rep, stan::math::sqrt(v_draw), "assigning variable sd_rep",
                            index_uni(k));
        statement_index = 32;
        const double tau_c = rvalue(tau, "tau", index_uni(comp_draw));
        stan::model::assign(
            y_rep,
            stan::math::normal_rng(rvalue(mu, "mu", index_uni(comp_draw)),
                                   stan::math::sqrt(v_draw + tau_c * tau_c), base_rng__),
            "assigning variable y_rep", index_uni(k));
      }
      // The write order must match get_param_names, get_dims and output_length.
      out__.write(log_tau);
      out__.write(posterior_probs);
      out__.write(y_rep);
      out__.write(sd_rep);
    });
  }

  // Maps a flat constrained vector, in read_parameters' order, back to unconstrained values. Each
  // vector is read whole under its statement index before it is transformed.
  template <typename VecVar, typename VecI, stan::require_vector_t<VecVar>* = nullptr,
            stan::require_vector_like_vt<std::is_integral, VecI>* = nullptr>
  inline void unconstrain_array_impl(const VecVar& params_r__, const VecI& params_i__,
                                     VecVar& vars__,
                                     std::ostream* pstream__ = nullptr) const {
    stan::io::deserializer<double> in__(params_r__, params_i__);
    stan::io::serializer<double> out__(vars__);
    tandrel::run_located(statement_locations.data(), [&](int& statement_index) {
      using tandrel::read_constrained_vector;
      statement_index = 1;
      // mu1 is unbounded, so its value is copied as is.
      out__.write(in__.template read<double>());
      out__.write_free_lb(gap_min, read_constrained_vector(in__, "assigning variable mu_gap",
                                                           num_gaps, statement_index, 2));
      out__.write_free_lb(0, read_constrained_vector(in__, "assigning variable tau", M,
                                                     statement_index, 3));
      out__.write_free_simplex(read_constrained_vector(in__, "assigning variable theta", M,
                                                       statement_index, 4));
    });
  }

  // Validates the dimensions of all four parameters before reading any value, so a mismatch in
  // theta is reported before anything is written to vars__. Each vector's values are then counted
  // against its size before they are read.
  template <typename VecVar, stan::require_vector_t<VecVar>* = nullptr>
  inline void transform_inits_impl(const stan::io::var_context& context__, VecVar& vars__,
                                   std::ostream* pstream__ = nullptr) const {
    stan::io::serializer<double> out__(vars__);
    tandrel::run_located(statement_locations.data(), [&](int& statement_index) {
      tandrel::parameter_reader init(context__, statement_index);
      init.validate("mu1", 1);
      init.validate("mu_gap", 2, num_gaps);
      init.validate("tau", 3, M);
      init.validate("theta", 4, M);
      out__.write(init.read_scalar("mu1", 1));
      out__.write_free_lb(gap_min, init.read_vector("mu_gap", 2, num_gaps));
      out__.write_free_lb(0, init.read_vector("tau", 3, M));
      out__.write_free_simplex(init.read_vector("theta", 4, M));
    });
  }

  inline void get_param_names(std::vector<std::string>& names__,
                              const bool emit_transformed_parameters__ = true,
                              const bool emit_generated_quantities__ = true) const {
    // Same order as get_dims and write_array_impl.
    names__ = std::vector<std::string>{"mu1", "mu_gap", "tau", "theta"};
    if (emit_transformed_parameters__) {
      names__.emplace_back("mu");
    }
    if (emit_generated_quantities__) {
      for (const char* name : {"log_tau", "posterior_probs", "y_rep", "sd_rep"}) {
        names__.emplace_back(name);
      }
    }
  }

  inline void get_dims(std::vector<std::vector<size_t>>& dimss__,
                       const bool emit_transformed_parameters__ = true,
                       const bool emit_generated_quantities__ = true) const {
    const size_t k = static_cast<size_t>(K), m = static_cast<size_t>(M);
    // mu1 is a scalar, so its dimension list is empty.
    dimss__ = std::vector<std::vector<size_t>>{
        {}, {static_cast<size_t>(num_gaps)}, {m}, {m}};
    if (emit_transformed_parameters__) {
      dimss__.push_back({m});
    }
    if (emit_generated_quantities__) {
      dimss__.push_back({m});
      // posterior_probs is K by M, matching the K * M term in output_length.
      dimss__.push_back({k, m});
      dimss__.push_back({k});
      dimss__.push_back({k});
    }
  }

  inline void constrained_param_names(std::vector<std::string>& param_names__,
                                      bool emit_transformed_parameters__ = true,
                                      bool emit_generated_quantities__ = true) const final {
    // Constrained names give theta all M entries.
    append_names(param_names__, M, emit_transformed_parameters__,
                 emit_generated_quantities__);
  }

  inline void unconstrained_param_names(std::vector<std::string>& param_names__,
                                        bool emit_transformed_parameters__ = true,
                                        bool emit_generated_quantities__ = true) const final {
    // Unconstrained names give theta M - 1 entries, matching write_free_simplex.
    append_names(param_names__, M - 1, emit_transformed_parameters__,
                 emit_generated_quantities__);
  }

};

}  // namespace model_random_effects_mix_namespace

#endif
