// The random stream of write_array: the replicate's draws come only from the
// engine the caller passes, which each call advances in place.
#include "random_effects_mix_fixture.hpp"
#include <type_traits>

// The model interface hands write_array Stan's engine type, the engine of
// every fit object; the replays below rely on it being this one.
static_assert(std::is_same<stan::rng_t, boost::ecuyer1988>::value,
              "write_array is reached with boost::ecuyer1988");

namespace re_test {
namespace {

/** Forwards to boost::ecuyer1988 and counts the numbers taken from it. */
struct counting_engine {
  using result_type = engine_t::result_type;
  static constexpr result_type min() { return engine_t::min(); }
  static constexpr result_type max() { return engine_t::max(); }
  result_type operator()() {
    ++taken;
    return inner();
  }
  engine_t inner;
  long taken = 0;
};

/** y_rep of a full output (both flags). */
std::vector<double> y_rep_of(const re_data& d, const std::vector<double>& out) {
  const size_t first = 5 * d.M + d.K * d.M;
  return std::vector<double>(out.begin() + first, out.begin() + first + d.K);
}

TEST(WriteArrayStream, SameEngineStateGivesTheSameOutput) {
  const re_data data;
  const auto model = data.model();
  const std::vector<double> u = unconstrained_point(data.M);
  const engine_t start(31u);
  for (call_form form : all_call_forms) {
    SCOPED_TRACE(name_of(form));
    engine_t first = start;
    const std::vector<double> out = write_array_via(form, *model, first, u, true, true);
    for (int repeat = 0; repeat < 3; ++repeat) {
      engine_t again = start;
      EXPECT_TRUE(same_bits(write_array_via(form, *model, again, u, true, true), out));
      EXPECT_EQ(again, first);
    }
    engine_t other(32u);
    EXPECT_NE(y_rep_of(data, write_array_via(form, *model, other, u, true, true)),
              y_rep_of(data, out))
        << "the replicate does not depend on the engine";
  }
}

TEST(WriteArrayStream, ConsecutiveCallsContinueOneStream) {
  const re_data data;
  const auto model = data.model();
  const std::vector<double> u = unconstrained_point(data.M);
  for (call_form form : all_call_forms) {
    SCOPED_TRACE(name_of(form));
    engine_t rng(77u), replayed(77u);
    std::vector<std::vector<double>> outs;
    for (int call = 0; call < 3; ++call) {
      outs.push_back(write_array_via(form, *model, rng, u, true, true));
      EXPECT_TRUE(outputs_near(outs.back(), expected_output(data, u, true, true, replayed)))
          << "call " << call;
    }
    EXPECT_EQ(rng, replayed);
    EXPECT_NE(y_rep_of(data, outs[0]), y_rep_of(data, outs[1]));
    EXPECT_NE(y_rep_of(data, outs[1]), y_rep_of(data, outs[2]));
  }
}

// write_array is a template over the engine: through a counting wrapper it
// gives the output of the bare engine, and takes numbers only when a
// replicate is drawn (at least three per slot: component, study, normal).
TEST(WriteArrayStream, DrawsComeOnlyFromTheGivenEngine) {
  for (const re_data& data : {re_data(), re_data::with_sizes(0, 3)}) {
    const auto model = data.model();
    Eigen::VectorXd u_eigen = to_eigen(unconstrained_point(data.M));
    std::vector<double> u_std = unconstrained_point(data.M);
    std::vector<int> ints;
    for (bool tp : {false, true}) {
      for (bool gq : {false, true}) {
        SCOPED_TRACE(::testing::Message() << data << " tp=" << tp << " gq=" << gq);
        const long least = gq ? 3L * data.K : 0L;

        counting_engine counted{engine_t(3u)};
        engine_t bare(3u);
        Eigen::VectorXd out_counted, out_bare;
        model->write_array(counted, u_eigen, out_counted, tp, gq);
        model->write_array(bare, u_eigen, out_bare, tp, gq);
        EXPECT_TRUE(same_bits(to_std(out_counted), to_std(out_bare)));
        EXPECT_EQ(counted.inner, bare);
        EXPECT_GE(counted.taken, least);
        EXPECT_EQ(counted.taken == 0, least == 0);

        counting_engine counted_std{engine_t(3u)};
        std::vector<double> out_std;
        model->write_array(counted_std, u_std, ints, out_std, tp, gq);
        EXPECT_TRUE(same_bits(out_std, to_std(out_bare)));
        EXPECT_EQ(counted_std.taken, counted.taken);
      }
    }
  }
}

}  // namespace
}  // namespace re_test
