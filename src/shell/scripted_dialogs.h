#pragma once
// Scripted dialog answers for end-to-end runs: a JSON list, one entry per dialog call in order,
// each the JSON the dialog would answer. Used only under --automation.
#include "common/result.h"

#include <boost/json/array.hpp>
#include <boost/json/value.hpp>

#include <deque>
#include <optional>
#include <string>

namespace vantor::shell {

// Reads the list from the file; the error names the file.
Result<boost::json::array> load_scripted_dialogs(const std::string& path);

class ScriptedDialogs {
 public:
  explicit ScriptedDialogs(boost::json::array answers) : answers_(answers.begin(), answers.end()) {}
  // The next answer; none left: nothing (the dialog then answers as cancelled).
  std::optional<boost::json::value> next();

 private:
  std::deque<boost::json::value> answers_;
};

}  // namespace vantor::shell
