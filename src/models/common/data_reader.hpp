#ifndef TANDREL_MODELS_COMMON_DATA_READER_HPP
#define TANDREL_MODELS_COMMON_DATA_READER_HPP

#include <stan/model/model_header.hpp>
#include <models/common/value_count.hpp>
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace tandrel {

/**
 * The data-reading protocol shared by the model constructors. Each item is
 * validated by the reader before it is read, starts at its marker value and is
 * then filled from the reader once its values are known to be as many as its
 * dimensions hold; the statement index is set to the item's size entry for its
 * size check and to its declaration entry for everything else, so the bound
 * checks that follow a read run under the declaration entry.
 */
class data_reader {
 public:
  data_reader(const stan::io::var_context& context, const char* function,
              int& statement_index)
      : context_(context), function_(function), statement_index_(statement_index) {}

  int read_int(const char* name, int entry) {
    statement_index_ = entry;
    context_.validate_dims(stage, name, "int", std::vector<size_t>{});
    int value = std::numeric_limits<int>::min();
    value = int_values(name, 1)[0];
    return value;
  }

  double read_real(const char* name, int entry) {
    statement_index_ = entry;
    context_.validate_dims(stage, name, "double", std::vector<size_t>{});
    double value = std::numeric_limits<double>::quiet_NaN();
    value = counted(context_.vals_r(name), stage, name, 1)[0];
    return value;
  }

  /** Fills `storage` and points `view` at it before any value is read. */
  void read_vector(Eigen::Matrix<double, -1, 1>& storage,
                   Eigen::Map<Eigen::Matrix<double, -1, 1>>& view,
                   const char* name, int size_entry, const char* size_text,
                   int size, int entry) {
    statement_index_ = size_entry;
    stan::math::validate_non_negative_index(name, size_text, size);
    statement_index_ = entry;
    context_.validate_dims(stage, name, "double",
                           std::vector<size_t>{static_cast<size_t>(size)});
    storage = Eigen::Matrix<double, -1, 1>::Constant(
        size, std::numeric_limits<double>::quiet_NaN());
    new (&view) Eigen::Map<Eigen::Matrix<double, -1, 1>>(storage.data(), size);
    const std::vector<double> flat = counted(context_.vals_r(name), stage, name, size);
    const std::string label = std::string("assigning variable ") + name;
    for (int i = 1; i <= size; ++i) {
      stan::model::assign(view, flat[i - 1], label.c_str(),
                          stan::model::index_uni(i));
    }
  }

  std::vector<double> read_real_array(const char* name, int size_entry,
                                      const char* size_text, int size,
                                      int entry) {
    statement_index_ = size_entry;
    stan::math::validate_non_negative_index(name, size_text, size);
    statement_index_ = entry;
    context_.validate_dims(stage, name, "double",
                           std::vector<size_t>{static_cast<size_t>(size)});
    std::vector<double> values(size, std::numeric_limits<double>::quiet_NaN());
    values = counted(context_.vals_r(name), stage, name, size);
    return values;
  }

  std::vector<int> read_int_array(const char* name, int size_entry,
                                  const char* size_text, int size, int entry) {
    statement_index_ = size_entry;
    stan::math::validate_non_negative_index(name, size_text, size);
    statement_index_ = entry;
    context_.validate_dims(stage, name, "int",
                           std::vector<size_t>{static_cast<size_t>(size)});
    std::vector<int> values(size, std::numeric_limits<int>::min());
    values = int_values(name, size);
    return values;
  }

  /** Bound checks, element by element for containers, under the current entry. */
  template <typename T>
  void at_least(const char* name, const T& value, int bound) const {
    stan::math::check_greater_or_equal(function_, name, value, bound);
  }

  template <typename T>
  void at_most(const char* name, const T& value, int bound) const {
    stan::math::check_less_or_equal(function_, name, value, bound);
  }

 private:
  static constexpr const char* stage = "data initialization";

  /**
   * The values of an int item. rstan's list reader takes the values of a
   * name given twice from its first copy, truncated to int, while its int
   * check only asks whether some copy holds integers; where a copy holds
   * reals, the values are refused as a lone real copy is unless each is a
   * whole number within R's int range.
   */
  std::vector<int> int_values(const char* name, std::size_t declared) const {
    std::vector<std::string> real_names;
    context_.names_r(real_names);
    if (std::find(real_names.begin(), real_names.end(), name) != real_names.end()) {
      for (double x : counted(context_.vals_r(name), stage, name, declared)) {
        if (!(std::floor(x) == x && std::fabs(x) <= std::numeric_limits<int>::max())) {
          throw std::runtime_error(
              std::string("int variable contained non-int values; processing stage=")
              + stage + "; variable name=" + name + "; base type=int");
        }
      }
    }
    return counted(context_.vals_i(name), stage, name, declared);
  }

  const stan::io::var_context& context_;
  const char* function_;
  int& statement_index_;
};

}  // namespace tandrel

#endif
