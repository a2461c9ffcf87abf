#pragma once
// Content security policies: a set of directives, each with one text of space-separated sources.
// The shell sends the policy with every HTML page it serves, with the page table's script hashes
// (and its own nonces) added to `script-src`.
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantor::config {

struct ContentPolicy {
  // Directive name and its sources. Order carries no meaning; the header keeps this order.
  std::vector<std::pair<std::string, std::string>> directives;

  // The sources of `name`; empty when the policy has no such directive.
  std::string_view sources(std::string_view name) const;
};

// The production policy (embedded pages) and the development policy (pages from the dev server).
ContentPolicy production_policy();
ContentPolicy development_policy();

// The "Content-Security-Policy" header text: "name sources; name sources", with each of
// `extra_script_sources` appended to script-src (which is added when the policy lacks it).
std::string policy_header(const ContentPolicy& policy, std::span<const std::string> extra_script_sources);

}  // namespace vantor::config
