#include "config/access_list.h"

#include <algorithm>
#include <stdexcept>

#include "config/glob_pattern.h"

namespace vantor::config {

namespace {

constexpr std::string_view kPrefix = "plugin:";

bool well_formed_name(std::string_view name) {
  if (!name.starts_with(kPrefix)) return false;
  auto bar = name.find('|');
  return bar != std::string_view::npos && bar > kPrefix.size() && bar + 1 < name.size();
}

std::string_view module_of(std::string_view name) {
  return name.substr(kPrefix.size(), name.find('|') - kPrefix.size());
}

void require_patterns(const std::vector<std::string>& patterns, std::string_view what) {
  for (const auto& pattern : patterns)
    if (!glob_valid(pattern))
      throw std::invalid_argument("invalid " + std::string(what) + " pattern `" + pattern + "`");
}

void require_scope(const Scope& scope) {
  require_patterns(scope.allow, "scope");
  require_patterns(scope.deny, "scope");
}

bool any_match(const std::vector<std::string>& patterns, std::string_view text) {
  return std::ranges::any_of(patterns, [&](const std::string& p) { return glob_match(p, text); });
}

}  // namespace

AccessList resolve_access_list(const std::vector<Capability>& capabilities) {
  AccessList list;
  std::size_t next_scope = 1;
  for (const auto& capability : capabilities) {
    if (capability.windows.empty())
      throw std::invalid_argument("capability " + capability.identifier + " names no window");
    require_patterns(capability.windows, "window");
    for (const auto& command : capability.commands) {
      if (!well_formed_name(command.name))
        throw std::invalid_argument("invalid command name `" + command.name + "`");
      Grant grant{capability.windows, std::nullopt};
      if (command.scope) {
        require_scope(*command.scope);
        grant.scope = next_scope;
        list.command_scopes.emplace(next_scope++, *command.scope);
      }
      auto& grants = list.commands[command.name];
      if (std::ranges::find(grants, grant) == grants.end()) grants.push_back(std::move(grant));
    }
    if (!capability.app_commands)
      list.app_commands_denied.insert(list.app_commands_denied.end(), capability.windows.begin(),
                                      capability.windows.end());
    for (const auto& [module, scope] : capability.module_scopes) {
      require_scope(scope);
      auto& merged = list.module_scopes[module];
      merged.allow.insert(merged.allow.end(), scope.allow.begin(), scope.allow.end());
      merged.deny.insert(merged.deny.end(), scope.deny.begin(), scope.deny.end());
    }
  }
  return list;
}

AclVerdict check_module_command(const AccessList& list, std::string_view name,
                                std::string_view window_label) {
  Admission admission;
  bool admitted = false;
  if (auto entry = list.commands.find(name); entry != list.commands.end()) {
    for (const auto& grant : entry->second) {
      if (!any_match(grant.windows, window_label)) continue;
      admitted = true;
      if (grant.scope) admission.command_scopes.push_back(&list.command_scopes.at(*grant.scope));
    }
  }
  if (!admitted) return fail("Command " + std::string(name) + " not allowed by ACL");
  if (auto scope = list.module_scopes.find(module_of(name)); scope != list.module_scopes.end())
    admission.module_scope = &scope->second;
  return admission;
}

bool scope_admits(const Admission& admission, std::string_view value, const std::vector<std::string>& extra_deny) {
  bool allowed = false;
  std::vector<const Scope*> scopes = admission.command_scopes;
  if (admission.module_scope) scopes.push_back(admission.module_scope);
  for (const Scope* scope : scopes) {
    if (any_match(scope->deny, value)) return false;
    allowed = allowed || any_match(scope->allow, value);
  }
  return allowed && !any_match(extra_deny, value);
}

Result<void> check_app_command(const AccessList& list, std::string_view name, std::string_view window_label) {
  if (any_match(list.app_commands_denied, window_label))
    return fail("Command " + std::string(name) + " not allowed by ACL");
  return {};
}

bool opener_url_allowed(const AccessList& list, std::string_view url) {
  auto scope = list.module_scopes.find("opener");
  if (scope == list.module_scopes.end()) return false;
  return any_match(scope->second.allow, url) && !any_match(scope->second.deny, url);
}

Result<void> check_open_url(const AccessList& list, std::string_view url) {
  if (opener_url_allowed(list, url)) return {};
  return fail("Not allowed to open url " + std::string(url));
}

}  // namespace vantor::config
