#pragma once
// The page permissions: which window may call which module command ("plugin:<module>|<command>"),
// with the scopes that the module checks the call's arguments against. Resolved once from the
// capabilities when the configuration is built; the program's own commands are outside it.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace vantor::config {

// Values a module command may take (allow) or never take (deny), as glob patterns: paths for the
// file commands, URLs for the opener.
struct Scope {
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

// What a capability grants for one command; `scope` is held by that one grant.
struct CommandGrant {
  std::string name;  // "plugin:<module>|<command>"
  std::optional<Scope> scope;
};

// The grants of one kind of window, named by window-label patterns.
struct Capability {
  std::string identifier;
  std::vector<std::string> windows;
  std::vector<CommandGrant> commands;
  std::map<std::string, Scope, std::less<>> module_scopes;  // by module name
  // Whether these windows may call the program's own commands.
  bool app_commands = true;
};

struct Grant {
  std::vector<std::string> windows;  // label patterns, matched against the whole label
  std::optional<std::size_t> scope;  // number of a command scope
  friend bool operator==(const Grant&, const Grant&) = default;
};

struct AccessList {
  std::map<std::string, std::vector<Grant>, std::less<>> commands;
  std::map<std::size_t, Scope> command_scopes;              // numbered from 1
  std::map<std::string, Scope, std::less<>> module_scopes;  // by module name
  // Label patterns of the windows that may not call the program's own commands.
  std::vector<std::string> app_commands_denied;
};

// Throws std::invalid_argument when a window pattern or a scope pattern does not parse, or a
// command name is not "plugin:<module>|<command>". A grant repeated by name and windows is kept once;
// command scopes are numbered in order of appearance.
AccessList resolve_access_list(const std::vector<Capability>& capabilities);

// The operator window's and the output windows' capabilities.
std::vector<Capability> program_capabilities();

// The scopes that a module checks an admitted call against.
struct Admission {
  std::vector<const Scope*> command_scopes;  // of the grants that admitted the call
  const Scope* module_scope = nullptr;       // the module's own, or null
};
using AclVerdict = Result<Admission>;

// Checks a module command from the window `window_label`. Refusal: "Command {name} not allowed by ACL".
// The admission points into `list`.
AclVerdict check_module_command(const AccessList& list, std::string_view name, std::string_view window_label);

// True when `value` is inside the scopes of the admission and matches none of `extra_deny`: it
// matches an allowed pattern of a command scope or of the module scope, and no denied one. An
// admission without any allowed pattern admits nothing.
bool scope_admits(const Admission& admission, std::string_view value, const std::vector<std::string>& extra_deny = {});

// Checks one of the program's own commands from the window `window_label`. Refusal: "Command {name}
// not allowed by ACL". A window that no capability names may call them.
Result<void> check_app_command(const AccessList& list, std::string_view name, std::string_view window_label);

// True when `url` matches an allowed and no denied URL pattern of the opener's module-wide scope.
bool opener_url_allowed(const AccessList& list, std::string_view url);
// The same as a command answer: refusal "Not allowed to open url {url}".
Result<void> check_open_url(const AccessList& list, std::string_view url);

}  // namespace vantor::config
