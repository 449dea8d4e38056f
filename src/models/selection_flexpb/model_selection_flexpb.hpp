#ifndef TANDREL_MODELS_SELECTION_FLEXPB_MODEL_HPP
#define TANDREL_MODELS_SELECTION_FLEXPB_MODEL_HPP

#include <stan/model/model_header.hpp>
#include <models/common/data_reader.hpp>
#include <models/common/flat_names.hpp>
#include <models/common/grouped.hpp>
#include <models/common/located.hpp>
#include <models/common/model_interface.hpp>
#include <models/common/mixture.hpp>
#include <models/common/parameter_reader.hpp>
#include <models/common/selection.hpp>

namespace model_selection_flexpb_namespace {
using stan::model::index_uni;
using stan::model::rvalue;

stan::math::profile_map profiles__;

// Source locations of the model program's statements, declarations and sizes.
static constexpr std::array<const char*, 192> statement_locations = {
    " (found before start of program)",  // 0
    " (in 'string', line 24, column 2 to column 11)",  // 1
    " (in 'string', line 25, column 2 to column 36)",  // 2
    " (in 'string', line 26, column 2 to column 25)",  // 3
    " (in 'string', line 27, column 2 to column 39)",  // 4
    " (in 'string', line 28, column 2 to column 19)",  // 5
    " (in 'string', line 31, column 2 to column 36)",  // 6
    " (in 'string', line 32, column 2 to column 15)",  // 7
    " (in 'string', line 124, column 2 to column 31)",  // 8
    " (in 'string', line 125, column 2 to column 31)",  // 9
    " (in 'string', line 126, column 2 to column 18)",  // 10
    " (in 'string', line 127, column 2 to column 19)",  // 11
    " (in 'string', line 128, column 2 to column 22)",  // 12
    " (in 'string', line 129, column 2 to column 32)",  // 13
    " (in 'string', line 166, column 4 to column 19)",  // 14
    " (in 'string', line 167, column 4 to column 30)",  // 15
    " (in 'string', line 168, column 4 to column 21)",  // 16
    " (in 'string', line 33, column 2 to column 14)",  // 17
    " (in 'string', line 34, column 17 to column 47)",  // 18
    " (in 'string', line 34, column 2 to column 47)",  // 19
    " (in 'string', line 42, column 6 to column 45)",  // 20
    " (in 'string', line 40, column 6 to column 46)",  // 21
    " (in 'string', line 39, column 4 to line 42, column 45)",  // 22
    " (in 'string', line 38, column 17 to line 43, column 3)",  // 23
    " (in 'string', line 38, column 2 to line 43, column 3)",  // 24
    " (in 'string', line 131, column 11 to column 12)",  // 25
    " (in 'string', line 131, column 4 to column 26)",  // 26
    " (in 'string', line 134, column 6 to column 88)",  // 27
    " (in 'string', line 133, column 19 to line 135, column 5)",  // 28
    " (in 'string', line 133, column 4 to line 135, column 5)",  // 29
    " (in 'string', line 138, column 6 to column 77)",  // 30
    " (in 'string', line 137, column 19 to line 139, column 5)",  // 31
    " (in 'string', line 137, column 4 to line 139, column 5)",  // 32
    " (in 'string', line 130, column 17 to line 140, column 3)",  // 33
    " (in 'string', line 130, column 2 to line 140, column 3)",  // 34
    " (in 'string', line 150, column 6 to column 19)",  // 35
    " (in 'string', line 151, column 6 to column 19)",  // 36
    " (in 'string', line 153, column 8 to column 39)",  // 37
    " (in 'string', line 154, column 8 to column 17)",  // 38
    " (in 'string', line 155, column 8 to column 39)",  // 39
    " (in 'string', line 152, column 21 to line 156, column 7)",  // 40
    " (in 'string', line 152, column 6 to line 156, column 7)",  // 41
    " (in 'string', line 157, column 6 to column 31)",  // 42
    " (in 'string', line 149, column 19 to line 158, column 5)",  // 43
    " (in 'string', line 149, column 4 to line 158, column 5)",  // 44
    " (in 'string', line 160, column 11 to column 12)",  // 45
    " (in 'string', line 160, column 4 to column 29)",  // 46
    " (in 'string', line 162, column 6 to column 50)",  // 47
    " (in 'string', line 161, column 19 to line 163, column 5)",  // 48
    " (in 'string', line 161, column 4 to line 163, column 5)",  // 49
    " (in 'string', line 164, column 4 to column 62)",  // 50
    " (in 'string', line 148, column 9 to line 165, column 3)",  // 51
    " (in 'string', line 146, column 19 to column 38)",  // 52
    " (in 'string', line 146, column 4 to column 38)",  // 53
    " (in 'string', line 147, column 4 to column 31)",  // 54
    " (in 'string', line 144, column 14 to line 148, column 3)",  // 55
    " (in 'string', line 144, column 2 to line 165, column 3)",  // 56
    " (in 'string', line 170, column 6 to column 20)",  // 57
    " (in 'string', line 172, column 6 to column 58)",  // 58
    " (in 'string', line 175, column 13 to column 14)",  // 59
    " (in 'string', line 175, column 6 to column 20)",  // 60
    " (in 'string', line 176, column 21 to column 60)",  // 61
    " (in 'string', line 176, column 6 to column 60)",  // 62
    " (in 'string', line 177, column 6 to column 27)",  // 63
    " (in 'string', line 178, column 6 to column 35)",  // 64
    " (in 'string', line 180, column 6 to column 55)",  // 65
    " (in 'string', line 181, column 6 to column 58)",  // 66
    " (in 'string', line 182, column 6 to column 37)",  // 67
    " (in 'string', line 184, column 6 to column 40)",  // 68
    " (in 'string', line 186, column 8 to column 19)",  // 69
    " (in 'string', line 185, column 26 to line 187, column 7)",  // 70
    " (in 'string', line 185, column 6 to line 187, column 7)",  // 71
    " (in 'string', line 189, column 6 to column 27)",  // 72
    " (in 'string', line 192, column 10 to column 28)",  // 73
    " (in 'string', line 191, column 8 to line 192, column 28)",  // 74
    " (in 'string', line 190, column 26 to line 193, column 7)",  // 75
    " (in 'string', line 190, column 6 to line 193, column 7)",  // 76
    " (in 'string', line 195, column 6 to column 50)",  // 77
    " (in 'string', line 203, column 10 to column 22)",  // 78
    " (in 'string', line 204, column 10 to column 38)",  // 79
    " (in 'string', line 205, column 10 to column 40)",  // 80
    " (in 'string', line 202, column 42 to line 206, column 9)",  // 81
    " (in 'string', line 202, column 8 to line 206, column 9)",  // 82
    " (in 'string', line 201, column 13 to line 207, column 7)",  // 83
    " (in 'string', line 198, column 8 to column 20)",  // 84
    " (in 'string', line 199, column 8 to column 36)",  // 85
    " (in 'string', line 200, column 8 to column 38)",  // 86
    " (in 'string', line 196, column 25 to line 201, column 7)",  // 87
    " (in 'string', line 196, column 6 to line 207, column 7)",  // 88
    " (in 'string', line 169, column 50 to line 208, column 5)",  // 89
    " (in 'string', line 169, column 4 to line 208, column 5)",  // 90
    " (in 'string', line 211, column 8 to column 34)",  // 91
    " (in 'string', line 210, column 6 to line 211, column 34)",  // 92
    " (in 'string', line 209, column 20 to line 212, column 5)",  // 93
    " (in 'string', line 209, column 4 to line 212, column 5)",  // 94
    " (in 'string', line 46, column 9 to column 10)",  // 95
    " (in 'string', line 46, column 2 to column 35)",  // 96
    " (in 'string', line 56, column 4 to column 41)",  // 97
    " (in 'string', line 54, column 9 to line 57, column 3)",  // 98
    " (in 'string', line 50, column 4 to column 42)",  // 99
    " (in 'string', line 51, column 4 to column 62)",  // 100
    " (in 'string', line 53, column 6 to column 77)",  // 101
    " (in 'string', line 52, column 4 to line 53, column 77)",  // 102
    " (in 'string', line 49, column 26 to line 54, column 3)",  // 103
    " (in 'string', line 49, column 2 to line 57, column 3)",  // 104
    " (in 'string', line 62, column 4 to column 43)",  // 105
    " (in 'string', line 61, column 9 to line 63, column 3)",  // 106
    " (in 'string', line 60, column 4 to column 56)",  // 107
    " (in 'string', line 59, column 30 to line 61, column 3)",  // 108
    " (in 'string', line 59, column 2 to line 63, column 3)",  // 109
    " (in 'string', line 65, column 4 to column 69)",  // 110
    " (in 'string', line 64, column 2 to line 65, column 69)",  // 111
    " (in 'string', line 66, column 2 to column 53)",  // 112
    " (in 'string', line 69, column 11 to column 12)",  // 113
    " (in 'string', line 69, column 4 to column 30)",  // 114
    " (in 'string', line 70, column 4 to column 19)",  // 115
    " (in 'string', line 74, column 10 to column 69)",  // 116
    " (in 'string', line 75, column 10 to column 40)",  // 117
    " (in 'string', line 76, column 10 to line 79, column 14)",  // 118
    " (in 'string', line 73, column 21 to line 80, column 9)",  // 119
    " (in 'string', line 73, column 8 to line 80, column 9)",  // 120
    " (in 'string', line 72, column 21 to line 81, column 7)",  // 121
    " (in 'string', line 72, column 6 to line 81, column 7)",  // 122
    " (in 'string', line 84, column 10 to column 69)",  // 123
    " (in 'string', line 85, column 10 to column 40)",  // 124
    " (in 'string', line 86, column 10 to line 90, column 14)",  // 125
    " (in 'string', line 83, column 21 to line 91, column 9)",  // 126
    " (in 'string', line 83, column 8 to line 91, column 9)",  // 127
    " (in 'string', line 82, column 21 to line 92, column 7)",  // 128
    " (in 'string', line 82, column 6 to line 92, column 7)",  // 129
    " (in 'string', line 71, column 22 to line 93, column 5)",  // 130
    " (in 'string', line 71, column 4 to line 93, column 5)",  // 131
    " (in 'string', line 97, column 10 to column 69)",  // 132
    " (in 'string', line 98, column 10 to column 40)",  // 133
    " (in 'string', line 99, column 10 to line 103, column 15)",  // 134
    " (in 'string', line 96, column 21 to line 104, column 9)",  // 135
    " (in 'string', line 96, column 8 to line 104, column 9)",  // 136
    " (in 'string', line 95, column 21 to line 105, column 7)",  // 137
    " (in 'string', line 95, column 6 to line 105, column 7)",  // 138
    " (in 'string', line 108, column 10 to column 69)",  // 139
    " (in 'string', line 109, column 10 to column 40)",  // 140
    " (in 'string', line 110, column 10 to line 116, column 14)",  // 141
    " (in 'string', line 107, column 21 to line 117, column 9)",  // 142
    " (in 'string', line 107, column 8 to line 117, column 9)",  // 143
    " (in 'string', line 106, column 21 to line 118, column 7)",  // 144
    " (in 'string', line 106, column 6 to line 118, column 7)",  // 145
    " (in 'string', line 94, column 22 to line 119, column 5)",  // 146
    " (in 'string', line 94, column 4 to line 119, column 5)",  // 147
    " (in 'string', line 120, column 4 to column 31)",  // 148
    " (in 'string', line 68, column 17 to line 121, column 3)",  // 149
    " (in 'string', line 68, column 2 to line 121, column 3)",  // 150
    " (in 'string', line 2, column 2 to column 33)",  // 151
    " (in 'string', line 3, column 2 to column 17)",  // 152
    " (in 'string', line 4, column 2 to column 17)",  // 153
    " (in 'string', line 5, column 2 to column 17)",  // 154
    " (in 'string', line 6, column 9 to column 10)",  // 155
    " (in 'string', line 6, column 2 to column 14)",  // 156
    " (in 'string', line 7, column 18 to column 19)",  // 157
    " (in 'string', line 7, column 2 to column 23)",  // 158
    " (in 'string', line 8, column 8 to column 14)",  // 159
    " (in 'string', line 8, column 2 to column 28)",  // 160
    " (in 'string', line 9, column 8 to column 9)",  // 161
    " (in 'string', line 9, column 2 to column 26)",  // 162
    " (in 'string', line 10, column 8 to column 9)",  // 163
    " (in 'string', line 10, column 2 to column 37)",  // 164
    " (in 'string', line 11, column 2 to column 34)",  // 165
    " (in 'string', line 12, column 2 to column 38)",  // 166
    " (in 'string', line 13, column 2 to column 42)",  // 167
    " (in 'string', line 14, column 2 to column 22)",  // 168
    " (in 'string', line 15, column 2 to column 23)",  // 169
    " (in 'string', line 16, column 2 to column 26)",  // 170
    " (in 'string', line 17, column 2 to column 25)",  // 171
    " (in 'string', line 18, column 2 to column 19)",  // 172
    " (in 'string', line 19, column 2 to column 26)",  // 173
    " (in 'string', line 20, column 2 to column 24)",  // 174
    " (in 'string', line 21, column 8 to column 9)",  // 175
    " (in 'string', line 21, column 2 to column 42)",  // 176
    " (in 'string', line 25, column 24 to column 27)",  // 177
    " (in 'string', line 26, column 18 to column 19)",  // 178
    " (in 'string', line 27, column 8 to column 9)",  // 179
    " (in 'string', line 27, column 19 to column 27)",  // 180
    " (in 'string', line 28, column 10 to column 11)",  // 181
    " (in 'string', line 31, column 8 to column 9)",  // 182
    " (in 'string', line 31, column 18 to column 28)",  // 183
    " (in 'string', line 32, column 9 to column 10)",  // 184
    " (in 'string', line 124, column 9 to column 10)",  // 185
    " (in 'string', line 125, column 9 to column 10)",  // 186
    " (in 'string', line 125, column 12 to column 13)",  // 187
    " (in 'string', line 126, column 9 to column 10)",  // 188
    " (in 'string', line 127, column 9 to column 10)",  // 189
    " (in 'string', line 128, column 9 to column 10)",  // 190
    " (in 'string', line 129, column 10 to column 11)"};  // 191

// All members are const after construction, so the data fields below are written only by the
// constructor and are then read-only. The model_interface base is parameterised on this class
// itself.
class model_selection_flexpb final : public tandrel::model_interface<model_selection_flexpb> {
private:
  // This grants the base template access to the private helpers and fields below.
  friend class tandrel::model_interface<model_selection_flexpb>;
  // Number of critical values, checked to be 1 or 2; it sets omega_size to 2 or 3 and chooses the
  // study statement entries in study_at.
  int n_step;
  // Number of studies, at least 0; with K = 0 the likelihood loop adds nothing and the per-study
  // outputs are empty.
  int K;
  // Number of mixture components; although checked only against 0 here, M = 0 would make num_gaps
  // -1, which the constructor's index check rejects.
  int M;
  // Number of selection groups, at least 1; each group has its own omega vector of length
  // omega_size.
  int G;
  // Owning storage for y; the map y below views it.
  Eigen::Matrix<double, -1, 1> y_data__;
  Eigen::Matrix<double, -1, 1> v_data__;
  // Exactly n_step critical values, handed on through steps().
  std::vector<double> crit_v;
  // Per-study interval index, at least 1, used to pick one entry of the study's group's omega.
  std::vector<int> I;
  // Per-study group in 1..G, used to choose which row of omega and log_omega applies to the study.
  std::vector<int> grp;
  int one_sided;
  int use_gap_prior;
  int use_inv_gamma_tau;
  double mu_sd;
  double tau_sd;
  double tau_alpha;
  double tau_beta;
  double gap_meanlog;
  double gap_sdlog;
  double gap_min;
  // Per-group flag, 0 or 1: 1 makes that group's omega the running sum of its simplex, 0 fixes it
  // at all ones.
  std::vector<int> sel_free;
  // M - 1, the length of mu_gap.
  int num_gaps;
  // n_step + 1, the length of each group's omega_raw and omega.
  int omega_size;
  // Empty views until the constructor passes each of them to read_vector along with its storage
  // vector.
  Eigen::Map<Eigen::Matrix<double, -1, 1>> y{nullptr, 0};
  Eigen::Map<Eigen::Matrix<double, -1, 1>> v{nullptr, 0};

  template <typename T>
  using vector_t = tandrel::vector_t<T>;
  template <typename T>
  using groups_t = tandrel::groups_t<T>;

  // Fixed statement indices that are handed, together with statement_index, to the shared helpers,
  // so that each step inside a helper can be tied to an entry of statement_locations.
  static constexpr tandrel::ordered_means_entries mu_entries{17, 18, 19};
  static constexpr tandrel::mixture_prior_entries prior_entries{104, 99, 100, 102, 101,
                                                                97,  109, 107, 105};
  static constexpr tandrel::membership_entries membership_at{34, 25, 27, 29, 30, 32};
  static constexpr tandrel::preselection_entries preselection_at{35, 36, 37, 38, 39, 42,
                                                                 45, 47, 50, 52, 54};
  static constexpr tandrel::literature_entries literature_at{
      14, 15, 16, 57, 58, 59, 61, 63, 64, 65, 66, 67, 68, 74, 77, 82, 79, 80, 85, 86, 91};

  // Picks the indices for the per-study likelihood from one_sided and n_step; for example
  // one_sided = 0 and n_step = 2 gives {139, 140, 141}.
  tandrel::study_entries study_at() const {
    if (one_sided == 1) {
      return n_step == 1 ? tandrel::study_entries{116, 117, 118}
                         : tandrel::study_entries{123, 124, 125};
    }
    return n_step == 1 ? tandrel::study_entries{132, 133, 134}
                       : tandrel::study_entries{139, 140, 141};
  }

  tandrel::mixture_prior prior() const {
    // Positional aggregate initialisation, so this order must follow the field order of
    // tandrel::mixture_prior.
    return {M,           use_gap_prior, use_inv_gamma_tau, mu_sd,     tau_sd,
            tau_alpha,   tau_beta,      gap_meanlog,       gap_sdlog, gap_min};
  }

  // Shared by log_prob_impl and simulate_literature, so both apply the same thresholds.
  tandrel::selection_steps steps() const { return {one_sided, n_step, crit_v}; }

  /** The constrained parameters of one point. */
  template <typename T>
  struct parameters {
    // Unconstrained first mean, from which mu is built.
    T mu1;
    // M - 1 gaps, each at least gap_min.
    vector_t<T> mu_gap;
    // M scales, each at least 0.
    vector_t<T> tau;
    // G simplexes of length omega_size.
    groups_t<T> omega_raw;
    // Mixture weights, a simplex of length M.
    vector_t<T> theta;
  };

  /** Reads the parameters in vector order, adding the log-Jacobians to lp if asked. */
  template <bool jacobian, typename T, typename LP>
  parameters<T> read_parameters(stan::io::deserializer<T>& in, LP& lp,
                                int& statement_index) const {
    // The read order fixes the layout of the unconstrained vector. A simplex of length n takes n -
    // 1 free values, so the total is 1 + (M-1) + M + G·n_step + (M-1). For example, M = 3, G = 2
    // and n_step = 2 give 12, which matches the count passed to set_counts.
    parameters<T> p;
    // statement_index is set before each read, so a failing read is tied to that parameter's
    // entry.
    statement_index = 1;
    p.mu1 = in.template read<T>();
    statement_index = 2;
    // When jacobian is true, the log-Jacobian of each transform is added to lp; write_array_impl
    // passes false and a throwaway lp.
    p.mu_gap = in.template read_constrain_lb<vector_t<T>, jacobian>(gap_min, lp, num_gaps);
    statement_index = 3;
    p.tau = in.template read_constrain_lb<vector_t<T>, jacobian>(0, lp, M);
    statement_index = 4;
    p.omega_raw
        = in.template read_constrain_simplex<groups_t<T>, jacobian>(lp, G, omega_size);
    statement_index = 5;
    p.theta = in.template read_constrain_simplex<vector_t<T>, jacobian>(lp, M);
    return p;
  }

  /**
   * The ordered means, then each group's selection weights: the running sums
   * of its omega_raw when estimated, all 1 when fixed.
   */
  template <typename T>
  void assign_transformed(const parameters<T>& p, vector_t<T>& mu, groups_t<T>& omega,
                          int& statement_index) const {
    // Fills mu from mu1 and the M - 1 gaps.
    tandrel::assign_ordered_means(mu, p.mu1, p.mu_gap, M, statement_index, mu_entries);
    // The loop is 1-based because rvalue and assign with index_uni use 1-based positions.
    for (int g = 1; g <= G; ++g) {
      statement_index = 22;
      if (rvalue(sel_free, "sel_free", index_uni(g)) == 1) {
        statement_index = 21;
        // The running sum of a simplex is nondecreasing and ends at exactly 1; for example,
        // omega_raw[g] = (0.2, 0.3, 0.5) gives omega[g] = (0.2, 0.5, 1.0).
        stan::model::assign(omega,
                            stan::math::cumulative_sum(rvalue(p.omega_raw, "omega_raw",
                                                              index_uni(g))),
                            "assigning variable omega", index_uni(g));
      } else {
        statement_index = 20;
        // Fixed groups weight every interval by 1, so their log weights in log_prob_impl are all
        // 0.
        stan::model::assign(omega, stan::math::rep_vector(1.0, omega_size),
                            "assigning variable omega", index_uni(g));
      }
    }
  }

  template <typename T>
  groups_t<T> unset_groups(const T& fill) const {
    return groups_t<T>(G, vector_t<T>::Constant(omega_size, fill));
  }

  /** Length of write_array's output for the two flags. */
  size_t output_length(bool emit_transformed_parameters,
                       bool emit_generated_quantities) const {
    // The three sizes are constrained parameters, transformed parameters and generated quantities.
    // For example, M = 3, G = 2, n_step = 2 and K = 10 give 15, 9 and 62; the last is 30 for
    // posterior_probs, 9 for log_tau, avg_omega and theta_preselection, 20 for y_rep and sd_rep,
    // and 3 scalars.
    return output_blocks(emit_transformed_parameters, emit_generated_quantities,
                         3 * tandrel::count_t{M} + tandrel::count_t{G} * omega_size,
                         M + tandrel::count_t{G} * omega_size,
                         tandrel::count_t{K} * M + 3 * tandrel::count_t{M}
                             + 2 * tandrel::count_t{K} + 3);
  }

  /** Flat names; a simplex has `simplex_cut` fewer unconstrained names. */
  void append_names(std::vector<std::string>& names, int simplex_cut,
                    bool emit_transformed_parameters,
                    bool emit_generated_quantities) const {
    // The order and shapes here must match write_array_impl's writes and get_dims. simplex_cut = 1
    // drops the last free coordinate of each simplex, so omega_raw gets G×n_step names and theta
    // gets M - 1.
    tandrel::append_flat_names(names, "mu1");
    tandrel::append_flat_names(names, "mu_gap", num_gaps);
    tandrel::append_flat_names(names, "tau", M);
    tandrel::append_flat_names(names, "omega_raw", G, omega_size - simplex_cut);
    tandrel::append_flat_names(names, "theta", M - simplex_cut);
    if (emit_transformed_parameters) {
      tandrel::append_flat_names(names, "omega", G, omega_size);
      tandrel::append_flat_names(names, "mu", M);
    }
    // filled, max_attempts and attempts are scalars, so each adds exactly one name.
    if (emit_generated_quantities) {
      tandrel::append_flat_names(names, "log_tau", M);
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
  ~model_selection_flexpb() {}

  model_selection_flexpb(stan::io::var_context& context__, unsigned int random_seed__ = 0,
                         std::ostream* pstream__ = nullptr)
      : model_interface(0) {
    // Each read and check is paired with its own entry index, so an error can be tied to the
    // matching declaration.
    tandrel::run_located(statement_locations.data(), [&](int& statement_index) {
      tandrel::data_reader data(context__,
                                "model_selection_flexpb_namespace::model_selection_flexpb",
                                statement_index);
      // Data items are read and checked in declaration order, and sizes are read before the arrays
      // that depend on them, because K, n_step and G are used as the expected lengths.
      n_step = data.read_int("n_step", 151);
      // These bounds restrict n_step to 1 or 2.
      data.at_least("n_step", n_step, 1);
      data.at_most("n_step", n_step, 2);
      K = data.read_int("K", 152);
      data.at_least("K", K, 0);
      M = data.read_int("M", 153);
      data.at_least("M", M, 0);
      G = data.read_int("G", 154);
      data.at_least("G", G, 1);
      // y and v must have exactly K elements and are bound to their storage vectors.
      data.read_vector(y_data__, y, "y", 155, "K", K, 156);
      data.read_vector(v_data__, v, "v", 157, "K", K, 158);
      // The bound applies element by element, so each variance must be at least 0.
      data.at_least("v", v, 0);
      crit_v = data.read_real_array("crit_v", 159, "n_step", n_step, 160);
      I = data.read_int_array("I", 161, "K", K, 162);
      data.at_least("I", I, 1);
      grp = data.read_int_array("grp", 163, "K", K, 164);
      data.at_least("grp", grp, 1);
      // The upper bound keeps every grp value a valid index into omega and log_omega.
      data.at_most("grp", grp, G);
      one_sided = data.read_int("one_sided", 165);
      data.at_least("one_sided", one_sided, 0);
      data.at_most("one_sided", one_sided, 1);
      use_gap_prior = data.read_int("use_gap_prior", 166);
      data.at_least("use_gap_prior", use_gap_prior, 0);
      data.at_most("use_gap_prior", use_gap_prior, 1);
      use_inv_gamma_tau = data.read_int("use_inv_gamma_tau", 167);
      data.at_least("use_inv_gamma_tau", use_inv_gamma_tau, 0);
      data.at_most("use_inv_gamma_tau", use_inv_gamma_tau, 1);
      mu_sd = data.read_real("mu_sd", 168);
      data.at_least("mu_sd", mu_sd, 0);
      tau_sd = data.read_real("tau_sd", 169);
      data.at_least("tau_sd", tau_sd, 0);
      tau_alpha = data.read_real("tau_alpha", 170);
      data.at_least("tau_alpha", tau_alpha, 0);
      tau_beta = data.read_real("tau_beta", 171);
      data.at_least("tau_beta", tau_beta, 0);
      gap_meanlog = data.read_real("gap_meanlog", 172);
      gap_sdlog = data.read_real("gap_sdlog", 173);
      data.at_least("gap_sdlog", gap_sdlog, 0);
      gap_min = data.read_real("gap_min", 174);
      data.at_least("gap_min", gap_min, 0);
      sel_free = data.read_int_array("sel_free", 175, "G", G, 176);
      data.at_least("sel_free", sel_free, 0);
      data.at_most("sel_free", sel_free, 1);
      statement_index = 177;
      // num_gaps is derived before its check, so M = 0 fails here with num_gaps = -1.
      num_gaps = M - 1;
      stan::math::validate_non_negative_index("mu_gap", "M - 1", num_gaps);
      statement_index = 179;
      stan::math::validate_non_negative_index("omega_raw", "G", G);
      statement_index = 180;
      // With n_step limited to 1 or 2, omega_size is 2 or 3, which passes the positive check.
      omega_size = n_step + 1;
      stan::math::validate_positive_index("omega_raw", "n_step + 1", omega_size);
      statement_index = 186;
      stan::math::validate_non_negative_index("posterior_probs", "K", K);
    });
    // The final argument is the number of unconstrained values; for example, M = 2, G = 1 and
    // n_step = 1 give 1 + 1 + 4 = 6.
    set_counts("model_selection_flexpb_namespace::model_selection_flexpb",
               {{"K", K}, {"M", M}, {"G", G}, {"n_step", n_step}},
               tandrel::count_t{num_gaps} + tandrel::count_t{G} * n_step
                   + 2 * tandrel::count_t{M});
  }

  inline std::string model_name() const final { return "model_selection_flexpb"; }

  inline std::vector<std::string> model_compile_info() const noexcept {
    return std::vector<std::string>{"stanc_version = stanc3 v2.39.0",
                                    "stancflags = --allow-undefined"};
  }

  // propto__ is not read inside this body; jacobian__ is forwarded to read_parameters. Priors,
  // flat Dirichlet terms and one mixture term per study are summed into lp_accum__.
  template <bool propto__, bool jacobian__, typename VecR, typename VecI,
            stan::require_vector_like_t<VecR>* = nullptr,
            stan::require_vector_like_vt<std::is_integral, VecI>* = nullptr>
  inline stan::scalar_type_t<VecR> log_prob_impl(VecR& params_r__, VecI& params_i__,
                                                 std::ostream* pstream__ = nullptr) const {
    using T__ = stan::scalar_type_t<VecR>;
    // This holds only the Jacobian terms from read_parameters and is added to the accumulator
    // after the located block.
    T__ lp__(0.0);
    stan::math::accumulator<T__> lp_accum__;
    stan::io::deserializer<T__> in__(params_r__, params_i__);
    // NaN fill, so any entry that is never assigned stays visibly unset.
    const T__ DUMMY_VAR__(std::numeric_limits<double>::quiet_NaN());
    tandrel::run_located(statement_locations.data(), [&](int& statement_index) {
      const parameters<T__> p = read_parameters<jacobian__>(in__, lp__, statement_index);
      groups_t<T__> omega = unset_groups(DUMMY_VAR__);
      vector_t<T__> mu = vector_t<T__>::Constant(M, DUMMY_VAR__);
      assign_transformed(p, mu, omega, statement_index);

      statement_index = 95;
      stan::math::validate_non_negative_index("log_theta", "M", M);
      vector_t<T__> log_theta = vector_t<T__>::Constant(M, DUMMY_VAR__);
      statement_index = 96;
      // log_theta is computed once and then copied into each study's lps.
      stan::model::assign(log_theta, stan::math::log(p.theta), "assigning variable log_theta");
      prior().add_to(lp_accum__, p.mu1, p.mu_gap, mu, p.tau, statement_index, prior_entries);
      statement_index = 111;
      for (int g = 1; g <= G; ++g) {
        statement_index = 110;
        // A Dirichlet with all concentrations 1 has a constant density Γ(n); with <false> this
        // adds log((omega_size-1)!) per group, for example log 2 when omega_size = 3, and it does
        // not depend on the parameters.
        lp_accum__.add(stan::math::dirichlet_lpdf<false>(
            rvalue(p.omega_raw, "omega_raw", index_uni(g)),
            stan::math::rep_vector(1, omega_size)));
      }
      statement_index = 112;
      // The same flat Dirichlet applies to theta, adding the constant log((M-1)!).
      lp_accum__.add(stan::math::dirichlet_lpdf<false>(p.theta, stan::math::rep_vector(1, M)));

      const tandrel::selection_steps selection = steps();
      const tandrel::study_entries at = study_at();
      // Each group's log weights and tau[m]^2 once per evaluation rather than
      // once per study and component.
      groups_t<T__> log_omega;
      // There is one log-weight vector per group, in group order, so log_omega[g] lines up with
      // omega[g].
      log_omega.reserve(G);
      for (const auto& omega_g : omega) {
        log_omega.emplace_back(stan::math::log(omega_g));
      }
      // Squared scales are computed once for all studies and components.
      const vector_t<T__> tau_sq = stan::math::elt_multiply(p.tau, p.tau);
      statement_index = 150;
      // For each study, lps[m] starts at log theta[m], add_selected_study adds the study's term
      // under component m, and log_sum_exp then gives log Σ_m theta[m]·f_m without overflow.
      for (int k = 1; k <= K; ++k) {
        statement_index = 113;
        stan::math::validate_non_negative_index("lps", "M", M);
        vector_t<T__> lps = vector_t<T__>::Constant(M, DUMMY_VAR__);
        statement_index = 114;
        stan::model::assign(lps, log_theta, "assigning variable lps");
        statement_index = 115;
        // The study's group chooses which log weights apply; grp was bounded to 1..G in the
        // constructor.
        const int study_group = rvalue(grp, "grp", index_uni(k));
        const vector_t<T__>& log_omega_g = rvalue(log_omega, "omega", index_uni(study_group));
        tandrel::add_selected_study(lps, rvalue(y, "y", index_uni(k)),
                                    rvalue(v, "v", index_uni(k)), rvalue(I, "I", index_uni(k)),
                                    mu, tau_sq, log_omega_g, selection, statement_index, at);
        statement_index = 148;
        lp_accum__.add(stan::math::log_sum_exp(lps));
      }
    });
    // This is added after run_located returns, so both the Jacobian and the model terms reach the
    // sum.
    lp_accum__.add(lp__);
    return lp_accum__.sum();
  }

  // Parameters are read without a Jacobian and written back in constrained form. The early returns
  // make the output length follow the two flags in the same way as output_length and get_dims.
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
      const parameters<double> p = read_parameters<false>(in__, lp__, statement_index);
      groups_t<double> omega = unset_groups(NaN);
      vector_t<double> mu = vector_t<double>::Constant(M, NaN);
      out__.write(p.mu1);
      out__.write(p.mu_gap);
      out__.write(p.tau);
      // write_by_element writes omega_raw in the same element order that fill_by_element uses in
      // unconstrain_array_impl.
      tandrel::write_by_element(out__, p.omega_raw, omega_size);
      out__.write(p.theta);
      // With both flags off, only the constrained parameters are written.
      if (!(emit_transformed_parameters__ || emit_generated_quantities__)) {
        return;
      }
      // omega and mu are needed by the generated quantities even when
      // emit_transformed_parameters__ is false, so they are always computed here.
      assign_transformed(p, mu, omega, statement_index);
      if (emit_transformed_parameters__) {
        tandrel::write_by_element(out__, omega, omega_size);
        out__.write(mu);
      }
      if (!emit_generated_quantities__) {
        return;
      }
      statement_index = 8;
      vector_t<double> log_tau = vector_t<double>::Constant(M, NaN);
      stan::model::assign(log_tau, stan::math::log(p.tau), "assigning variable log_tau");
      Eigen::Matrix<double, -1, -1> posterior_probs
          = Eigen::Matrix<double, -1, -1>::Constant(K, M, NaN);
      // The lowest int marks the three counters as unset until simulate_literature assigns them.
      constexpr int unset = std::numeric_limits<int>::min();
      tandrel::literature_replicate literature{vector_t<double>::Constant(K, NaN),
                                               vector_t<double>::Constant(K, NaN), unset,
                                               unset, unset};
      vector_t<double> avg_omega = vector_t<double>::Constant(M, NaN);
      vector_t<double> theta_preselection = vector_t<double>::Constant(M, NaN);
      // Fills the K×M matrix of component membership probabilities, which the later steps use.
      tandrel::assign_membership_probabilities(posterior_probs, p.theta, y, v, mu, p.tau, K,
                                               M, statement_index, membership_at);
      // Returns omega for study k's group at the study's own interval I[k].
      auto observed_weight = [&](int k) {
        const int interval = rvalue(I, "I", index_uni(k));
        return rvalue(rvalue(omega, "omega", index_uni(rvalue(grp, "grp", index_uni(k)))),
                      "omega", index_uni(interval));
      };
      tandrel::assign_preselection_weights(avg_omega, theta_preselection, p.theta,
                                           posterior_probs, K, M, observed_weight,
                                           statement_index, preselection_at);
      // Like observed_weight, but the interval is given as an argument, so simulated studies can
      // be weighted by any interval of their group.
      auto accept_weight = [&](int study, int interval) {
        return rvalue(
            rvalue(omega, "omega", index_uni(rvalue(grp, "grp", index_uni(study)))),
            "omega", index_uni(interval));
      };
      // The draws come from base_rng__, so repeated calls with the same parameters can give
      // different replicates.
      tandrel::simulate_literature(literature, base_rng__, steps(), v, mu, p.tau,
                                   posterior_probs, theta_preselection, K, accept_weight,
                                   statement_index, literature_at);
      statement_index = 13;
      // Throws unless theta_preselection is a valid simplex, so no draw is written with invalid
      // weights.
      stan::math::check_simplex("model_selection_flexpb_namespace::write_array",
                                "theta_preselection", theta_preselection);
      // The write order must match the generated-quantity names in append_names and the dims in
      // get_dims.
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

  // This is the inverse of the constrain reads: constrained values are read in read_parameters
  // order, and their free forms are written in the same order.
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
      // mu1 has no constraint, so it is copied unchanged.
      out__.write(in__.template read<double>());
      // Only values above gap_min can be mapped here; each gap is written in its unbounded form.
      out__.write_free_lb(gap_min, read_constrained_vector(in__, "assigning variable mu_gap",
                                                           num_gaps, statement_index, 2));
      out__.write_free_lb(0, read_constrained_vector(in__, "assigning variable tau", M,
                                                     statement_index, 3));
      statement_index = 4;
      // omega_raw is read one element at a time into G vectors, and each is then reduced by one
      // free coordinate.
      const groups_t<double> omega_raw = tandrel::fill_by_element(
          G, omega_size, "assigning variable omega_raw",
          [&] { return in__.template read<double>(); });
      out__.write_free_simplex(omega_raw);
      out__.write_free_simplex(read_constrained_vector(in__, "assigning variable theta", M,
                                                       statement_index, 5));
    });
  }

  template <typename VecVar, stan::require_vector_t<VecVar>* = nullptr>
  inline void transform_inits_impl(const stan::io::var_context& context__, VecVar& vars__,
                                   std::ostream* pstream__ = nullptr) const {
    // This produces the same unconstrained layout as unconstrain_array_impl, but reads from a
    // named context.
    stan::io::serializer<double> out__(vars__);
    tandrel::run_located(statement_locations.data(), [&](int& statement_index) {
      tandrel::parameter_reader init(context__, statement_index);
      // Every shape is validated before anything is written, so a bad init fails before any
      // output.
      init.validate("mu1", 1);
      init.validate("mu_gap", 2, num_gaps);
      init.validate("tau", 3, M);
      init.validate("omega_raw", 4, G, omega_size);
      init.validate("theta", 5, M);
      out__.write(init.read_scalar("mu1", 1));
      out__.write_free_lb(gap_min, init.read_vector("mu_gap", 2, num_gaps));
      out__.write_free_lb(0, init.read_vector("tau", 3, M));
      out__.write_free_simplex(init.read_groups("omega_raw", 4, G, omega_size));
      out__.write_free_simplex(init.read_vector("theta", 5, M));
    });
  }

  inline void get_param_names(std::vector<std::string>& names__,
                              const bool emit_transformed_parameters__ = true,
                              const bool emit_generated_quantities__ = true) const {
    // There is one base name per variable, in write order, without element suffixes.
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

  inline void get_dims(std::vector<std::vector<size_t>>& dimss__,
                       const bool emit_transformed_parameters__ = true,
                       const bool emit_generated_quantities__ = true) const {
    // Scalars get an empty dimension list; the entries are listed in the same order as the names
    // in get_param_names.
    const size_t k = static_cast<size_t>(K), m = static_cast<size_t>(M);
    const size_t groups = static_cast<size_t>(G);
    const size_t steps_size = static_cast<size_t>(omega_size);
    // omega_raw and omega are reported as G×omega_size, matching their constrained output length.
    dimss__ = std::vector<std::vector<size_t>>{
        {}, {static_cast<size_t>(num_gaps)}, {m}, {groups, steps_size}, {m}};
    if (emit_transformed_parameters__) {
      dimss__.push_back({groups, steps_size});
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

  inline void constrained_param_names(std::vector<std::string>& param_names__,
                                      bool emit_transformed_parameters__ = true,
                                      bool emit_generated_quantities__ = true) const final {
    // simplex_cut = 0 keeps the full simplex lengths for constrained names.
    append_names(param_names__, 0, emit_transformed_parameters__,
                 emit_generated_quantities__);
  }

  inline void unconstrained_param_names(std::vector<std::string>& param_names__,
                                        bool emit_transformed_parameters__ = true,
                                        bool emit_generated_quantities__ = true) const final {
    // simplex_cut = 1 matches the free lengths written by unconstrain_array_impl and
    // transform_inits_impl.
    append_names(param_names__, 1, emit_transformed_parameters__,
                 emit_generated_quantities__);
  }
};

}  // namespace model_selection_flexpb_namespace

#endif
