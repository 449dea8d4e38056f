// The sixteen log-density entry points of the model interface, reached
// through a stan::model::model_base reference: four scalar and container
// forms, each with and without propto and jacobian.
#include "random_effects_mix_fixture.hpp"
#include <stdexcept>

namespace re_test {
namespace {

using stan::math::var;

enum class scalar_form { double_eigen, var_eigen, double_std, var_std };
constexpr scalar_form all_scalar_forms[] = {scalar_form::double_eigen, scalar_form::var_eigen,
                                            scalar_form::double_std, scalar_form::var_std};

const char* name_of(scalar_form form) {
  switch (form) {
    case scalar_form::double_eigen: return "double Eigen";
    case scalar_form::var_eigen: return "var Eigen";
    case scalar_form::double_std: return "double std::vector";
    default: return "var std::vector";
  }
}

/** Value, and for the autodiff forms the gradient, of one entry point. */
struct evaluation {
  double value;
  std::vector<double> gradient;
};

/** The entry point named by the two flags, for any argument form. */
template <typename X, typename... Ints>
auto entry_point(const stan::model::model_base& model, bool propto, bool jacobian, X& x,
                 Ints&... ints) {
  // The two flags pick one of four virtual methods on model_base. The trailing nullptr is passed
  // as the message stream argument.
  if (propto) {
    return jacobian ? model.log_prob_propto_jacobian(x, ints..., nullptr)
                    : model.log_prob_propto(x, ints..., nullptr);
  }
  return jacobian ? model.log_prob_jacobian(x, ints..., nullptr)
                  : model.log_prob(x, ints..., nullptr);
}

// Only the std::vector forms pass `ints` on, because the Eigen overloads take no integer list. A
// default-constructed list is what the other tests compare against.
evaluation evaluate(const stan::model::model_base& model, scalar_form form, bool propto,
                    bool jacobian, const std::vector<double>& u,
                    std::vector<int> ints = {}) {
  switch (form) {
    case scalar_form::double_eigen: {
      Eigen::VectorXd x = to_eigen(u);
      return {entry_point(model, propto, jacobian, x), {}};
    }
    case scalar_form::double_std: {
      std::vector<double> x = u;
      return {entry_point(model, propto, jacobian, x, ints), {}};
    }
    case scalar_form::var_eigen: {
      // Each autodiff evaluation puts a fresh copy of u on the tape, so no adjoints carry over
      // between calls.
      Eigen::Matrix<var, -1, 1> x = to_eigen(u).cast<var>();
      var lp = entry_point(model, propto, jacobian, x);
      // Adjoints are read into `result` before recover_memory, which releases the tape. The next
      // evaluation then starts from an empty tape.
      lp.grad();
      evaluation result{lp.val(), to_std(x.adj())};
      stan::math::recover_memory();
      return result;
    }
    default: {
      std::vector<var> x(u.begin(), u.end());
      var lp = entry_point(model, propto, jacobian, x, ints);
      lp.grad();
      evaluation result{lp.val(), {}};
      for (const var& xi : x) {
        result.gradient.push_back(xi.adj());
      }
      stan::math::recover_memory();
      return result;
    }
  }
}

::testing::AssertionResult same_evaluation(const evaluation& a, const evaluation& b) {
  // The value is compared first and its failure is returned unchanged, so the message names the
  // value rather than the gradient. For the double forms both gradients are empty and compare
  // equal.
  auto result = same_bits({a.value}, {b.value});
  return result ? same_bits(a.gradient, b.gradient) : result;
}

class LogProbEntryPoints : public ::testing::TestWithParam<re_data> {
 protected:
  // Members are initialised in declaration order, so `data` must stay above `model` and `u`, which
  // are built from it.
  const re_data& data = GetParam();
  const std::unique_ptr<model_t> model = data.model();
  const std::vector<double> u = unconstrained_point(data.M);
};

TEST_P(LogProbEntryPoints, ProptoEqualsNonProptoBitForBit) {
  for (scalar_form form : all_scalar_forms) {
    for (bool jacobian : {false, true}) {
      SCOPED_TRACE(::testing::Message() << name_of(form) << " jacobian=" << jacobian);
      // Within each scalar form and jacobian setting, dropping constants must not change the value
      // or gradient at all.
      EXPECT_TRUE(same_evaluation(evaluate(*model, form, true, jacobian, u),
                                  evaluate(*model, form, false, jacobian, u)));
    }
  }
}

// The difference is the log-Jacobian of the transforms: the free values of
// mu_gap and tau plus the simplex transform's own term. Its derivative is 0
// for mu1 and 1 for each free value of mu_gap and tau.
TEST_P(LogProbEntryPoints, JacobianAddsTheLogJacobianOfTheTransforms) {
  // `point` supplies the expected log-Jacobian at u.
  const constrained_point point(data, u);
  for (scalar_form form : all_scalar_forms) {
    for (bool propto : {false, true}) {
      SCOPED_TRACE(::testing::Message() << name_of(form) << " propto=" << propto);
      const evaluation with = evaluate(*model, form, propto, true, u);
      const evaluation without = evaluate(*model, form, propto, false, u);
      EXPECT_NEAR(with.value - without.value, point.log_jacobian, 1e-12);
      // For the double forms the gradient is empty and this loop checks nothing. With M = 3 the
      // bound 2M = 6 covers mu1 at 0, mu_gap at 1-2 and tau at 3-5, leaving theta's free values
      // out.
      for (size_t i = 0; i < with.gradient.size() && i < 2 * size_t(data.M); ++i) {
        EXPECT_NEAR(with.gradient[i] - without.gradient[i], i == 0 ? 0.0 : 1.0, 1e-12)
            << "unconstrained value " << i;
      }
    }
  }
}

// Containers agree bit for bit within a scalar type; the autodiff value
// matches the double value and its gradient matches central differences.
TEST_P(LogProbEntryPoints, DoubleAndAutodiffAgree) {
  for (bool propto : {false, true}) {
    for (bool jacobian : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "propto=" << propto << " jacobian=" << jacobian);
      const evaluation plain = evaluate(*model, scalar_form::double_eigen, propto, jacobian, u);
      const evaluation ad = evaluate(*model, scalar_form::var_eigen, propto, jacobian, u);
      EXPECT_TRUE(same_evaluation(
          evaluate(*model, scalar_form::double_std, propto, jacobian, u), plain));
      EXPECT_TRUE(
          same_evaluation(evaluate(*model, scalar_form::var_std, propto, jacobian, u), ad));
      // The tolerance is absolute for values below 1 in magnitude and relative above. For example,
      // plain.value = -250 allows a difference of 2.5e-10.
      EXPECT_NEAR(ad.value, plain.value, 1e-12 * std::max(1.0, std::abs(plain.value)));
      ASSERT_EQ(ad.gradient.size(), u.size());
      for (size_t i = 0; i < u.size(); ++i) {
        // With h = 1e-6 each central difference costs two extra double evaluations per
        // unconstrained value, for every flag pair.
        const double h = 1e-6;
        std::vector<double> up = u, down = u;
        up[i] += h;
        down[i] -= h;
        const double central
            = (evaluate(*model, scalar_form::double_eigen, propto, jacobian, up).value
               - evaluate(*model, scalar_form::double_eigen, propto, jacobian, down).value)
              / (2 * h);
        EXPECT_NEAR(ad.gradient[i], central, 1e-6 * std::max(1.0, std::abs(central)))
            << "unconstrained value " << i;
      }
    }
  }
}

TEST_P(LogProbEntryPoints, IntegerParameterListChangesNothing) {
  for (scalar_form form : {scalar_form::double_std, scalar_form::var_std}) {
    for (bool propto : {false, true}) {
      for (bool jacobian : {false, true}) {
        SCOPED_TRACE(::testing::Message()
                     << name_of(form) << " propto=" << propto << " jacobian=" << jacobian);
        // The arbitrary integers {3, -1, 42} must leave both value and gradient bit-identical to
        // an empty list.
        EXPECT_TRUE(same_evaluation(evaluate(*model, form, propto, jacobian, u, {3, -1, 42}),
                                    evaluate(*model, form, propto, jacobian, u)));
      }
    }
  }
}

TEST_P(LogProbEntryPoints, ExtraValuesAreIgnoredAndTooFewFail) {
  std::vector<double> longer = u;
  // The NaN in the extra tail would spread into the value if any appended entry were read.
  longer.insert(longer.end(), {5.0, -5.0, std::nan("")});
  const std::vector<double> shorter(u.begin(), u.end() - 1);
  for (scalar_form form : all_scalar_forms) {
    for (bool propto : {false, true}) {
      for (bool jacobian : {false, true}) {
        SCOPED_TRACE(::testing::Message()
                     << name_of(form) << " propto=" << propto << " jacobian=" << jacobian);
        const evaluation exact = evaluate(*model, form, propto, jacobian, u);
        evaluation extra = evaluate(*model, form, propto, jacobian, longer);
        // The var forms of `longer` return adjoints for the three appended values too. These are
        // trimmed so only the first u.size() are compared; the double forms stay empty.
        extra.gradient.resize(exact.gradient.size());
        EXPECT_TRUE(same_evaluation(extra, exact));
        try {
          evaluate(*model, form, propto, jacobian, shorter);
          ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
          EXPECT_TRUE(has_text(e.what(), "no more scalars to read"));
        }
        stan::math::recover_memory();
      }
    }
  }
}

std::vector<re_data> log_prob_data() {
  re_data normal_means = re_data::with_sizes(5, 2);
  // Both flags are switched relative to the default data, so the prior branches the default case
  // skips are also evaluated.
  normal_means.use_gap_prior = 0;
  normal_means.use_inv_gamma_tau = 1;
  re_data no_truncation;
  // A gap_min of 0 makes mu_gap's lower bound zero instead of the default truncation.
  no_truncation.gap_min = 0;
  return {re_data(), normal_means, no_truncation, re_data::with_sizes(0, 2),
          re_data::with_sizes(3, 1)};
}

INSTANTIATE_TEST_SUITE_P(Data, LogProbEntryPoints, ::testing::ValuesIn(log_prob_data()),
                         [](const auto& info) {
                           // The suffix separates the no-truncation case, which otherwise keeps
                           // the default data's sizes and could get the same case name and clash.
                           return case_name(info.param)
                                  + (info.param.gap_min == 0 ? "NoTruncation" : "");
                         });

}  // namespace
}  // namespace re_test
