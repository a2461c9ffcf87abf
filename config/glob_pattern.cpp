#include "config/glob_pattern.h"

#include <vector>

namespace vantor::config {

namespace {

struct Token {
  enum Kind { kLiteral, kAnyOne, kAnyRun } kind;
  char c = 0;
};

std::vector<Token> tokens(std::string_view pattern) {
  std::vector<Token> out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    if (c == '\\' && i + 1 < pattern.size()) {
      out.push_back({Token::kLiteral, pattern[++i]});
    } else if (c == '*') {
      if (out.empty() || out.back().kind != Token::kAnyRun) out.push_back({Token::kAnyRun});
    } else if (c == '?') {
      out.push_back({Token::kAnyOne});
    } else {
      out.push_back({Token::kLiteral, c});
    }
  }
  return out;
}

}  // namespace

bool glob_match(std::string_view pattern, std::string_view text) {
  // Greedy matching with one back-track point: linear in practice, never exponential.
  const std::vector<Token> p = tokens(pattern);
  std::size_t pi = 0, ti = 0;
  std::size_t star = std::string_view::npos, star_text = 0;
  while (ti < text.size()) {
    if (pi < p.size() && p[pi].kind == Token::kAnyRun) {
      star = pi++;
      star_text = ti;
    } else if (pi < p.size() && (p[pi].kind == Token::kAnyOne || p[pi].c == text[ti])) {
      ++pi;
      ++ti;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      ti = ++star_text;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi].kind == Token::kAnyRun) ++pi;
  return pi == p.size();
}

bool glob_valid(std::string_view pattern) {
  if (pattern.empty()) return false;
  std::size_t trailing = 0;
  for (auto it = pattern.rbegin(); it != pattern.rend() && *it == '\\'; ++it) ++trailing;
  return trailing % 2 == 0;
}

std::string glob_escape(std::string_view literal) {
  std::string out;
  out.reserve(literal.size());
  for (char c : literal) {
    if (c == '*' || c == '?' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace vantor::config
