#pragma once
// Errors as values: every fallible operation of the core answers a Result.
#include <expected>
#include <string>

namespace vantor {

template <class T>
using Result = std::expected<T, std::string>;

// Shorthand for the error side: `return fail("write: " + text);`
inline std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

}  // namespace vantor
