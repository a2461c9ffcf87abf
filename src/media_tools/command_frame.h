#pragma once
// What the media commands share: the refusal of media paths and the catch that turns an escaping
// exception into the command's "... task panicked: {}" text.
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace vantor::media_tools {

// "Protocol URIs are not allowed" for a text containing "://"; "Path must be absolute" for any
// other text that is not an absolute path (ffmpeg reads "concat:a|b", "pipe:0", "-" and
// "http:host/x" as protocols). Nothing for an acceptable path.
std::optional<std::string> media_path_refusal(const std::string& path);

// Runs `work`; an exception that escapes it becomes "{what} task panicked: {description}".
template <class Work>
auto run_guarded(std::string_view what, Work&& work) -> decltype(work()) {
  try {
    return work();
  } catch (const std::exception& e) {
    return fail(std::string(what) + " task panicked: " + e.what());
  } catch (...) {
    return fail(std::string(what) + " task panicked: unknown fault");
  }
}

}  // namespace vantor::media_tools
