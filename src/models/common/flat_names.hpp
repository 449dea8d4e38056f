#ifndef TANDREL_MODELS_COMMON_FLAT_NAMES_HPP
#define TANDREL_MODELS_COMMON_FLAT_NAMES_HPP

#include <string>
#include <vector>

namespace tandrel {

/**
 * Flat names of one output quantity: the name alone for a scalar, then a dot
 * and the 1-based index per dimension, the first index running fastest. A
 * dimension of size 0 (or less) contributes no name.
 */
inline void append_flat_names(std::vector<std::string>& names, const std::string& name) {
  names.emplace_back(name);
}

inline void append_flat_names(std::vector<std::string>& names, const std::string& name,
                              int size) {
  for (int i = 1; i <= size; ++i) {
    names.emplace_back(name + '.' + std::to_string(i));
  }
}

inline void append_flat_names(std::vector<std::string>& names, const std::string& name,
                              int rows, int cols) {
  for (int j = 1; j <= cols; ++j) {
    for (int i = 1; i <= rows; ++i) {
      names.emplace_back(name + '.' + std::to_string(i) + '.' + std::to_string(j));
    }
  }
}

}  // namespace tandrel

#endif
