// Exceptions outside the standard logic and runtime kinds leaving a model
// routine: memory exhaustion and other std::exception kinds surface as
// stan::lang::located_exception naming their origin; anything else passes
// unchanged. Provoked through the two inputs a test controls: the engine of
// write_array and the named-value reader of transform_inits.
#include "random_effects_mix_fixture.hpp"
#include <functional>
#include <limits>
#include <new>
#include <stdexcept>

namespace re_test {
namespace {

const double nan_ = std::numeric_limits<double>::quiet_NaN();

const char* const tau_entry = " (in 'string', line 19, column 2 to column 25)";
const char* const component_draw_entry = " (in 'string', line 81, column 4 to column 43)";

struct unusual_error : std::exception {
  const char* what() const noexcept override { return "unusual error"; }
};

/** An engine whose first number raises whatever `raise` throws. */
struct raising_engine {
  using result_type = engine_t::result_type;
  static constexpr result_type min() { return engine_t::min(); }
  static constexpr result_type max() { return engine_t::max(); }
  result_type operator()() {
    raise();
    return min();
  }
  std::function<void()> raise;
};

/** Named initial values whose reading of `tau` raises whatever `raise` throws. */
class raising_context : public stan::io::array_var_context {
 public:
  raising_context(const re_data& d, const constrained_point& p, std::function<void()> raise)
      : array_var_context({"mu1", "mu_gap", "tau", "theta"}, p.flat(),
                          {{}, {size_t(d.M - 1)}, {size_t(d.M)}, {size_t(d.M)}}),
        raise_(std::move(raise)) {}

  std::vector<double> vals_r(const std::string& name) const override {
    if (name == "tau") {
      raise_();
    }
    return array_var_context::vals_r(name);
  }

 private:
  std::function<void()> raise_;
};

/** Runs `call`, expecting a located_exception<Kind> with exactly `message`. */
template <typename Kind, typename Call>
void expect_located(Call&& call, const std::string& message) {
  try {
    call();
    ADD_FAILURE() << "no exception";
  } catch (const stan::lang::located_exception<Kind>& e) {
    EXPECT_EQ(std::string(e.what()), message);
  } catch (const std::exception& e) {
    ADD_FAILURE() << "unexpected kind: " << e.what();
  }
}

// The first draw is the component of replicate slot 1. The parameters and
// mu are already written; every generated slot stays NaN.
TEST(Relocation, WriteArrayEngineFailures) {
  const re_data data;
  const auto model = data.model();
  Eigen::VectorXd u = to_eigen(unconstrained_point(data.M));
  engine_t unused;
  std::vector<double> expected
      = expected_output(data, unconstrained_point(data.M), true, false, unused);
  expected.resize(data.output_length(true, true), nan_);
  Eigen::VectorXd out;

  raising_engine exhausted{[] { throw std::bad_alloc(); }};
  expect_located<std::bad_alloc>(
      [&] { model->write_array(exhausted, u, out); },
      std::string("Exception: std::bad_alloc") + component_draw_entry
          + " [origin: bad_alloc]");
  EXPECT_TRUE(outputs_near(to_std(out), expected));

  raising_engine failing{[] { throw unusual_error(); }};
  expect_located<std::exception>(
      [&] { model->write_array(failing, u, out); },
      std::string("Exception: unusual error") + component_draw_entry
          + " [origin: unknown original type]");
  EXPECT_TRUE(outputs_near(to_std(out), expected));

  raising_engine foreign{[] { throw 17; }};
  try {
    model->write_array(foreign, u, out);
    ADD_FAILURE() << "no exception";
  } catch (int thrown) {
    EXPECT_EQ(thrown, 17);
  }
  EXPECT_TRUE(outputs_near(to_std(out), expected));
}

TEST(Relocation, TransformInitsReaderFailures) {
  const re_data data;
  const auto model = data.model();
  const stan::model::model_base& base = *model;
  const constrained_point point(data, unconstrained_point(data.M));
  Eigen::VectorXd dense = Eigen::VectorXd::Constant(4, 42.0);

  const raising_context exhausted(data, point, [] { throw std::bad_alloc(); });
  expect_located<std::bad_alloc>(
      [&] { base.transform_inits(exhausted, dense, nullptr); },
      std::string("Exception: std::bad_alloc") + tau_entry + " [origin: bad_alloc]");
  EXPECT_TRUE(same_bits(to_std(dense), std::vector<double>(4, 42.0)));

  const raising_context failing(data, point, [] { throw unusual_error(); });
  std::vector<double> out;
  std::vector<int> ints;
  expect_located<std::exception>(
      [&] { base.transform_inits(failing, ints, out, nullptr); },
      std::string("Exception: unusual error") + tau_entry
          + " [origin: unknown original type]");
}

}  // namespace
}  // namespace re_test
