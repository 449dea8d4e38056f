/*
 * Defines a finite mixture model over K studies, where each study's likelihood also uses step
 * weights omega, built on the tandrel::model_interface base. The constructor reads and
 * range-checks the data once and derives num_gaps = M - 1 and omega_size = n_step + 1, which every
 * later method uses for sizes. log_prob_impl and write_array_impl both start from read_parameters
 * and rebuild mu and omega the same way. One then accumulates the log density; the other emits
 * parameters, transformed values and simulated quantities. The parameter order mu1, mu_gap, tau,
 * omega_raw, theta must match across reading, unconstraining, initialising, naming and
 * dimensioning.
 */
#ifndef TANDREL_MODELS_SELECTION_MIX_MODEL_HPP
#define TANDREL_MODELS_SELECTION_MIX_MODEL_HPP

#include <stan/model/model_header.hpp>
#include <models/common/data_reader.hpp>
#include <models/common/flat_names.hpp>
#include <models/common/located.hpp>
#include <models/common/model_interface.hpp>
#include <models/common/mixture.hpp>
#include <models/common/parameter_reader.hpp>
#include <models/common/selection.hpp>

namespace model_selection_mix_namespace {
using stan::model::index_uni;
using stan::model::rvalue;

// Namespace-scope profiling map from stan::math, one instance shared by every object of this model
// type.
stan::math::profile_map profiles__;

// Source locations of the model program's statements, declarations and sizes.
static constexpr std::array<const char*, 179> statement_locations = {
    " (found before start of program)",  // 0
    " (in 'string', line 21, column 2 to column 11)",  // 1
    " (in 'string', line 22, column 2 to column 36)",  // 2
    " (in 'string', line 23, column 2 to column 25)",  // 3
    " (in 'string', line 24, column 2 to column 30)",  // 4
    " (in 'string', line 25, column 2 to column 19)",  // 5
    " (in 'string', line 28, column 2 to column 27)",  // 6
    " (in 'string', line 29, column 2 to column 15)",  // 7
    " (in 'string', line 112, column 2 to column 31)",  // 8
    " (in 'string', line 113, column 2 to column 31)",  // 9
    " (in 'string', line 114, column 2 to column 18)",  // 10
    " (in 'string', line 115, column 2 to column 19)",  // 11
    " (in 'string', line 116, column 2 to column 22)",  // 12
    " (in 'string', line 117, column 2 to column 32)",  // 13
    " (in 'string', line 157, column 4 to column 19)",  // 14
    " (in 'string', line 158, column 4 to column 30)",  // 15
    " (in 'string', line 159, column 4 to column 21)",  // 16
    " (in 'string', line 30, column 2 to column 14)",  // 17
    " (in 'string', line 31, column 17 to column 47)",  // 18
    " (in 'string', line 31, column 2 to column 47)",  // 19
    " (in 'string', line 32, column 2 to column 36)",  // 20
    " (in 'string', line 119, column 11 to column 12)",  // 21
    " (in 'string', line 119, column 4 to column 26)",  // 22
    " (in 'string', line 122, column 6 to column 88)",  // 23
    " (in 'string', line 121, column 19 to line 123, column 5)",  // 24
    " (in 'string', line 121, column 4 to line 123, column 5)",  // 25
    " (in 'string', line 126, column 6 to column 77)",  // 26
    " (in 'string', line 125, column 19 to line 127, column 5)",  // 27
    " (in 'string', line 125, column 4 to line 127, column 5)",  // 28
    " (in 'string', line 118, column 17 to line 128, column 3)",  // 29
    " (in 'string', line 118, column 2 to line 128, column 3)",  // 30
    " (in 'string', line 139, column 6 to column 19)",  // 31
    " (in 'string', line 140, column 6 to column 19)",  // 32
    " (in 'string', line 142, column 8 to column 39)",  // 33
    " (in 'string', line 143, column 8 to column 17)",  // 34
    " (in 'string', line 144, column 8 to column 31)",  // 35
    " (in 'string', line 141, column 21 to line 145, column 7)",  // 36
    " (in 'string', line 141, column 6 to line 145, column 7)",  // 37
    " (in 'string', line 146, column 6 to column 31)",  // 38
    " (in 'string', line 138, column 19 to line 147, column 5)",  // 39
    " (in 'string', line 138, column 4 to line 147, column 5)",  // 40
    " (in 'string', line 149, column 11 to column 12)",  // 41
    " (in 'string', line 149, column 4 to column 29)",  // 42
    " (in 'string', line 151, column 6 to column 50)",  // 43
    " (in 'string', line 150, column 19 to line 152, column 5)",  // 44
    " (in 'string', line 150, column 4 to line 152, column 5)",  // 45
    " (in 'string', line 153, column 4 to column 62)",  // 46
    " (in 'string', line 137, column 9 to line 154, column 3)",  // 47
    " (in 'string', line 135, column 19 to column 38)",  // 48
    " (in 'string', line 135, column 4 to column 38)",  // 49
    " (in 'string', line 136, column 4 to column 31)",  // 50
    " (in 'string', line 133, column 14 to line 137, column 3)",  // 51
    " (in 'string', line 133, column 2 to line 154, column 3)",  // 52
    " (in 'string', line 161, column 6 to column 20)",  // 53
    " (in 'string', line 163, column 6 to column 58)",  // 54
    " (in 'string', line 167, column 13 to column 14)",  // 55
    " (in 'string', line 167, column 6 to column 20)",  // 56
    " (in 'string', line 168, column 21 to column 60)",  // 57
    " (in 'string', line 168, column 6 to column 60)",  // 58
    " (in 'string', line 169, column 6 to column 27)",  // 59
    " (in 'string', line 170, column 6 to column 35)",  // 60
    " (in 'string', line 172, column 6 to column 55)",  // 61
    " (in 'string', line 173, column 6 to column 58)",  // 62
    " (in 'string', line 174, column 6 to column 37)",  // 63
    " (in 'string', line 176, column 6 to column 40)",  // 64
    " (in 'string', line 178, column 8 to column 19)",  // 65
    " (in 'string', line 177, column 26 to line 179, column 7)",  // 66
    " (in 'string', line 177, column 6 to line 179, column 7)",  // 67
    " (in 'string', line 181, column 6 to column 27)",  // 68
    " (in 'string', line 184, column 10 to column 28)",  // 69
    " (in 'string', line 183, column 8 to line 184, column 28)",  // 70
    " (in 'string', line 182, column 26 to line 185, column 7)",  // 71
    " (in 'string', line 182, column 6 to line 185, column 7)",  // 72
    " (in 'string', line 186, column 6 to column 42)",  // 73
    " (in 'string', line 194, column 10 to column 22)",  // 74
    " (in 'string', line 195, column 10 to column 38)",  // 75
    " (in 'string', line 196, column 10 to column 40)",  // 76
    " (in 'string', line 193, column 42 to line 197, column 9)",  // 77
    " (in 'string', line 193, column 8 to line 197, column 9)",  // 78
    " (in 'string', line 192, column 13 to line 198, column 7)",  // 79
    " (in 'string', line 189, column 8 to column 20)",  // 80
    " (in 'string', line 190, column 8 to column 36)",  // 81
    " (in 'string', line 191, column 8 to column 38)",  // 82
    " (in 'string', line 187, column 25 to line 192, column 7)",  // 83
    " (in 'string', line 187, column 6 to line 198, column 7)",  // 84
    " (in 'string', line 160, column 50 to line 199, column 5)",  // 85
    " (in 'string', line 160, column 4 to line 199, column 5)",  // 86
    " (in 'string', line 202, column 8 to column 34)",  // 87
    " (in 'string', line 201, column 6 to line 202, column 34)",  // 88
    " (in 'string', line 200, column 20 to line 203, column 5)",  // 89
    " (in 'string', line 200, column 4 to line 203, column 5)",  // 90
    " (in 'string', line 35, column 9 to column 10)",  // 91
    " (in 'string', line 35, column 2 to column 35)",  // 92
    " (in 'string', line 45, column 4 to column 41)",  // 93
    " (in 'string', line 43, column 9 to line 46, column 3)",  // 94
    " (in 'string', line 39, column 4 to column 42)",  // 95
    " (in 'string', line 40, column 4 to column 62)",  // 96
    " (in 'string', line 42, column 6 to column 77)",  // 97
    " (in 'string', line 41, column 4 to line 42, column 77)",  // 98
    " (in 'string', line 38, column 26 to line 43, column 3)",  // 99
    " (in 'string', line 38, column 2 to line 46, column 3)",  // 100
    " (in 'string', line 51, column 4 to column 43)",  // 101
    " (in 'string', line 50, column 9 to line 52, column 3)",  // 102
    " (in 'string', line 49, column 4 to column 56)",  // 103
    " (in 'string', line 48, column 30 to line 50, column 3)",  // 104
    " (in 'string', line 48, column 2 to line 52, column 3)",  // 105
    " (in 'string', line 53, column 2 to column 64)",  // 106
    " (in 'string', line 54, column 2 to column 53)",  // 107
    " (in 'string', line 57, column 11 to column 12)",  // 108
    " (in 'string', line 57, column 4 to column 30)",  // 109
    " (in 'string', line 62, column 10 to column 69)",  // 110
    " (in 'string', line 63, column 10 to column 37)",  // 111
    " (in 'string', line 64, column 10 to line 67, column 14)",  // 112
    " (in 'string', line 61, column 21 to line 68, column 9)",  // 113
    " (in 'string', line 61, column 8 to line 68, column 9)",  // 114
    " (in 'string', line 60, column 21 to line 69, column 7)",  // 115
    " (in 'string', line 60, column 6 to line 69, column 7)",  // 116
    " (in 'string', line 72, column 10 to column 69)",  // 117
    " (in 'string', line 73, column 10 to column 37)",  // 118
    " (in 'string', line 74, column 10 to line 78, column 14)",  // 119
    " (in 'string', line 71, column 21 to line 79, column 9)",  // 120
    " (in 'string', line 71, column 8 to line 79, column 9)",  // 121
    " (in 'string', line 70, column 21 to line 80, column 7)",  // 122
    " (in 'string', line 70, column 6 to line 80, column 7)",  // 123
    " (in 'string', line 59, column 22 to line 81, column 5)",  // 124
    " (in 'string', line 59, column 4 to line 81, column 5)",  // 125
    " (in 'string', line 85, column 10 to column 69)",  // 126
    " (in 'string', line 86, column 10 to column 37)",  // 127
    " (in 'string', line 87, column 10 to line 91, column 15)",  // 128
    " (in 'string', line 84, column 21 to line 92, column 9)",  // 129
    " (in 'string', line 84, column 8 to line 92, column 9)",  // 130
    " (in 'string', line 83, column 21 to line 93, column 7)",  // 131
    " (in 'string', line 83, column 6 to line 93, column 7)",  // 132
    " (in 'string', line 96, column 10 to column 69)",  // 133
    " (in 'string', line 97, column 10 to column 37)",  // 134
    " (in 'string', line 98, column 10 to line 104, column 14)",  // 135
    " (in 'string', line 95, column 21 to line 105, column 9)",  // 136
    " (in 'string', line 95, column 8 to line 105, column 9)",  // 137
    " (in 'string', line 94, column 21 to line 106, column 7)",  // 138
    " (in 'string', line 94, column 6 to line 106, column 7)",  // 139
    " (in 'string', line 82, column 22 to line 107, column 5)",  // 140
    " (in 'string', line 82, column 4 to line 107, column 5)",  // 141
    " (in 'string', line 108, column 4 to column 31)",  // 142
    " (in 'string', line 56, column 17 to line 109, column 3)",  // 143
    " (in 'string', line 56, column 2 to line 109, column 3)",  // 144
    " (in 'string', line 2, column 2 to column 33)",  // 145
    " (in 'string', line 3, column 2 to column 17)",  // 146
    " (in 'string', line 4, column 2 to column 17)",  // 147
    " (in 'string', line 5, column 9 to column 10)",  // 148
    " (in 'string', line 5, column 2 to column 14)",  // 149
    " (in 'string', line 6, column 18 to column 19)",  // 150
    " (in 'string', line 6, column 2 to column 23)",  // 151
    " (in 'string', line 7, column 8 to column 14)",  // 152
    " (in 'string', line 7, column 2 to column 28)",  // 153
    " (in 'string', line 8, column 8 to column 9)",  // 154
    " (in 'string', line 8, column 2 to column 26)",  // 155
    " (in 'string', line 9, column 2 to column 34)",  // 156
    " (in 'string', line 10, column 2 to column 38)",  // 157
    " (in 'string', line 11, column 2 to column 42)",  // 158
    " (in 'string', line 12, column 2 to column 22)",  // 159
    " (in 'string', line 13, column 2 to column 23)",  // 160
    " (in 'string', line 14, column 2 to column 26)",  // 161
    " (in 'string', line 15, column 2 to column 25)",  // 162
    " (in 'string', line 16, column 2 to column 19)",  // 163
    " (in 'string', line 17, column 2 to column 26)",  // 164
    " (in 'string', line 18, column 2 to column 24)",  // 165
    " (in 'string', line 22, column 24 to column 27)",  // 166
    " (in 'string', line 23, column 18 to column 19)",  // 167
    " (in 'string', line 24, column 10 to column 18)",  // 168
    " (in 'string', line 25, column 10 to column 11)",  // 169
    " (in 'string', line 28, column 9 to column 19)",  // 170
    " (in 'string', line 29, column 9 to column 10)",  // 171
    " (in 'string', line 112, column 9 to column 10)",  // 172
    " (in 'string', line 113, column 9 to column 10)",  // 173
    " (in 'string', line 113, column 12 to column 13)",  // 174
    " (in 'string', line 114, column 9 to column 10)",  // 175
    " (in 'string', line 115, column 9 to column 10)",  // 176
    " (in 'string', line 116, column 9 to column 10)",  // 177
    " (in 'string', line 117, column 10 to column 11)"};  // 178

// The base template is instantiated with this class itself, and the friend declaration gives that
// base access to the private members below, such as output_length and append_names.
class model_selection_mix final : public tandrel::model_interface<model_selection_mix> {
private:
  friend class tandrel::model_interface<model_selection_mix>;
  // Accepted only as 1 or 2 by the constructor, so code that branches on n_step == 1 treats every
  // other value as 2.
  int n_step;
  int K;
  // Number of mixture components; the range check allows 0, but M = 0 makes num_gaps negative and
  // fails construction, so a built model always has M >= 1.
  int M;
  // Owning storage behind the map y below; data.read_vector fills the two together.
  Eigen::Matrix<double, -1, 1> y_data__;
  // Owning storage behind the map v below.
  Eigen::Matrix<double, -1, 1> v_data__;
  // Holds n_step reals; it reaches the likelihood and the simulation only through steps().
  std::vector<double> crit_v;
  // One integer per study, each at least 1; write_array_impl uses it as a 1-based index into
  // omega, where rvalue enforces the upper bound.
  std::vector<int> I;
  // 0 or 1; together with n_step it picks one of four location sets in study_at.
  int one_sided;
  // 0 or 1 flag, passed on only through prior().
  int use_gap_prior;
  // 0 or 1 flag, passed on only through prior().
  int use_inv_gamma_tau;
  double mu_sd;
  double tau_sd;
  double tau_alpha;
  double tau_beta;
  double gap_meanlog;
  double gap_sdlog;
  // Lower bound for every entry of mu_gap; the constructor requires it to be at least 0.
  double gap_min;
  // Set to M - 1 in the constructor; the length of mu_gap.
  int num_gaps;
  // Set to n_step + 1 in the constructor, so 2 or 3; the length of omega_raw and omega.
  int omega_size;
  // Starts as an empty view on a null pointer and sees K values only after data.read_vector has
  // pointed it at y_data__.
  Eigen::Map<Eigen::Matrix<double, -1, 1>> y{nullptr, 0};
  Eigen::Map<Eigen::Matrix<double, -1, 1>> v{nullptr, 0};

  template <typename T>
  using vector_t = tandrel::vector_t<T>;

  // Indices into statement_locations handed to the tandrel helpers with statement_index, so each
  // helper's steps report their own source locations; editing the table means editing these
  // numbers to match.
  static constexpr tandrel::ordered_means_entries mu_entries{17, 18, 19};
  static constexpr tandrel::mixture_prior_entries prior_entries{100, 95, 96, 98, 97,
                                                                93, 105, 103, 101};
  // Locations for the membership-probability step in write_array_impl.
  static constexpr tandrel::membership_entries membership_at{30, 21, 23, 25, 26, 28};
  // Locations for the preselection-weight step in write_array_impl.
  static constexpr tandrel::preselection_entries preselection_at{31, 32, 33, 34, 35, 38,
                                                                 41, 43, 46, 48, 50};
  // Locations for the literature simulation in write_array_impl.
  static constexpr tandrel::literature_entries literature_at{
      14, 15, 16, 53, 54, 55, 57, 59, 60, 61, 62, 63, 64, 70, 73, 78, 75, 76, 81, 82, 87};

  // Picks the locations for the per-study likelihood from one_sided and n_step. For example,
  // one_sided = 0 with n_step = 2 gives {133, 134, 135}. Because n_step is 1 or 2, the second
  // branch of each conditional means n_step = 2.
  tandrel::study_entries study_at() const {
    if (one_sided == 1) {
      return n_step == 1 ? tandrel::study_entries{110, 111, 112}
                         : tandrel::study_entries{117, 118, 119};
    }
    return n_step == 1 ? tandrel::study_entries{126, 127, 128}
                       : tandrel::study_entries{133, 134, 135};
  }

  // Builds a fresh tandrel::mixture_prior by value on each call; the brace list is positional, so
  // its order must follow that type's members.
  tandrel::mixture_prior prior() const {
    return {M,           use_gap_prior, use_inv_gamma_tau, mu_sd,     tau_sd,
            tau_alpha,   tau_beta,      gap_meanlog,       gap_sdlog, gap_min};
  }

  // Bundles one_sided, n_step and crit_v for the selection helpers; log_prob_impl calls it once
  // per evaluation, outside the study loop.
  tandrel::selection_steps steps() const { return {one_sided, n_step, crit_v}; }

  // Parameter values in the order they sit in the flat vector: mu1 unbounded, mu_gap with num_gaps
  // entries each at least gap_min, tau with M entries at least 0, and omega_raw and theta as
  // simplices of omega_size and M entries.
  template <typename T>
  struct parameters {
    T mu1;
    vector_t<T> mu_gap, tau, omega_raw, theta;
  };

  /** Reads and constrains the parameters, adding log-Jacobians when asked. */
  template <bool jacobian__, typename T, typename LP>
  parameters<T> read_parameters(stan::io::deserializer<T>& in__, LP& lp__,
                                int& statement_index) const {
    parameters<T> p;
    // Each statement_index assignment precedes its read, so a failing read or constraint is
    // reported against that declaration's location.
    statement_index = 1;
    p.mu1 = in__.template read<T>();
    statement_index = 2;
    // read_constrain_lb maps each free value x to gap_min + exp(x) and, when jacobian__ is true,
    // adds x to lp__; with gap_min = 0.5 and x = 0 the gap is 1.5.
    p.mu_gap = in__.template read_constrain_lb<vector_t<T>, jacobian__>(gap_min, lp__,
                                                                       num_gaps);
    statement_index = 3;
    p.tau = in__.template read_constrain_lb<vector_t<T>, jacobian__>(0, lp__, M);
    statement_index = 4;
    // A simplex of n entries consumes only n - 1 free values, so with omega_size = 3 this read
    // takes 2 numbers from in__.
    p.omega_raw
        = in__.template read_constrain_simplex<vector_t<T>, jacobian__>(lp__, omega_size);
    statement_index = 5;
    p.theta = in__.template read_constrain_simplex<vector_t<T>, jacobian__>(lp__, M);
    return p;
  }

  /** Length of write_array's output for the two flags. */
  size_t output_length(bool emit_transformed_parameters,
                       bool emit_generated_quantities) const {
    // Three block sizes are passed: parameters 1 + num_gaps + omega_size + 2M, transformed
    // parameters omega_size + M, and generated quantities K*M + 3M + 2K + 3. With M = 3, K = 10
    // and n_step = 2 these are 12, 6 and 62 values.
    return output_blocks(emit_transformed_parameters, emit_generated_quantities,
                         tandrel::count_t{num_gaps} + omega_size + 2 * tandrel::count_t{M} + 1,
                         tandrel::count_t{omega_size} + M,
                         tandrel::count_t{M} * K + 3 * tandrel::count_t{M}
                             + 2 * tandrel::count_t{K} + 3);
  }

  /** Flat names; a simplex has `simplex_cut` fewer unconstrained names. */
  void append_names(std::vector<std::string>& names, int simplex_cut,
                    bool emit_transformed_parameters,
                    bool emit_generated_quantities) const {
    // Names are appended in the exact order write_array_impl writes values, so the two must change
    // together.
    tandrel::append_flat_names(names, "mu1");
    tandrel::append_flat_names(names, "mu_gap", num_gaps);
    tandrel::append_flat_names(names, "tau", M);
    // With simplex_cut = 1, omega_raw and theta each lose one name, matching the n - 1 free values
    // a simplex occupies; omega_size = 3 leaves 2 names.
    tandrel::append_flat_names(names, "omega_raw", omega_size - simplex_cut);
    tandrel::append_flat_names(names, "theta", M - simplex_cut);
    if (emit_transformed_parameters) {
      tandrel::append_flat_names(names, "omega", omega_size);
      tandrel::append_flat_names(names, "mu", M);
    }
    if (emit_generated_quantities) {
      tandrel::append_flat_names(names, "log_tau", M);
      // Passes both sizes so the K-by-M matrix gets one name per entry.
      tandrel::append_flat_names(names, "posterior_probs", K, M);
      tandrel::append_flat_names(names, "y_rep", K);
      tandrel::append_flat_names(names, "sd_rep", K);
      tandrel::append_flat_names(names, "avg_omega", M);
      tandrel::append_flat_names(names, "theta_preselection", M - simplex_cut);
      tandrel::append_flat_names(names, "filled");
      tandrel::append_flat_names(names, "max_attempts");
      tandrel::append_flat_names(names, "attempts");
    }
  }

public:
  ~model_selection_mix() {}

  model_selection_mix(stan::io::var_context& context__, unsigned int random_seed__ = 0,
                      std::ostream* pstream__ = nullptr)
      : model_interface(0) {
    // Sentinel values before reading, so a field never reached by the reads holds int min or NaN
    // instead of an indeterminate value.
    n_step = K = M = std::numeric_limits<int>::min();
    one_sided = use_gap_prior = use_inv_gamma_tau = std::numeric_limits<int>::min();
    num_gaps = omega_size = std::numeric_limits<int>::min();
    mu_sd = tau_sd = tau_alpha = tau_beta = gap_meanlog = gap_sdlog = gap_min
        = std::numeric_limits<double>::quiet_NaN();
    // Reads run in dependency order: K before y, v and I, and n_step before crit_v, because those
    // reads use the earlier value as their expected length. Each range check throws on violation,
    // which stops construction.
    tandrel::run_located(statement_locations.data(), [&](int& statement_index) {
      tandrel::data_reader data(
          context__, "model_selection_mix_namespace::model_selection_mix", statement_index);
      n_step = data.read_int("n_step", 145);
      // n_step must lie in [1, 2]; omega_size and study_at both rely on this.
      data.at_least("n_step", n_step, 1);
      data.at_most("n_step", n_step, 2);
      K = data.read_int("K", 146);
      data.at_least("K", K, 0);
      M = data.read_int("M", 147);
      data.at_least("M", M, 0);
      // The read gets K as the expected length along with the locations of the declaration and its
      // size.
      data.read_vector(y_data__, y, "y", 148, "K", K, 149);
      data.read_vector(v_data__, v, "v", 150, "K", K, 151);
      // Every entry of v must be at least 0.
      data.at_least("v", v, 0);
      crit_v = data.read_real_array("crit_v", 152, "n_step", n_step, 153);
      I = data.read_int_array("I", 154, "K", K, 155);
      // Only the lower bound is checked here; indexing omega later enforces I[k] <= omega_size.
      data.at_least("I", I, 1);
      one_sided = data.read_int("one_sided", 156);
      data.at_least("one_sided", one_sided, 0);
      data.at_most("one_sided", one_sided, 1);
      use_gap_prior = data.read_int("use_gap_prior", 157);
      data.at_least("use_gap_prior", use_gap_prior, 0);
      data.at_most("use_gap_prior", use_gap_prior, 1);
      use_inv_gamma_tau = data.read_int("use_inv_gamma_tau", 158);
      data.at_least("use_inv_gamma_tau", use_inv_gamma_tau, 0);
      data.at_most("use_inv_gamma_tau", use_inv_gamma_tau, 1);
      mu_sd = data.read_real("mu_sd", 159);
      data.at_least("mu_sd", mu_sd, 0);
      tau_sd = data.read_real("tau_sd", 160);
      data.at_least("tau_sd", tau_sd, 0);
      tau_alpha = data.read_real("tau_alpha", 161);
      data.at_least("tau_alpha", tau_alpha, 0);
      tau_beta = data.read_real("tau_beta", 162);
      data.at_least("tau_beta", tau_beta, 0);
      gap_meanlog = data.read_real("gap_meanlog", 163);
      gap_sdlog = data.read_real("gap_sdlog", 164);
      data.at_least("gap_sdlog", gap_sdlog, 0);
      gap_min = data.read_real("gap_min", 165);
      data.at_least("gap_min", gap_min, 0);
      statement_index = 166;
      // M = 1 gives num_gaps = 0, an empty mu_gap; M = 0 gives -1, which the next check rejects.
      num_gaps = M - 1;
      stan::math::validate_non_negative_index("mu_gap", "M - 1", num_gaps);
      statement_index = 168;
      // n_step is already limited to 1 or 2, so omega_size is 2 or 3 and the positive check cannot
      // fail here.
      omega_size = n_step + 1;
      stan::math::validate_positive_index("omega_raw", "n_step + 1", omega_size);
      statement_index = 173;
      stan::math::validate_non_negative_index("posterior_probs", "K", K);
    });
    // The last value is the number of free parameters: 1 for mu1, M - 1 gaps, M for tau, n_step
    // for omega_raw and M - 1 for theta, i.e. 3M + n_step - 1; with M = 3 and n_step = 2 it is 10.
    set_counts("model_selection_mix_namespace::model_selection_mix",
               {{"K", K}, {"M", M}, {"n_step", n_step}},
               tandrel::count_t{n_step} + 2 * tandrel::count_t{M} + (M - 1));
  }

  inline std::string model_name() const final { return "model_selection_mix"; }

  inline std::vector<std::string> model_compile_info() const noexcept {
    return std::vector<std::string>{"stanc_version = stanc3 v2.39.0",
                                    "stancflags = --allow-undefined"};
  }

  // Returns the log density at params_r__: Jacobian terms collected in lp__ by read_parameters
  // when jacobian__ is true, plus priors and the study likelihood collected in lp_accum__.
  template <bool propto__, bool jacobian__, typename VecR, typename VecI,
            stan::require_vector_like_t<VecR>* = nullptr,
            stan::require_vector_like_vt<std::is_integral, VecI>* = nullptr>
  inline stan::scalar_type_t<VecR> log_prob_impl(VecR& params_r__, VecI& params_i__,
                                                 std::ostream* pstream__ = nullptr) const {
    using T__ = stan::scalar_type_t<VecR>;
    T__ lp__(0.0);
    stan::math::accumulator<T__> lp_accum__;
    stan::io::deserializer<T__> in__(params_r__, params_i__);
    // NaN fill so an entry a helper fails to assign shows up as NaN rather than as a plausible
    // number.
    const T__ DUMMY_VAR__(std::numeric_limits<double>::quiet_NaN());
    tandrel::run_located(statement_locations.data(), [&](int& statement_index) {
      const auto [mu1, mu_gap, tau, omega_raw, theta]
          = read_parameters<jacobian__>(in__, lp__, statement_index);
      vector_t<T__> omega = vector_t<T__>::Constant(omega_size, DUMMY_VAR__);
      vector_t<T__> mu = vector_t<T__>::Constant(M, DUMMY_VAR__);
      // Builds mu from mu1 and mu_gap through the helper, which reports through the mu_entries
      // locations.
      tandrel::assign_ordered_means(mu, mu1, mu_gap, M, statement_index, mu_entries);
      statement_index = 20;
      // Running sum of a simplex, so omega never decreases and ends at 1: omega_raw = (0.2, 0.3,
      // 0.5) gives omega = (0.2, 0.5, 1.0).
      stan::model::assign(omega, stan::math::cumulative_sum(omega_raw),
                          "assigning variable omega");

      statement_index = 91;
      stan::math::validate_non_negative_index("log_theta", "M", M);
      vector_t<T__> log_theta = vector_t<T__>::Constant(M, DUMMY_VAR__);
      statement_index = 92;
      // A zero weight in theta gives -inf here, and log_sum_exp later treats that component as
      // having no mass.
      stan::model::assign(log_theta, stan::math::log(theta), "assigning variable log_theta");
      // The helper adds the priors on mu1, mu_gap, mu and tau, choosing their forms from the flags
      // packed by prior().
      prior().add_to(lp_accum__, mu1, mu_gap, mu, tau, statement_index, prior_entries);
      statement_index = 106;
      // Dirichlet with every concentration 1 is flat on the simplex, so this term and the next add
      // only a constant, which the <false> argument keeps.
      lp_accum__.add(
          stan::math::dirichlet_lpdf<false>(omega_raw, stan::math::rep_vector(1, omega_size)));
      statement_index = 107;
      lp_accum__.add(stan::math::dirichlet_lpdf<false>(theta, stan::math::rep_vector(1, M)));

      const tandrel::selection_steps selection = steps();
      const tandrel::study_entries at = study_at();
      // The selection weights' logs and tau[m]^2 once per evaluation rather
      // than once per study and component.
      const vector_t<T__> log_omega = stan::math::log(omega);
      const vector_t<T__> tau_sq = stan::math::elt_multiply(tau, tau);
      statement_index = 144;
      // Each study marginalizes the component: lps starts at log_theta, the helper adds each
      // component's term for study k using mu, tau_sq, log_omega and the selection steps, and
      // log_sum_exp sums over components. With M = 2, theta = (0.6, 0.4) and terms a and b, the
      // study adds log(0.6 e^a + 0.4 e^b). With K = 0 the loop is skipped and only the priors
      // count.
      for (int k = 1; k <= K; ++k) {
        statement_index = 108;
        stan::math::validate_non_negative_index("lps", "M", M);
        vector_t<T__> lps = vector_t<T__>::Constant(M, DUMMY_VAR__);
        statement_index = 109;
        stan::model::assign(lps, log_theta, "assigning variable lps");
        tandrel::add_selected_study(lps, rvalue(y, "y", index_uni(k)),
                                    rvalue(v, "v", index_uni(k)), rvalue(I, "I", index_uni(k)),
                                    mu, tau_sq, log_omega, selection, statement_index, at);
        statement_index = 142;
        lp_accum__.add(stan::math::log_sum_exp(lps));
      }
    });
    // lp__ holds the Jacobian terms from read_parameters; they join the total only here, after the
    // lambda.
    lp_accum__.add(lp__);
    return lp_accum__.sum();
  }

  // Writes one draw in output_length order: parameters always, then transformed parameters and
  // generated quantities as the flags ask; base_rng__ is used only by the literature simulation.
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
      // No Jacobian is needed here; lp__ only satisfies the reader's signature and is then
      // discarded.
      const auto [mu1, mu_gap, tau, omega_raw, theta]
          = read_parameters<false>(in__, lp__, statement_index);
      vector_t<double> omega = vector_t<double>::Constant(omega_size, NaN);
      vector_t<double> mu = vector_t<double>::Constant(M, NaN);
      out__.write(mu1);
      out__.write(mu_gap);
      out__.write(tau);
      out__.write(omega_raw);
      out__.write(theta);
      // Returns before any derived work when neither block is wanted, leaving only the parameter
      // values in vars__.
      if (!(emit_transformed_parameters__ || emit_generated_quantities__)) {
        return;
      }
      // mu and omega are built even when only generated quantities are requested, because the
      // steps below read them.
      tandrel::assign_ordered_means(mu, mu1, mu_gap, M, statement_index, mu_entries);
      statement_index = 20;
      stan::model::assign(omega, stan::math::cumulative_sum(omega_raw),
                          "assigning variable omega");
      if (emit_transformed_parameters__) {
        out__.write(omega);
        out__.write(mu);
      }
      if (!emit_generated_quantities__) {
        return;
      }
      statement_index = 8;
      vector_t<double> log_tau = vector_t<double>::Constant(M, NaN);
      stan::model::assign(log_tau, stan::math::log(tau), "assigning variable log_tau");
      // One row per study and one column per component, NaN until the membership step fills it.
      Eigen::Matrix<double, -1, -1> posterior_probs
          = Eigen::Matrix<double, -1, -1>::Constant(K, M, NaN);
      // int min marks the three counters as not yet set by the simulation.
      constexpr int unset = std::numeric_limits<int>::min();
      tandrel::literature_replicate literature{vector_t<double>::Constant(K, NaN),
                                               vector_t<double>::Constant(K, NaN), unset,
                                               unset, unset};
      vector_t<double> avg_omega = vector_t<double>::Constant(M, NaN);
      vector_t<double> theta_preselection = vector_t<double>::Constant(M, NaN);
      // Fills posterior_probs from theta, y, v, mu and tau; the preselection step reads these
      // probabilities, so it must run after this one.
      tandrel::assign_membership_probabilities(posterior_probs, theta, y, v, mu, tau, K, M,
                                               statement_index, membership_at);
      // Study k's weight is omega at index I[k]; rvalue throws when I[k] exceeds omega_size, e.g.
      // I[k] = 4 with n_step = 2.
      auto observed_weight = [&](int k) {
        return rvalue(omega, "omega", index_uni(rvalue(I, "I", index_uni(k))));
      };
      tandrel::assign_preselection_weights(avg_omega, theta_preselection, theta,
                                           posterior_probs, K, M, observed_weight,
                                           statement_index, preselection_at);
      // The study argument is ignored, so every study uses the same weight for a given interval.
      auto accept_weight = [&](int /* study */, int interval) {
        return rvalue(omega, "omega", index_uni(interval));
      };
      // Draws the replicated studies with base_rng__ from mu, tau, v, the membership probabilities
      // and theta_preselection, using accept_weight for each interval's weight.
      tandrel::simulate_literature(literature, base_rng__, steps(), v, mu, tau,
                                   posterior_probs, theta_preselection, K, accept_weight,
                                   statement_index, literature_at);
      statement_index = 13;
      // Throws when theta_preselection is not a simplex, which stops the draw before any generated
      // quantity is written.
      stan::math::check_simplex("model_selection_mix_namespace::write_array",
                                "theta_preselection", theta_preselection);
      // Written in the order of append_names and get_dims; reordering one without the others
      // misaligns every later column.
      out__.write(log_tau);
      out__.write(posterior_probs);
      out__.write(literature.y_rep);
      out__.write(literature.sd_rep);
      out__.write(avg_omega);
      out__.write(theta_preselection);
      out__.write(literature.filled);
      out__.write(literature.max_attempts);
      out__.write(literature.attempts);
    });
  }

  // Reverses read_parameters: constrained values are read in the same order and written in free
  // form. A lower-bounded value becomes log(x - bound), so tau = 2 gives log 2 ≈ 0.693, and a
  // simplex of n entries shrinks to n - 1 values.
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
      // mu1 has no constraint, so it is copied through unchanged.
      out__.write(in__.template read<double>());
      // mu_gap values must exceed gap_min for the logarithm to be finite.
      out__.write_free_lb(gap_min, read_constrained_vector(in__, "assigning variable mu_gap",
                                                           num_gaps, statement_index, 2));
      out__.write_free_lb(0, read_constrained_vector(in__, "assigning variable tau", M,
                                                     statement_index, 3));
      out__.write_free_simplex(read_constrained_vector(
          in__, "assigning variable omega_raw", omega_size, statement_index, 4));
      out__.write_free_simplex(read_constrained_vector(in__, "assigning variable theta", M,
                                                       statement_index, 5));
    });
  }

  // Same transform as unconstrain_array_impl, but takes values by name from context__. All five
  // validate calls run before the first read, so a failed check leaves vars__ unwritten.
  template <typename VecVar, stan::require_vector_t<VecVar>* = nullptr>
  inline void transform_inits_impl(const stan::io::var_context& context__, VecVar& vars__,
                                   std::ostream* pstream__ = nullptr) const {
    stan::io::serializer<double> out__(vars__);
    tandrel::run_located(statement_locations.data(), [&](int& statement_index) {
      tandrel::parameter_reader init(context__, statement_index);
      init.validate("mu1", 1);
      init.validate("mu_gap", 2, num_gaps);
      init.validate("tau", 3, M);
      init.validate("omega_raw", 4, omega_size);
      init.validate("theta", 5, M);
      out__.write(init.read_scalar("mu1", 1));
      out__.write_free_lb(gap_min, init.read_vector("mu_gap", 2, num_gaps));
      out__.write_free_lb(0, init.read_vector("tau", 3, M));
      out__.write_free_simplex(init.read_vector("omega_raw", 4, omega_size));
      out__.write_free_simplex(init.read_vector("theta", 5, M));
    });
  }

  // Gives 5 parameter names, plus 2 for transformed parameters and 9 for generated quantities, in
  // the order write_array_impl writes them; get_dims must return the same count.
  inline void get_param_names(std::vector<std::string>& names__,
                              const bool emit_transformed_parameters__ = true,
                              const bool emit_generated_quantities__ = true) const {
    names__ = std::vector<std::string>{"mu1", "mu_gap", "tau", "omega_raw", "theta"};
    if (emit_transformed_parameters__) {
      names__.emplace_back("omega");
      names__.emplace_back("mu");
    }
    if (emit_generated_quantities__) {
      for (const char* name :
           {"log_tau", "posterior_probs", "y_rep", "sd_rep", "avg_omega",
            "theta_preselection", "filled", "max_attempts", "attempts"}) {
        names__.emplace_back(name);
      }
    }
  }

  // Shapes in step with get_param_names: {} for a scalar, one size for a vector, and {K, M} for
  // posterior_probs.
  inline void get_dims(std::vector<std::vector<size_t>>& dimss__,
                       const bool emit_transformed_parameters__ = true,
                       const bool emit_generated_quantities__ = true) const {
    // The constructor has checked these values as non-negative, so the casts to size_t keep their
    // value.
    const size_t k = static_cast<size_t>(K), m = static_cast<size_t>(M);
    const size_t steps_size = static_cast<size_t>(omega_size);
    dimss__ = std::vector<std::vector<size_t>>{
        {}, {static_cast<size_t>(num_gaps)}, {m}, {steps_size}, {m}};
    if (emit_transformed_parameters__) {
      dimss__.push_back({steps_size});
      dimss__.push_back({m});
    }
    if (emit_generated_quantities__) {
      dimss__.push_back({m});
      dimss__.push_back({k, m});
      dimss__.push_back({k});
      dimss__.push_back({k});
      dimss__.push_back({m});
      dimss__.push_back({m});
      dimss__.push_back({});
      dimss__.push_back({});
      dimss__.push_back({});
    }
  }

  // A simplex_cut of 0 gives every simplex its full length, matching write_array_impl's output.
  inline void constrained_param_names(std::vector<std::string>& param_names__,
                                      bool emit_transformed_parameters__ = true,
                                      bool emit_generated_quantities__ = true) const final {
    append_names(param_names__, 0, emit_transformed_parameters__,
                 emit_generated_quantities__);
  }

  // A simplex_cut of 1 shortens omega_raw and theta by one name each; M = 3 and n_step = 2 give 2
  // names for each.
  inline void unconstrained_param_names(std::vector<std::string>& param_names__,
                                        bool emit_transformed_parameters__ = true,
                                        bool emit_generated_quantities__ = true) const final {
    append_names(param_names__, 1, emit_transformed_parameters__,
                 emit_generated_quantities__);
  }
};

}  // namespace model_selection_mix_namespace

#endif
