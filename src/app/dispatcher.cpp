#include "app/dispatcher.h"

#include <algorithm>
#include <boost/asio/post.hpp>
#include <exception>
#include <string>

#include "common/command_args.h"
#include "common/one_shot.h"
#include "fade_overlay/fade_overlay.h"
#include "media_tools/media_tools.h"

namespace vantor::app {

namespace {

using boost::json::value;

// Where a command's body begins. The bodies that run on the commands lane read their arguments
// there and hand their blocking part on to a gate of the ffmpeg lane, so that a refused argument
// never waits behind ffmpeg runs and no thread is held while a run waits for its turn.
enum class Runs {
  kAtOnce,        // inside the handler's call, on the main thread: no file work
  kFiles,         // a task on the files lane
  kFilesInOrder,  // a task on the files lane, after the earlier calls of this kind have ended
  kCommands,      // a task on the commands lane
  kOnAir,         // a task on the on-air lane: never blocks
};

// Called exactly once; a call whose task is dropped unrun is answered all the same.
using Answer = OneShot<Result<value>>;
using Body = void (*)(Services&, const CommandArgs&, const Answer&);

struct Command {
  std::string_view name;
  Runs runs;
  Body body;
};

// Runs `work`; a fault becomes the call's error, never an exception.
template <class Work>
Result<value> guarded(std::string_view name, Work&& work) {
  try {
    return work();
  } catch (const std::exception& e) {
    return fail("Command " + std::string(name) + " panicked: " + e.what());
  } catch (...) {
    return fail("Command " + std::string(name) + " panicked");
  }
}

// A body that answers with its own result.
template <Result<value> (*F)(Services&, const CommandArgs&)>
void answered(Services& s, const CommandArgs& a, const Answer& answer) {
  answer(F(s, a));
}

// Runs one ffmpeg run of a command on the ffmpeg lane, in its turn at `gate`, and answers with it.
template <class Run>
void on_ffmpeg(WorkGate& gate, std::string_view name, const Answer& answer, Run run) {
  gate.submit([name, answer, run = std::move(run)] { answer(guarded(name, run)); });
}

#define READ(var, expr) \
  auto var = (expr);    \
  if (!var) return fail(std::move(var).error())

#define READ_OR_ANSWER(var, expr) \
  auto var = (expr);              \
  if (!var) return answer(fail(std::move(var).error()))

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
  READ(keep_aside, a.optional("keepAside", &CommandArgs::boolean));
  if (keep_aside->value_or(false)) return keep_aside_app_state(s.data_dir);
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

void native_open(Services& s, const CommandArgs& a, const Answer& answer) {
  READ_OR_ANSWER(path, a.text("path"));
  READ_OR_ANSWER(tools, media_tools_of(s));
  on_ffmpeg(s.runtime.ffmpeg_probes(), "native_open", answer,
            [tools = *tools, path = std::move(*path)] { return media_tools::native_open(*tools, path); });
}

constexpr char kSeekFrame[] = "native_seek_frame";
constexpr char kSeekFrameRaw[] = "native_seek_frame_raw";

template <const char* Name, Result<value> (*Decode)(const media_tools::Context&, const std::string&, double,
                                                    std::uint32_t, std::uint32_t)>
void seek_frame(Services& s, const CommandArgs& a, const Answer& answer) {
  READ_OR_ANSWER(path, a.text("path"));
  READ_OR_ANSWER(time, a.number("time"));
  READ_OR_ANSWER(width, a.whole_u32("width"));
  READ_OR_ANSWER(height, a.whole_u32("height"));
  READ_OR_ANSWER(tools, media_tools_of(s));
  on_ffmpeg(s.runtime.ffmpeg_probes(), Name, answer,
            [tools = *tools, path = std::move(*path), time = *time, width = *width, height = *height] {
              return Decode(*tools, path, time, width, height);
            });
}

// A conversion waiting for its turn is still the same call: it is answered once it has run.
void transcode_media(Services& s, const CommandArgs& a, const Answer& answer) {
  READ_OR_ANSWER(input, a.text("inputPath"));
  READ_OR_ANSWER(item, a.text("itemId"));
  READ_OR_ANSWER(tools, media_tools_of(s));
  on_ffmpeg(s.runtime.ffmpeg_conversions(), "transcode_media", answer,
            [tools = *tools, input = std::move(*input), item = std::move(*item)] {
              return media_tools::transcode_media(*tools, input, item);
            });
}

// --- Fade overlays -------------------------------------------------------------------------

// Answers from the main thread once the window is made; holds no thread meanwhile.
void create_fade_overlay(Services& s, const CommandArgs& a, const Answer& answer) {
  READ_OR_ANSWER(label, a.text("outputLabel"));
  READ_OR_ANSWER(x, a.whole_i32("x"));
  READ_OR_ANSWER(y, a.whole_i32("y"));
  READ_OR_ANSWER(width, a.whole_u32("width"));
  READ_OR_ANSWER(height, a.whole_u32("height"));
  READ_OR_ANSWER(overlays, overlays_of(s));
  fade_overlay::create_fade_overlay(**overlays, *label, *x, *y, *width, *height, answer);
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
#undef READ_OR_ANSWER

constexpr Command kCommands[] = {
    // Shell and session: small, answered at once on the main thread, except the recovery file's
    // disk work, which the main thread never waits for; its calls keep their order.
    {"get_media_server_port", Runs::kAtOnce, answered<get_media_server_port>},
    {"allow_asset_path", Runs::kAtOnce, answered<allow_asset>},
    {"save_app_state", Runs::kFilesInOrder, answered<save_state>},
    {"restore_app_state", Runs::kFilesInOrder, answered<restore_state>},
    {"clear_app_state", Runs::kFilesInOrder, answered<clear_state>},
    {"set_keep_awake", Runs::kAtOnce, answered<set_keep_awake>},
    {"append_debug_log", Runs::kAtOnce, answered<append_debug_log>},
    {"open_devtools", Runs::kAtOnce, answered<open_devtools>},
    // Media tools: the cache look-up on the files lane, the ffmpeg runs as tasks on the ffmpeg lane.
    {"get_cached_transcode", Runs::kFiles, answered<get_cached_transcode>},
    {"native_open", Runs::kCommands, native_open},
    {kSeekFrame, Runs::kCommands, seek_frame<kSeekFrame, media_tools::native_seek_frame>},
    {kSeekFrameRaw, Runs::kCommands, seek_frame<kSeekFrameRaw, media_tools::native_seek_frame_raw>},
    {"transcode_media", Runs::kCommands, transcode_media},
    // Fade overlays: tasks on the on-air lane, which nothing that can block shares.
    {"create_fade_overlay", Runs::kOnAir, create_fade_overlay},
    {"trigger_native_fade", Runs::kOnAir, answered<trigger_native_fade>},
    {"destroy_fade_overlay", Runs::kOnAir, answered<destroy_fade_overlay>},
    {"destroy_all_fade_overlays", Runs::kOnAir, answered<destroy_all_fade_overlays>},
};

// Reads the arguments and runs the body; a fault becomes the call's error, never an exception.
void run(const Command& command, Services& services, const value& args, const Answer& answer) {
  auto fault = guarded(command.name, [&]() -> Result<value> {
    command.body(services, CommandArgs(command.name, args), answer);
    return nullptr;
  });
  if (!fault) answer(std::move(fault));
}

}  // namespace

bool app_invoke_handler(Services& services, std::string_view name, const value& args, Reply reply) {
  const auto* command = std::ranges::find(kCommands, name, &Command::name);
  if (command == std::end(kCommands)) return false;
  const Answer answer(std::move(reply),
                      fail("Command " + std::string(command->name) + " ended without an answer"));
  const auto task = [&] {
    return [command, &services, args, answer] { run(*command, services, args, answer); };
  };
  Runtime& runtime = services.runtime;
  switch (command->runs) {
    case Runs::kAtOnce:
      run(*command, services, args, answer);
      break;
    case Runs::kFiles:
      boost::asio::post(runtime.files(), task());
      break;
    case Runs::kFilesInOrder:
      boost::asio::post(runtime.files_in_order(), task());
      break;
    case Runs::kCommands:
      boost::asio::post(runtime.commands(), task());
      break;
    case Runs::kOnAir:
      boost::asio::post(runtime.on_air(), task());
      break;
  }
  return true;
}

}  // namespace vantor::app
