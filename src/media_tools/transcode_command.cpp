// transcode_media and get_cached_transcode.
#include <condition_variable>
#include <mutex>
#include <set>

#include "media_tools/command_frame.h"
#include "media_tools/ffmpeg_locator.h"
#include "media_tools/ffmpeg_probe.h"
#include "media_tools/media_tools.h"
#include "media_tools/transcode_cache.h"
#include "media_tools/transcode_job.h"

namespace vantor::media_tools {

namespace {

// One conversion per cache file at a time in this process: a second would only repeat the work.
class ConversionSlots {
 public:
  class Held {
   public:
    Held(ConversionSlots& slots, std::string key) : slots_(slots), key_(std::move(key)) {}
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() { slots_.release(key_); }

   private:
    ConversionSlots& slots_;
    std::string key_;
  };

  // Blocks until no other conversion holds `key`; the slot is held until the answer is destroyed.
  Held acquire(const std::string& key) {
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [&] { return !busy_.contains(key); });
    busy_.insert(key);
    return Held(*this, key);
  }

 private:
  void release(const std::string& key) {
    {
      std::lock_guard lock(mutex_);
      busy_.erase(key);
    }
    freed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable freed_;
  std::set<std::string> busy_;  // guarded by mutex_: the cache files being converted
};

ConversionSlots& conversion_slots() {
  static ConversionSlots slots;
  return slots;
}

}  // namespace

Result<boost::json::value> transcode_media(const Context& context, const std::string& input_path,
                                           const std::string& item_id) {
  return run_guarded("Transcode", [&]() -> Result<boost::json::value> {
    if (auto refusal = media_path_refusal(input_path)) return fail(*refusal);
    auto cache_path = transcode_cache_path(context.data_dir, input_path);
    if (!cache_path) return fail(cache_path.error());
    const std::string answer = path_text(*cache_path);
    if (metadata_readable(*cache_path)) return boost::json::value(answer);

    const auto held = conversion_slots().acquire(cache_path->native());
    // The conversion that held the slot may have just finished this very copy.
    if (metadata_readable(*cache_path)) return boost::json::value(answer);

    auto ffmpeg = resolve_ffmpeg_path(context.resource_dir, context.development_dir);
    if (!ffmpeg) return fail(ffmpeg.error());
    claim_cache_folder(cache_path->parent_path());
    const double duration_s = ffmpeg_probe_duration(*ffmpeg, input_path).value_or(0.0);
    send_transcode_progress(context.emit_all, item_id, 0.0);
    auto done = run_ffmpeg_transcode(context.emit_all, *ffmpeg, input_path, transcode_temp_path(*cache_path),
                                     item_id, *cache_path, duration_s);
    if (!done) return fail(done.error());
    send_transcode_progress(context.emit_all, item_id, 100.0);
    return boost::json::value(answer);
  });
}

boost::json::value get_cached_transcode(const Context& context, const std::string& input_path) {
  try {
    auto cache_path = transcode_cache_path(context.data_dir, input_path);
    if (!cache_path || !metadata_readable(*cache_path)) return nullptr;
    return boost::json::value(path_text(*cache_path));
  } catch (...) {
    return nullptr;  // the lookup has no error answer
  }
}

}  // namespace vantor::media_tools
