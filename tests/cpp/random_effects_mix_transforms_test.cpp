// From constrained values back to the unconstrained space: transform_inits
// (values by name) and unconstrain_array (one flat vector), reached through
// the model interface.
#include "random_effects_mix_fixture.hpp"
#include <limits>
#include <stdexcept>

namespace re_test {
namespace {

const double nan_ = std::numeric_limits<double>::quiet_NaN();

const char* const mu_gap_entry = " (in 'string', line 18, column 2 to column 36)";
const char* const tau_entry = " (in 'string', line 19, column 2 to column 25)";
const char* const theta_entry = " (in 'string', line 20, column 2 to column 19)";

/** Named constrained values, as initial values arrive. */
stan::io::array_var_context inits(const re_data& d, const constrained_point& p) {
  const std::vector<double> flat = p.flat();
  const size_t m = static_cast<size_t>(d.M);
  return stan::io::array_var_context({"mu1", "mu_gap", "tau", "theta"}, flat,
                                     {{}, {m - 1}, {m}, {m}});
}

class TransformInits : public ::testing::TestWithParam<re_data> {};

// The incoming length of the dense output does not matter and its values are
// never read; both forms give the point the constrained values came from.
TEST_P(TransformInits, DenseOutputOfAnyIncomingLengthGetsTheSameValues) {
  const re_data& data = GetParam();
  const auto model = data.model();
  const stan::model::model_base& base = *model;
  const std::vector<double> u = unconstrained_point(data.M);
  const stan::io::array_var_context context = inits(data, constrained_point(data, u));

  std::vector<double> from_std(5, 42.0);
  std::vector<int> ints{1, 2};
  base.transform_inits(context, ints, from_std, nullptr);
  EXPECT_TRUE(outputs_near(from_std, u));

  for (Eigen::Index incoming : {Eigen::Index(0), Eigen::Index(u.size()), Eigen::Index(100)}) {
    SCOPED_TRACE(incoming);
    Eigen::VectorXd dense = Eigen::VectorXd::Constant(incoming, 42.0);
    base.transform_inits(context, dense, nullptr);
    EXPECT_TRUE(same_bits(to_std(dense), from_std));
  }
}

INSTANTIATE_TEST_SUITE_P(Data, TransformInits,
                         ::testing::Values(re_data(), re_data::with_sizes(4, 1)),
                         [](const auto& info) { return case_name(info.param); });

// The dense form writes its output only once every value has been freed.
TEST(TransformInitsFailure, LeavesTheDenseOutputAsItWas) {
  const re_data data;
  const auto model = data.model();
  const stan::model::model_base& base = *model;
  const constrained_point valid(data, unconstrained_point(data.M));
  const struct {
    const char* what;
    std::vector<double> constrained_point::*vector;
    size_t index;
    double value;
    const char* entry;
  } cases[] = {{"negative tau", &constrained_point::tau, 1, -0.5, tau_entry},
               {"theta off the simplex", &constrained_point::theta, 0, 0.9, theta_entry},
               {"gap below gap_min", &constrained_point::mu_gap, 1, 0.05, mu_gap_entry}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    constrained_point bad = valid;
    (bad.*c.vector)[c.index] = c.value;
    const stan::io::array_var_context context = inits(data, bad);
    Eigen::VectorXd dense = Eigen::VectorXd::Constant(100, 42.0);
    try {
      base.transform_inits(context, dense, nullptr);
      ADD_FAILURE() << "no exception";
    } catch (const std::domain_error& e) {
      EXPECT_TRUE(has_text(e.what(), c.entry));
    }
    EXPECT_TRUE(same_bits(to_std(dense), std::vector<double>(100, 42.0)));
  }
}

// The flat constrained values of write_array map back to the point; values
// after the first 3M are ignored.
TEST(UnconstrainArray, InvertsWriteArrayAndIgnoresExtraValues) {
  const re_data data;
  const auto model = data.model();
  const stan::model::model_base& base = *model;
  const std::vector<double> u = unconstrained_point(data.M);
  std::vector<double> constrained = constrained_point(data, u).flat();

  std::vector<double> from_std;
  base.unconstrain_array(constrained, from_std, nullptr);
  EXPECT_TRUE(outputs_near(from_std, u));
  Eigen::VectorXd dense;
  base.unconstrain_array(to_eigen(constrained), dense, nullptr);
  EXPECT_TRUE(same_bits(to_std(dense), from_std));

  constrained.insert(constrained.end(), {1.0, -1.0, nan_, 0.0, 9.0});
  std::vector<double> from_longer;
  base.unconstrain_array(constrained, from_longer, nullptr);
  EXPECT_TRUE(same_bits(from_longer, from_std));
}

// A failure keeps the free values written before it and leaves quiet NaN in
// every later slot, whatever the output held. M = 3: mu1 frees to slot 0,
// mu_gap to 1-2, tau to 3-5, theta to 6-7.
TEST(UnconstrainArray, FailureLeavesNaNInLaterSlots) {
  const re_data data;
  const auto model = data.model();
  const stan::model::model_base& base = *model;
  const std::vector<double> u = unconstrained_point(data.M);
  const std::vector<double> valid = constrained_point(data, u).flat();
  const struct {
    const char* what;
    size_t cut;  // input length, or 0 for all of it
    size_t slot;
    double value;
    size_t written;
    std::string message;
  } cases[] = {
      {"one value short", 8, 0, valid[0], 6,
       std::string("Exception: no more scalars to read") + theta_entry},
      {"gap below gap_min", 0, 2, 0.09, 1,
       std::string("Exception: lb_free: Lower bounded variable[2] is 0.09, but must be "
                   "greater than or equal to 0.100000")
           + mu_gap_entry},
      {"negative tau", 0, 3, -0.5, 3,
       std::string("Exception: lb_free: Lower bounded variable[1] is -0.5, but must be "
                   "greater than or equal to 0.000000")
           + tau_entry},
      {"NaN tau", 0, 5, nan_, 3, tau_entry},
      {"theta off the simplex", 0, 6, 0.9, 6, theta_entry},
  };
  for (const auto& c : cases) {
    std::vector<double> input = valid;
    input[c.slot] = c.value;
    if (c.cut > 0) {
      input.resize(c.cut);
    }
    std::vector<double> expected(u.begin(), u.begin() + c.written);
    expected.resize(u.size(), nan_);
    for (size_t incoming : {size_t(0), u.size(), size_t(20)}) {
      SCOPED_TRACE(::testing::Message() << c.what << ", incoming length " << incoming);
      std::vector<double> out_std(incoming, 7.0);
      Eigen::VectorXd out_dense = Eigen::VectorXd::Constant(incoming, 7.0);
      for (bool dense : {false, true}) {
        try {
          if (dense) {
            base.unconstrain_array(to_eigen(input), out_dense, nullptr);
          } else {
            base.unconstrain_array(input, out_std, nullptr);
          }
          ADD_FAILURE() << "no exception";
        } catch (const std::exception& e) {
          EXPECT_TRUE(has_text(e.what(), c.message));
        }
      }
      EXPECT_TRUE(outputs_near(out_std, expected));
      EXPECT_TRUE(outputs_near(to_std(out_dense), expected));
    }
  }
}

}  // namespace
}  // namespace re_test
