#include "shell/scripted_dialogs.h"

#include <boost/json/parse.hpp>

#include <fstream>
#include <sstream>

namespace vantor::shell {

Result<boost::json::array> load_scripted_dialogs(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  boost::system::error_code ec;
  auto value = boost::json::parse(text.str(), ec);
  if (ec || !value.is_array()) return fail(path + " is not a JSON list");
  return value.as_array();
}

std::optional<boost::json::value> ScriptedDialogs::next() {
  if (answers_.empty()) return std::nullopt;
  auto answer = std::move(answers_.front());
  answers_.pop_front();
  return answer;
}

}  // namespace vantor::shell
