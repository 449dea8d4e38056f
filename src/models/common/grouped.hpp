#ifndef TANDREL_MODELS_COMMON_GROUPED_HPP
#define TANDREL_MODELS_COMMON_GROUPED_HPP

#include <stan/model/model_header.hpp>
#include <models/common/mixture.hpp>
#include <limits>
#include <vector>

// Containers of one vector per group (group g, element j). Flat, they run
// with the group index fastest, element after element.
namespace tandrel {

template <typename T>
using groups_t = std::vector<vector_t<T>>;

/** G vectors of `size` values taken in flat order from next(). */
template <typename Next>
inline groups_t<double> fill_by_element(int G, int size, const char* label, Next&& next) {
  groups_t<double> groups(
      G, vector_t<double>::Constant(size, std::numeric_limits<double>::quiet_NaN()));
  for (int j = 1; j <= size; ++j) {
    for (int g = 1; g <= G; ++g) {
      stan::model::assign(groups, next(), label, stan::model::index_uni(g),
                          stan::model::index_uni(j));
    }
  }
  return groups;
}

/** Writes the groups in flat order. */
template <typename Out>
inline void write_by_element(Out& out, const groups_t<double>& groups, int size) {
  for (int j = 0; j < size; ++j) {
    for (const auto& group : groups) {
      out.write(group.coeff(j));
    }
  }
}

}  // namespace tandrel

#endif
