#ifndef TANDREL_MODELS_COMMON_COUNTS_HPP
#define TANDREL_MODELS_COMMON_COUNTS_HPP

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace tandrel {

/**
 * A count derived from data sizes. The sizes are ints, so sums and products
 * of a few of them are exact in 64 bits whatever the data.
 */
using count_t = std::int64_t;

/** A data size by name, as a message names it. */
using named_size = std::pair<const char*, int>;

/**
 * Ends a constructor whose data give a count beyond the int sizes of Stan's
 * and rstan's interfaces, before anything is sized from it. The message names
 * the count, its exact value and the data sizes it comes from.
 */
inline void check_count(const char* function, const char* what, count_t count,
                        std::initializer_list<named_size> sizes) {
  constexpr count_t largest = std::numeric_limits<int>::max();
  if (count <= largest) {
    return;
  }
  std::stringstream msg;
  msg << function << ": the number of " << what << " is " << count << " (";
  const char* separator = "";
  for (const auto& size : sizes) {
    msg << separator << size.first << " = " << size.second;
    separator = ", ";
  }
  msg << "), but must be less than or equal to " << largest;
  throw std::length_error(msg.str());
}

}  // namespace tandrel

#endif
