#include "app/dispatcher.h"

#include <algorithm>
#include <exception>
#include <string>

#include "app/command_args.h"
#include "fade_overlay/fade_overlay.h"
#include "media_tools/media_tools.h"

namespace vantor::app {

namespace {

using boost::json::value;

enum class Runs { kAtOnce, kTask };

using Body = Result<value> (*)(Services&, const CommandArgs&);

struct Command {
  std::string_view name;
  Runs runs;
  Body body;
};

#define READ(var, expr) \
  auto var = (expr);    \
  if (!var) return fail(std::move(var).error())

Result<const media_tools::Context*> media_tools_of(const Services& s) {
  if (s.media_tools == nullptr) return fail("Media tools are not available");
  return s.media_tools;
}

Result<fade_overlay::Overlays*> overlays_of(const Services& s) {
  if (s.overlays == nullptr) return fail("Fade overlays are not available");
  return s.overlays;
}

// --- Shell and session ---------------------------------------------------------------------

Result<value> get_media_server_port(Services& s, const CommandArgs&) { return value(s.media_server_port()); }

Result<value> allow_asset(Services& s, const CommandArgs& a) {
  READ(path, a.text("path"));
  return allow_asset_path(s.asset_scope, *path);
}

Result<value> save_state(Services& s, const CommandArgs& a) {
  READ(state, a.text("stateJson"));
  return save_app_state(s.data_dir, *state);
}

Result<value> restore_state(Services& s, const CommandArgs&) { return restore_app_state(s.data_dir); }

// `keepAside` true: the page could not read the state, which is moved aside instead of removed.
Result<value> clear_state(Services& s, const CommandArgs& a) {
  if (a.boolean("keepAside").value_or(false)) return keep_aside_app_state(s.data_dir);
  return clear_app_state(s.data_dir);
}

Result<value> set_keep_awake(Services& s, const CommandArgs& a) {
  READ(active, a.boolean("active"));
  KeepAwake& keep_awake = s.keep_awake;
  if (!s.post_to_main([&keep_awake, on = *active] { keep_awake.set(on); }))
    return fail("run_on_main_thread: the event loop has ended");
  return value(nullptr);
}

// The pages' debug lines are dropped: there is no log file.
Result<value> append_debug_log(Services&, const CommandArgs& a) {
  READ(text, a.text("text"));
  return value(nullptr);
}

Result<value> open_devtools(Services&, const CommandArgs& a) {
  READ(label, a.text("label"));
  return value(nullptr);
}

// --- Media tools ---------------------------------------------------------------------------

Result<value> get_cached_transcode(Services& s, const CommandArgs& a) {
  READ(input, a.text("inputPath"));
  READ(tools, media_tools_of(s));
  return media_tools::get_cached_transcode(**tools, *input);
}

Result<value> native_open(Services& s, const CommandArgs& a) {
  READ(path, a.text("path"));
  READ(tools, media_tools_of(s));
  return media_tools::native_open(**tools, *path);
}

template <Result<value> (*Decode)(const media_tools::Context&, const std::string&, double, std::uint32_t,
                                  std::uint32_t)>
Result<value> seek_frame(Services& s, const CommandArgs& a) {
  READ(path, a.text("path"));
  READ(time, a.number("time"));
  READ(width, a.whole_u32("width"));
  READ(height, a.whole_u32("height"));
  READ(tools, media_tools_of(s));
  return Decode(**tools, *path, *time, *width, *height);
}

Result<value> transcode_media(Services& s, const CommandArgs& a) {
  READ(input, a.text("inputPath"));
  READ(item, a.text("itemId"));
  READ(tools, media_tools_of(s));
  return media_tools::transcode_media(**tools, *input, *item);
}

// --- Fade overlays -------------------------------------------------------------------------

Result<value> create_fade_overlay(Services& s, const CommandArgs& a) {
  READ(label, a.text("outputLabel"));
  READ(x, a.whole_i32("x"));
  READ(y, a.whole_i32("y"));
  READ(width, a.whole_u32("width"));
  READ(height, a.whole_u32("height"));
  READ(overlays, overlays_of(s));
  return fade_overlay::create_fade_overlay(**overlays, *label, *x, *y, *width, *height);
}

Result<value> trigger_native_fade(Services& s, const CommandArgs& a) {
  READ(label, a.text("outputLabel"));
  READ(target, a.number("targetOpacity"));
  READ(duration, a.whole_u64("durationMs"));
  READ(start, a.optional_number("startOpacity"));
  READ(overlays, overlays_of(s));
  return fade_overlay::trigger_native_fade(**overlays, *label, *target, *duration, *start);
}

Result<value> destroy_fade_overlay(Services& s, const CommandArgs& a) {
  READ(label, a.text("outputLabel"));
  READ(overlays, overlays_of(s));
  return fade_overlay::destroy_fade_overlay(**overlays, *label);
}

Result<value> destroy_all_fade_overlays(Services& s, const CommandArgs&) {
  READ(overlays, overlays_of(s));
  return fade_overlay::destroy_all_fade_overlays(**overlays);
}

#undef READ

constexpr Command kCommands[] = {
    // Shell and session: small, answered at once on the main thread.
    {"get_media_server_port", Runs::kAtOnce, get_media_server_port},
    {"allow_asset_path", Runs::kAtOnce, allow_asset},
    {"save_app_state", Runs::kAtOnce, save_state},
    {"restore_app_state", Runs::kAtOnce, restore_state},
    {"clear_app_state", Runs::kAtOnce, clear_state},
    {"set_keep_awake", Runs::kAtOnce, set_keep_awake},
    {"append_debug_log", Runs::kAtOnce, append_debug_log},
    {"open_devtools", Runs::kAtOnce, open_devtools},
    // Media tools: the cache look-up at once, the ffmpeg runs as tasks.
    {"get_cached_transcode", Runs::kAtOnce, get_cached_transcode},
    {"native_open", Runs::kTask, native_open},
    {"native_seek_frame", Runs::kTask, seek_frame<media_tools::native_seek_frame>},
    {"native_seek_frame_raw", Runs::kTask, seek_frame<media_tools::native_seek_frame_raw>},
    {"transcode_media", Runs::kTask, transcode_media},
    // Fade overlays: tasks (creating one waits for the main thread).
    {"create_fade_overlay", Runs::kTask, create_fade_overlay},
    {"trigger_native_fade", Runs::kTask, trigger_native_fade},
    {"destroy_fade_overlay", Runs::kTask, destroy_fade_overlay},
    {"destroy_all_fade_overlays", Runs::kTask, destroy_all_fade_overlays},
};

// Reads the arguments and runs the body; a fault becomes the call's error, never an exception.
Result<value> run(const Command& command, Services& services, const value& args) {
  try {
    return command.body(services, CommandArgs(command.name, args));
  } catch (const std::exception& e) {
    return fail("Command " + std::string(command.name) + " panicked: " + e.what());
  } catch (...) {
    return fail("Command " + std::string(command.name) + " panicked");
  }
}

}  // namespace

bool app_invoke_handler(Services& services, std::string_view name, const value& args, Reply reply) {
  const auto* command = std::ranges::find(kCommands, name, &Command::name);
  if (command == std::end(kCommands)) return false;
  if (command->runs == Runs::kAtOnce) {
    reply(run(*command, services, args));
    return true;
  }
  services.runtime.spawn_blocking(
      [command, &services, args, reply = std::move(reply)] { reply(run(*command, services, args)); });
  return true;
}

}  // namespace vantor::app
