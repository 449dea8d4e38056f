// write_array of the random-effects mixture model: output layout for each
// combination of the two flags, sizing and NaN fill of the output, and the
// length of the unconstrained input.
#include "random_effects_mix_fixture.hpp"
#include <limits>
#include <stdexcept>
#include <tuple>

namespace re_test {
namespace {

const double nan_ = std::numeric_limits<double>::quiet_NaN();

const char* const mu1_entry = " (in 'string', line 17, column 2 to column 11)";
const char* const mu_gap_entry = " (in 'string', line 18, column 2 to column 36)";
const char* const tau_entry = " (in 'string', line 19, column 2 to column 25)";
const char* const theta_entry = " (in 'string', line 20, column 2 to column 19)";
const char* const log_weight_entry = " (in 'string', line 71, column 6 to column 88)";

class WriteArrayLayout
    : public ::testing::TestWithParam<std::tuple<re_data, bool, bool>> {};

// Every slot of the output, in all four forms, against the values computed
// from the model's definition; the engine ends where replaying the replicate's
// draws leaves it, and is untouched when no replicate is drawn.
TEST_P(WriteArrayLayout, HoldsTheDefinedValuesInOrder) {
  const auto& [data, tp, gq] = GetParam();
  const auto model = data.model();
  const std::vector<double> u = unconstrained_point(data.M);
  const engine_t start(20240607u);
  engine_t replayed = start;
  const std::vector<double> expected = expected_output(data, u, tp, gq, replayed);
  ASSERT_EQ(expected.size(), data.output_length(tp, gq));
  if (!gq || data.K == 0) {
    ASSERT_EQ(replayed, start);
  }
  for (call_form form : all_call_forms) {
    SCOPED_TRACE(name_of(form));
    engine_t rng = start;
    EXPECT_TRUE(outputs_near(write_array_via(form, *model, rng, u, tp, gq), expected));
    EXPECT_EQ(rng, replayed);
  }
}

std::vector<re_data> layout_data() {
  re_data normal_means = re_data::with_sizes(5, 2);
  normal_means.use_gap_prior = 0;
  normal_means.use_inv_gamma_tau = 1;
  return {re_data(), re_data::with_sizes(0, 2), re_data::with_sizes(3, 1),
          re_data::with_sizes(9, 4), normal_means};
}

std::string layout_case_name(
    const ::testing::TestParamInfo<WriteArrayLayout::ParamType>& info) {
  const auto& [data, tp, gq] = info.param;
  return case_name(data) + (tp ? "_tp" : "") + (gq ? "_gq" : "");
}

INSTANTIATE_TEST_SUITE_P(DataAndFlags, WriteArrayLayout,
                         ::testing::Combine(::testing::ValuesIn(layout_data()),
                                            ::testing::Bool(), ::testing::Bool()),
                         layout_case_name);

// y is not checked by the data block, so a NaN estimate fails the membership
// probabilities: the parameters and mu are written, every generated slot
// stays NaN, whatever the output held before.
TEST(WriteArrayOutput, IsSizedAndFilledWithNaNBeforeTheBody) {
  re_data data;
  data.y[2] = nan_;
  const auto model = data.model();
  const std::vector<double> u = unconstrained_point(data.M);
  const size_t n = data.output_length(true, true);
  engine_t replayed;
  std::vector<double> expected = expected_output(data, u, true, false, replayed);
  expected.resize(n, nan_);

  for (size_t incoming : {size_t{0}, size_t{2}, n, n + 50}) {
    SCOPED_TRACE(incoming);
    Eigen::VectorXd dense = Eigen::VectorXd::Constant(incoming, 7.0);
    const double* storage = dense.data();
    Eigen::VectorXd u_eigen = to_eigen(u);
    engine_t rng;
    try {
      model->write_array(rng, u_eigen, dense);
      ADD_FAILURE() << "no exception";
    } catch (const std::domain_error& e) {
      EXPECT_TRUE(has_text(e.what(), "normal_lpdf: Random variable is nan"));
      EXPECT_TRUE(has_text(e.what(), log_weight_entry));
    }
    EXPECT_TRUE(outputs_near(to_std(dense), expected));
    if (incoming == n) {
      EXPECT_EQ(dense.data(), storage) << "an output of the right length is reused";
    }

    std::vector<double> out(incoming, 7.0), u_std = u;
    std::vector<int> ints;
    EXPECT_THROW(model->write_array(rng, u_std, ints, out), std::domain_error);
    EXPECT_TRUE(outputs_near(out, expected));
  }
}

// A successful call into a dense output of the right length reuses it too.
TEST(WriteArrayOutput, DenseOutputOfTheRightLengthKeepsItsStorage) {
  const re_data data;
  const auto model = data.model();
  Eigen::VectorXd u = to_eigen(unconstrained_point(data.M));
  for (bool tp : {false, true}) {
    for (bool gq : {false, true}) {
      Eigen::VectorXd out = Eigen::VectorXd::Constant(data.output_length(tp, gq), 7.0);
      const double* storage = out.data();
      engine_t rng;
      model->write_array(rng, u, out, tp, gq);
      EXPECT_EQ(out.data(), storage) << "tp=" << tp << " gq=" << gq;
      EXPECT_EQ(static_cast<size_t>(out.size()), data.output_length(tp, gq));
    }
  }
}

TEST(WriteArrayInput, ValuesBeyondTheUnconstrainedCountAreIgnored) {
  const re_data data;
  const auto model = data.model();
  const std::vector<double> u = unconstrained_point(data.M);
  std::vector<double> longer = u;
  longer.insert(longer.end(), {100.0, -100.0, nan_, 3.0, 4.0});
  for (call_form form : all_call_forms) {
    SCOPED_TRACE(name_of(form));
    engine_t rng_exact(99u), rng_longer(99u);
    EXPECT_TRUE(same_bits(write_array_via(form, *model, rng_longer, longer, true, true),
                          write_array_via(form, *model, rng_exact, u, true, true)));
    EXPECT_EQ(rng_longer, rng_exact);
  }
}

// Cut at each parameter in turn (M = 3: mu1 at 0, mu_gap at 1-2, tau at 3-5,
// theta's free values at 6-7), the read that runs out fails under its
// parameter's location and the output is all NaN.
TEST(WriteArrayInput, ShorterInputFailsAtTheFirstReadThatRunsOut) {
  const re_data data;
  const auto model = data.model();
  const std::vector<double> u = unconstrained_point(data.M);
  const struct {
    size_t length;
    const char* entry;
  } cases[] = {{0, mu1_entry},  {1, mu_gap_entry}, {2, mu_gap_entry}, {3, tau_entry},
               {5, tau_entry},  {6, theta_entry},  {7, theta_entry}};
  for (const auto& c : cases) {
    const std::vector<double> shorter(u.begin(), u.begin() + c.length);
    for (call_form form : all_call_forms) {
      for (bool gq : {false, true}) {
        SCOPED_TRACE(::testing::Message() << "length " << c.length << ", "
                                          << name_of(form) << ", gq=" << gq);
        const engine_t start(5u);
        engine_t rng = start;
        std::vector<double> out(data.output_length(true, gq), 7.0);
        try {
          write_array_via(form, *model, rng, shorter, true, gq, out);
          ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
          EXPECT_EQ(std::string(e.what()),
                    std::string("Exception: no more scalars to read") + c.entry);
        }
        EXPECT_EQ(out.size(), data.output_length(true, gq));
        EXPECT_TRUE(all_nan(out));
        EXPECT_EQ(rng, start);
      }
    }
  }
}

}  // namespace
}  // namespace re_test
