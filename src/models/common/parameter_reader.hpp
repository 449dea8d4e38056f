#ifndef TANDREL_MODELS_COMMON_PARAMETER_READER_HPP
#define TANDREL_MODELS_COMMON_PARAMETER_READER_HPP

#include <stan/model/model_header.hpp>
#include <models/common/grouped.hpp>
#include <models/common/value_count.hpp>
#include <limits>
#include <string>
#include <vector>

namespace tandrel {

/**
 * Reads constrained parameter values by name for transform_inits. All
 * parameters are validated before any value is read; each parameter's values
 * are then read under its entry, once they are known to be as many as its
 * dimensions hold, into storage that starts at quiet NaN.
 */
class parameter_reader {
 public:
  parameter_reader(const stan::io::var_context& context, int& statement_index)
      : context_(context), statement_index_(statement_index) {}

  template <typename... Sizes>
  void validate(const char* name, int entry, Sizes... sizes) {
    statement_index_ = entry;
    context_.validate_dims(stage, name, "double",
                           std::vector<size_t>{static_cast<size_t>(sizes)...});
  }

  double read_scalar(const char* name, int entry) {
    statement_index_ = entry;
    return counted(context_.vals_r(name), stage, name, 1)[0];
  }

  Eigen::Matrix<double, -1, 1> read_vector(const char* name, int entry, int size) {
    Eigen::Matrix<double, -1, 1> values = Eigen::Matrix<double, -1, 1>::Constant(
        size, std::numeric_limits<double>::quiet_NaN());
    statement_index_ = entry;
    const std::vector<double> flat = counted(context_.vals_r(name), stage, name, size);
    const std::string label = std::string("assigning variable ") + name;
    for (int i = 1; i <= size; ++i) {
      stan::model::assign(values, flat[i - 1], label.c_str(), stan::model::index_uni(i));
    }
    return values;
  }

  /** One vector of `size` per group, from values with the group index fastest. */
  groups_t<double> read_groups(const char* name, int entry, int groups, int size) {
    statement_index_ = entry;
    const std::vector<double> flat
        = counted(context_.vals_r(name), stage, name, static_cast<size_t>(groups) * size);
    const std::string label = std::string("assigning variable ") + name;
    size_t at = 0;
    return fill_by_element(groups, size, label.c_str(), [&] { return flat[at++]; });
  }

 private:
  static constexpr const char* stage = "parameter initialization";
  const stan::io::var_context& context_;
  int& statement_index_;
};

/**
 * Reads the next `size` constrained values of a flat vector for
 * unconstrain_array, under `entry`, into a vector that starts at quiet NaN.
 */
inline Eigen::Matrix<double, -1, 1> read_constrained_vector(
    stan::io::deserializer<double>& in, const char* label, int size,
    int& statement_index, int entry) {
  Eigen::Matrix<double, -1, 1> values = Eigen::Matrix<double, -1, 1>::Constant(
      size, std::numeric_limits<double>::quiet_NaN());
  statement_index = entry;
  stan::model::assign(values, in.read<Eigen::Matrix<double, -1, 1>>(size), label);
  return values;
}

}  // namespace tandrel

#endif
