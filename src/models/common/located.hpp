#ifndef TANDREL_MODELS_COMMON_LOCATED_HPP
#define TANDREL_MODELS_COMMON_LOCATED_HPP

#include <stan/lang/rethrow_located.hpp>
#include <exception>
#include <string>
#include <utility>

namespace tandrel {

/**
 * Runs one routine of a model program. The body receives the statement index,
 * which it sets to an entry of the model's location table before each item;
 * a standard exception leaving the body is rethrown once, through
 * stan::lang::rethrow_located, with the text of the entry current at that
 * moment. Exceptions of other kinds pass unchanged.
 */
template <typename Body>
inline decltype(auto) run_located(const char* const* statement_locations,
                                  Body&& body) {
  int statement_index = 0;
  try {
    return std::forward<Body>(body)(statement_index);
  } catch (const std::exception& e) {
    stan::lang::rethrow_located(e,
                                std::string(statement_locations[statement_index]));
  }
}

}  // namespace tandrel

#endif
