#pragma once
// Glob patterns as the configuration writes them: window labels ("output-*"), path patterns
// ("/home/u/.ssh/**") and URL patterns ("https://*"). A pattern matches the whole text. `*` and `**`
// match any run of characters, separators included; `?` matches one character; a backslash makes
// the next character literal.
#include <string>
#include <string_view>

namespace vantor::config {

bool glob_match(std::string_view pattern, std::string_view text);

// False for a pattern that does not parse: empty, or ending in a lone backslash.
bool glob_valid(std::string_view pattern);

// `literal` as a pattern that matches exactly that text.
std::string glob_escape(std::string_view literal);

}  // namespace vantor::config
