#ifndef TANDREL_MODELS_COMMON_VALUE_COUNT_HPP
#define TANDREL_MODELS_COMMON_VALUE_COUNT_HPP

#include <cstddef>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace tandrel {

/**
 * The values fetched for a named item, once they are known to be exactly as
 * many as its validated dimensions hold. rstan's list reader takes the
 * dimensions of a name given twice from the first copy of the matching kind
 * and the values from the first copy of any kind, so the two can disagree;
 * no element is read until they agree. The message follows the reader's own
 * dimension checks.
 */
template <typename T>
inline std::vector<T> counted(std::vector<T> values, const char* stage, const char* name,
                              std::size_t declared) {
  if (values.size() != declared) {
    std::stringstream msg;
    msg << "mismatch in number of values declared and found in context"
        << "; processing stage=" << stage << "; variable name=" << name
        << "; values declared=" << declared << "; values found=" << values.size();
    throw std::runtime_error(msg.str());
  }
  return values;
}

}  // namespace tandrel

#endif
