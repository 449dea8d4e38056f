// Counts derived from data sizes where their 32-bit forms would overflow:
// the replicate sampler's attempt budget, and the output and parameter counts
// that a constructor checks before anything is sized from them.
#include "random_effects_mix_fixture.hpp"
#include <models/common/selection.hpp>
#include <limits>
#include <stdexcept>
#include <string>

namespace re_test {
namespace {

const int int_max = std::numeric_limits<int>::max();

TEST(AttemptBudget, IsFiftyAttemptsPerStudyForEveryK) {
  const std::vector<std::pair<int, tandrel::count_t>> cases{
      {0, 0},
      {1, 50},
      {42949672, 2147483600},  // the last K whose budget fits an int
      {42949673, 2147483650},
      {int_max, 107374182350}};
  for (const auto& c : cases) {
    EXPECT_EQ(tandrel::attempt_budget(c.first), c.second) << "K = " << c.first;
  }
}

/** The message of the length_error the constructor ends in, or "" if none. */
std::string constructor_error(const re_data& d) {
  try {
    d.model();
  } catch (const std::length_error& e) {
    return e.what();
  }
  return "";
}

TEST(ConstructorCounts, AreExactInTheErrorThatEndsTheConstructor) {
  const std::string function = "model_random_effects_mix_namespace::model_random_effects_mix";
  const std::string bound = ", but must be less than or equal to 2147483647";
  struct size_case {
    int K, M;
    std::string message;
  };
  const std::vector<size_case> cases{
      // 46341^2 membership probabilities alone pass 2^31 - 1
      {46341, 46341, "the number of output values is 2147812668 (K = 46341, M = 46341)"},
      {3, 800000000, "the number of unconstrained parameters is 2399999999 (K = 3, M = 800000000)"},
      {3, int_max, "the number of unconstrained parameters is 6442450940 (K = 3, M = 2147483647)"}};
  for (const auto& c : cases) {
    EXPECT_EQ(constructor_error(re_data::with_sizes(c.K, c.M)), function + ": " + c.message + bound);
  }
}

TEST(ConstructorCounts, SizeTheOutputsOfDataThatFit) {
  const re_data d = re_data::with_sizes(300, 5);
  const auto model = d.model();
  EXPECT_EQ(model->num_params_r(), 3u * 5 - 1);
  engine_t rng(1);
  std::vector<double> params_r(model->num_params_r(), 0.1), vars;
  std::vector<int> params_i;
  model->write_array(rng, params_r, params_i, vars);
  // parameters 3M, transformed parameters M, generated quantities M + K M + 2K
  EXPECT_EQ(vars.size(), 15u + 5 + 5 + 300 * 5 + 600);
}

}  // namespace
}  // namespace re_test
