#pragma once
// The program's own commands: one table of the 17 names, the argument readers, the choice between
// running a body at once (on the calling thread, the main thread, for bodies without file work)
// and as a task on a lane of the runtime (the overlay commands on the on-air lane, the ffmpeg runs
// on the ffmpeg lane, which probes and frames share with at most a few conversions at once, the
// recovery file and the cache look-up on the files lane), and exactly one answer per call.
#include <boost/json/value.hpp>
#include <cstdint>
#include <functional>
#include <string_view>

#include "app/asset_scope.h"
#include "app/keep_awake.h"
#include "app/recovery_file.h"
#include "common/data_folder.h"
#include "common/events.h"
#include "common/result.h"
#include "common/runtime.h"

namespace vantor::media_tools {
struct Context;
}
namespace vantor::fade_overlay {
class Overlays;
}

namespace vantor::app {

// Callable from any thread, exactly once.
using Reply = std::function<void(vantor::Result<boost::json::value>)>;

// What the bodies need; the shell fills it at start-up. It must outlive every call, task calls
// included (they keep a reference to it).
struct Services {
  vantor::Runtime& runtime;                          // task commands run on its lanes
  vantor::PostToMain post_to_main;                   // keep-awake requests are applied on the main thread
  std::function<std::uint16_t()> media_server_port;  // 0 until the media server listens
  AssetScope& asset_scope;
  KeepAwake& keep_awake;  // main thread only
  // The per-user data folder, created when missing.
  DataDirLookup data_dir = [] { return vantor::data_dir(); };
  const media_tools::Context* media_tools = nullptr;  // null: the media commands answer an error
  fade_overlay::Overlays* overlays = nullptr;         // null: the overlay commands answer an error
};

// False: the name is not one of the 17 (compared byte for byte); the call was not answered and the
// shell answers "Command {} not found". True: `reply` is called exactly once, before this returns
// for the commands that run at once, later from a task for the others.
bool app_invoke_handler(Services& services, std::string_view name, const boost::json::value& args,
                        Reply reply);

}  // namespace vantor::app
