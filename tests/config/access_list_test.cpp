#include "config/access_list.h"

#include <gtest/gtest.h>

#include <set>

#include "config/glob_pattern.h"

using namespace vantor::config;

namespace {

const AccessList& program_list() {
  static const AccessList list = resolve_access_list(program_capabilities());
  return list;
}

std::size_t admitted_count(std::string_view label) {
  std::size_t n = 0;
  for (const auto& [name, grants] : program_list().commands)
    if (check_module_command(program_list(), name, label)) ++n;
  return n;
}

}  // namespace

TEST(GlobPattern, MatchesTheWholeText) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  } cases[] = {
      {"main", "main", true},
      {"main", "main2", false},
      {"main", "xmain", false},
      {"output-*", "output-3", true},
      {"output-*", "output-", true},
      {"output-*", "output", false},
      {"output-*", "Output-1", false},
      {"**", "/any/depth/file", true},
      {"https://*", "https://a.b/c?d", true},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"/h/.ssh/**", "/h/.ssh/k/id", true},
      {"/h/.ssh/**", "/h/.sshx/id", false},
      {"a\\*b", "a*b", true},
      {"a\\*b", "axb", false},
      {"*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(glob_match(c.pattern, c.text), c.match) << c.pattern << " vs " << c.text;
  EXPECT_TRUE(glob_match(glob_escape("/odd*dir?/x\\y"), "/odd*dir?/x\\y"));
  EXPECT_FALSE(glob_match(glob_escape("/odd*"), "/oddity"));
  EXPECT_FALSE(glob_valid(""));
  EXPECT_FALSE(glob_valid("abc\\"));
  EXPECT_TRUE(glob_valid("abc\\\\"));
}

TEST(AccessList, HoldsEveryCommandOnceWithTheTwoWindowSets) {
  EXPECT_EQ(program_list().commands.size(), 115u);
  EXPECT_EQ(admitted_count("main"), 115u);
  EXPECT_EQ(admitted_count("output-0"), 90u);
  EXPECT_EQ(admitted_count("output-12"), 90u);
  EXPECT_EQ(admitted_count("overlay"), 0u);
  // Names granted twice by name resolve to one grant per window set.
  EXPECT_EQ(program_list().commands.at("plugin:event|emit").size(), 2u);
  EXPECT_EQ(program_list().commands.at("plugin:window|available_monitors").size(), 2u);
}

TEST(AccessList, ChecksModuleCommandsByWindowLabel) {
  struct Case {
    const char* command;
    const char* label;
    bool admitted;
  } cases[] = {
      {"plugin:dialog|open", "main", true},
      {"plugin:dialog|open", "output-3", false},
      {"plugin:dialog|open", "settings", false},
      {"plugin:window|set_focus", "main", true},
      {"plugin:window|set_focus", "output-3", false},
      {"plugin:fs|exists", "output-3", false},
      {"plugin:fs|exists_many", "main", true},
      {"plugin:fs|exists_many", "output-3", false},
      {"plugin:event|emit", "output-3", true},
      {"plugin:event|listen", "output-3", true},
      {"plugin:event|emit", "settings", false},
      {"plugin:window|available_monitors", "output-3", true},
      {"plugin:window|internal_toggle_maximize", "output-3", true},
      {"plugin:webview|create_webview_window", "output-3", false},
      {"plugin:updater|check", "main", true},
      {"plugin:window|close", "output-1", true},
      {"plugin:window|frobnicate", "main", false},
      {"plugin:Event|emit", "main", false},
      {"get_media_server_port", "main", false},  // program commands never reach this list
  };
  for (const auto& c : cases) {
    auto verdict = check_module_command(program_list(), c.command, c.label);
    EXPECT_EQ(verdict.has_value(), c.admitted) << c.command << " from " << c.label;
    if (!c.admitted) {
      EXPECT_EQ(verdict.error(), std::string("Command ") + c.command + " not allowed by ACL");
    }
  }
}

TEST(AccessList, HandsTheScopesOfTheAdmittingGrants) {
  auto exists = check_module_command(program_list(), "plugin:fs|exists", "main");
  ASSERT_TRUE(exists);
  ASSERT_EQ(exists->command_scopes.size(), 1u);
  EXPECT_EQ(exists->command_scopes[0]->allow, std::vector<std::string>{"**"});
  EXPECT_EQ(exists->module_scope, nullptr);
  std::set<std::size_t> numbers;
  for (const char* name : {"plugin:fs|exists", "plugin:fs|read_text_file", "plugin:fs|write_text_file"})
    numbers.insert(*program_list().commands.at(name).at(0).scope);
  EXPECT_EQ(numbers, (std::set<std::size_t>{1, 2, 3}));

  auto open = check_module_command(program_list(), "plugin:opener|open_url", "main");
  ASSERT_TRUE(open);
  ASSERT_NE(open->module_scope, nullptr);
  EXPECT_EQ(open->module_scope->allow.size(), 4u);
}

TEST(AccessList, AScopeAdmitsWhatItAllowsMinusEveryDeny) {
  auto exists = check_module_command(program_list(), "plugin:fs|exists", "main");
  ASSERT_TRUE(exists);
  const std::vector<std::string> asset_deny = {"/home/u/.ssh/**", "/home/u/.gnupg/**"};
  EXPECT_TRUE(scope_admits(*exists, "/home/u/show.vantor", asset_deny));
  EXPECT_FALSE(scope_admits(*exists, "/home/u/.ssh/authorized_keys", asset_deny));
  EXPECT_FALSE(scope_admits(*exists, "/home/u/.gnupg/x/y", asset_deny));

  // A narrower scope applies: its denies and the limits of its allows.
  const Scope narrow{{"/shows/**"}, {"/shows/private/**"}};
  const Scope module{{}, {"**/*.key"}};
  const Admission admission{{&narrow}, &module};
  EXPECT_TRUE(scope_admits(admission, "/shows/a.vantor"));
  EXPECT_FALSE(scope_admits(admission, "/home/u/a.vantor"));
  EXPECT_FALSE(scope_admits(admission, "/shows/private/a.vantor"));
  EXPECT_FALSE(scope_admits(admission, "/shows/b.key"));
  EXPECT_FALSE(scope_admits(Admission{}, "/shows/a.vantor")) << "no allowed pattern admits nothing";
}

TEST(AccessList, TheOutputWindowsCallNoProgramCommand) {
  struct Case {
    const char* label;
    bool admitted;
  } cases[] = {{"main", true}, {"output-1", false}, {"output-12", false}, {"unnamed", true}};
  for (const auto& c : cases) {
    auto verdict = check_app_command(program_list(), "get_media_server_port", c.label);
    EXPECT_EQ(verdict.has_value(), c.admitted) << c.label;
    if (!c.admitted) {
      EXPECT_EQ(verdict.error(), "Command get_media_server_port not allowed by ACL");
    }
  }
}

TEST(AccessList, OpenerAdmitsOnlyItsFourUrlForms) {
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://example.com/docs", true},   {"http://example.com", true},
      {"mailto:someone@example.com", true}, {"tel:+331234", true},
      {"file:///etc/passwd", false},        {"javascript:alert(1)", false},
      {"ftp://example.com", false},         {"HTTPS://example.com", false},
  };
  for (const auto& c : cases) {
    auto verdict = check_open_url(program_list(), c.url);
    EXPECT_EQ(verdict.has_value(), c.allowed) << c.url;
    if (!c.allowed) {
      EXPECT_EQ(verdict.error(), std::string("Not allowed to open url ") + c.url);
    }
  }
}

TEST(AccessList, RefusesCapabilitiesThatDoNotParse) {
  auto with = [](std::vector<std::string> windows, std::string name,
                 std::optional<Scope> scope = std::nullopt) {
    return std::vector<Capability>{{"c", std::move(windows), {{std::move(name), std::move(scope)}}, {}}};
  };
  EXPECT_THROW(resolve_access_list(with({"main\\"}, "plugin:a|b")), std::invalid_argument);
  EXPECT_THROW(resolve_access_list(with({}, "plugin:a|b")), std::invalid_argument);
  EXPECT_THROW(resolve_access_list(with({"main"}, "plugin:ab")), std::invalid_argument);
  EXPECT_THROW(resolve_access_list(with({"main"}, "a|b")), std::invalid_argument);
  EXPECT_THROW(resolve_access_list(with({"main"}, "plugin:a|b", Scope{{""}, {}})), std::invalid_argument);
  EXPECT_NO_THROW(resolve_access_list(with({"main"}, "plugin:a|b", Scope{{"**"}, {}})));
}
