// The transcode cache, the job and transcode_media with fake ffmpeg programs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>

#include <cerrno>
#include <future>
#include <optional>
#include <thread>

#include "common/json_text.h"
#include "media_tools/media_tools.h"
#include "media_tools/transcode_cache.h"
#include "media_tools/transcode_job.h"
#include "test_support.h"

namespace vantor::media_tools {
namespace {

using namespace testing;
using namespace std::chrono_literals;

// A fake ffmpeg: the probe run (two arguments) reports a 10 s duration; the conversion run does
// `conversion`, with $out set to the output path (the last argument).
std::string fake_ffmpeg(const std::string& conversion) {
  return "if [ $# -eq 2 ]; then printf \"Input #0, mov,mp4,m4a,3gp,3g2,mj2, from '%s':\\n\" \"$2\" >&2; "
         "echo '  Duration: 00:00:10.00, start: 0.000000, bitrate: 1 kb/s' >&2; exit 1; fi\n"
         "for out; do :; done\n" +
         conversion;
}

class Transcode : public ::testing::Test {
 protected:
  void install(const std::string& conversion) { write_script(ffmpeg_, fake_ffmpeg(conversion)); }
  Context context() {
    return Context{root_.path() / "app", {}, [this] { return data_dir(); }, log_.sink()};
  }
  Result<std::filesystem::path> data_dir() const { return root_.path() / "data"; }
  std::filesystem::path cache_file(const std::string& input) const {
    return root_.path() / "data/transcoded" / (sha256_hex(input) + ".mp4");
  }
  // The temporary files in the cache folder.
  std::vector<std::string> temp_files() const { return temporary_files(root_.path() / "data/transcoded"); }

  TempDir root_;
  std::filesystem::path ffmpeg_ = root_.path() / "app/resources/ffmpeg";
  EventLog log_;
};

TEST(TranscodeCache, NamesFollowTheTextExactly) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  TempDir root;
  DataDirLookup lookup = [&]() -> Result<std::filesystem::path> { return root.path() / "data"; };
  auto path = transcode_cache_path(lookup, "/srv/Clip.avi");
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(*path, root.path() / "data/transcoded" / (sha256_hex("/srv/Clip.avi") + ".mp4"));
  EXPECT_TRUE(std::filesystem::is_directory(root.path() / "data/transcoded"));
  EXPECT_NE(*transcode_cache_path(lookup, "/srv/clip.avi"), *path);
  // Each run its own temporary file beside the cache file.
  const auto temp = transcode_temp_path(*path);
  EXPECT_EQ(temp.parent_path(), path->parent_path());
  EXPECT_TRUE(temp.filename().string().starts_with(sha256_hex("/srv/Clip.avi") + ".")) << temp;
  EXPECT_TRUE(temp.filename().string().ends_with(".tmp.mp4")) << temp;
  EXPECT_NE(transcode_temp_path(*path), temp);
  EXPECT_EQ(path_text(std::filesystem::path("/data/\xff/x.mp4")), "/data/\xEF\xBF\xBD/x.mp4");

  auto no_root =
      transcode_cache_path([]() -> Result<std::filesystem::path> { return fail("HOME not set"); }, "x");
  EXPECT_EQ(no_root.error(), "Cannot resolve app data dir: HOME not set");
}

TEST(TranscodeProgress, PercentFromProgressLines) {
  struct Case {
    const char* line;
    std::optional<double> percent;
  };
  const Case cases[] = {
      {"out_time_us=2500000", 25.0},  {"out_time_us=12000000", 99.0},
      {"out_time_us=+5000000", 50.0}, {"out_time_us= 5000000\t", 50.0},
      {"out_time_us=1", 0.00001},     {"out_time_us=0", {}},
      {"out_time_us=-5", {}},         {"out_time_us=+", {}},
      {"out_time_us=-", {}},          {"out_time_us=", {}},
      {"out_time_us=1.5", {}},        {"out_time_us=9223372036854775808", {}},
      {"out_time_ms=2500000", {}},    {"out_time=00:00:02.500000", {}},
      {"progress=end", {}},           {" out_time_us=2500000", {}},
  };
  for (const auto& c : cases) {
    auto percent = progress_percent(c.line, 10.0);
    ASSERT_EQ(percent.has_value(), c.percent.has_value()) << c.line;
    if (percent) {
      EXPECT_DOUBLE_EQ(*percent, *c.percent) << c.line;
    }
  }
  EXPECT_EQ(progress_percent("out_time_us=2500000", 0.0), std::nullopt);
  EXPECT_EQ(to_json_text(transcode_progress_json("cue-1", 0.0)), R"({"item_id":"cue-1","percent":0.0})");
  EXPECT_EQ(to_json_text(transcode_progress_json("", 100.0)), R"({"item_id":"","percent":100.0})");
}

TEST_F(Transcode, ProgressLinesBecomeEventsBetweenZeroAndHundred) {
  install(R"(printf 'frame=1\nout_time_us=2500000\nout_time_us=2500000\r\nout_time_us=0\nout_time_us=\377\n'
printf 'out_time_ms=9000\nout_time_us=12000000\nprogress=end\n'
echo converted > "$out"; exit 0)");
  const std::string input = "/srv/media/clip.avi";
  auto answer = transcode_media(context(), input, "cue-7");
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ(*answer, boost::json::value(cache_file(input).string()));
  EXPECT_EQ(read_file(cache_file(input)), "converted\n");
  EXPECT_TRUE(temp_files().empty());
  EXPECT_EQ(log_.percents(), (std::vector<double>{0, 25, 25, 99, 100}));
  EXPECT_EQ(log_.events().front(), (std::pair<std::string, std::string>{
                                       "transcode-progress", R"({"item_id":"cue-7","percent":0.0})"}));
  EXPECT_EQ(get_cached_transcode(context(), input), *answer);

  // Present now: answered at once, without ffmpeg and without an event.
  std::filesystem::remove(ffmpeg_);
  EXPECT_EQ(transcode_media(context(), input, "cue-8"), *answer);
  EXPECT_EQ(log_.events().size(), 5u);
}

TEST_F(Transcode, FailuresRemoveTheTemporaryFileAndSendNoHundred) {
  struct Case {
    const char* conversion;
    const char* error;
  };
  const Case cases[] = {
      {"echo partial > \"$out\"; exit 1", "FFmpeg transcoding failed."},
      // Killed: never counts as done, whatever it wrote.
      {"echo partial > \"$out\"; kill -KILL $$", "FFmpeg transcoding failed."},
      {"exit 0", "Cannot finalize transcode: No such file or directory"},
  };
  for (const auto& c : cases) {
    install(c.conversion);
    const std::string input = std::string("/srv/") + c.conversion;
    auto answer = transcode_media(context(), input, "cue");
    ASSERT_FALSE(answer.has_value()) << c.conversion;
    EXPECT_EQ(answer.error(), c.error);
    EXPECT_TRUE(temp_files().empty()) << c.conversion;
    EXPECT_FALSE(std::filesystem::exists(cache_file(input))) << c.conversion;
    EXPECT_EQ(get_cached_transcode(context(), input), nullptr);
  }
  EXPECT_EQ(log_.percents(), (std::vector<double>{0, 0, 0}));
}

TEST_F(Transcode, RunPastItsLimitIsKilledEvenWhenItIgnoresSigterm) {
  const auto pid_file = root_.path() / "pid";
  install("echo $$ > '" + pid_file.string() + "'; echo partial > \"$out\"; trap '' TERM\n" +
          "while :; do echo out_time_us=1000000; sleep 0.05; done");
  const auto temp = root_.path() / "out.tmp.mp4";
  const auto started = Clock::now();
  auto done = run_ffmpeg_transcode(log_.sink(), ffmpeg_, "/srv/in.avi", temp, "cue", root_.path() / "out.mp4",
                                   10.0, {.time_limit = 400ms, .poll_interval = 20ms});
  EXPECT_LT(Clock::now() - started, 3s);
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(done.error(), "FFmpeg transcoding timed out after 30 minutes.");
  EXPECT_FALSE(std::filesystem::exists(temp));
  EXPECT_FALSE(std::filesystem::exists(root_.path() / "out.mp4"));
  EXPECT_EQ(::kill(std::stoi(read_file(pid_file)), 0), -1);
  for (double percent : log_.percents()) EXPECT_EQ(percent, 10.0);
}

TEST_F(Transcode, DescendantHoldingTheProgressPipeDoesNotHoldTheJob) {
  install("(exec sleep 5) & echo out_time_us=5000000; echo done > \"$out\"; exit 0");
  const auto started = Clock::now();
  auto done = run_ffmpeg_transcode(log_.sink(), ffmpeg_, "/srv/in.avi", root_.path() / "o.tmp.mp4", "cue",
                                   root_.path() / "o.mp4", 10.0, {.poll_interval = 20ms});
  EXPECT_LT(Clock::now() - started, 3s);
  ASSERT_TRUE(done.has_value()) << done.error();
  EXPECT_EQ(log_.percents(), std::vector<double>{50});
}

TEST_F(Transcode, ReaderThatCannotStartKillsFfmpegAndRemovesItsFile) {
  const auto pid_file = root_.path() / "pid";
  install("echo $$ > '" + pid_file.string() + "'; echo partial > \"$out\"; exec sleep 1000");
  TranscodeSupervision supervision;
  supervision.start_reader = [&](std::function<void()>) -> std::thread {
    // Let the fake write its file first, so its removal is what is tested.
    while (!std::filesystem::exists(root_.path() / "o.tmp.mp4") || read_file(pid_file).empty()) {
      std::this_thread::sleep_for(5ms);
    }
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "thread");
  };
  EXPECT_THROW(run_ffmpeg_transcode(log_.sink(), ffmpeg_, "/srv/in.avi", root_.path() / "o.tmp.mp4", "cue",
                                    root_.path() / "o.mp4", 10.0, supervision),
               std::system_error);
  EXPECT_FALSE(std::filesystem::exists(root_.path() / "o.tmp.mp4"));
  EXPECT_EQ(::kill(std::stoi(read_file(pid_file)), 0), -1);
}

TEST_F(Transcode, SecondCallForTheSameInputWaitsForTheRunningOne) {
  const auto runs = root_.path() / "runs";
  install("echo run >> '" + runs.string() + "'; sleep 0.3; echo copy > \"$out\"; exit 0");
  const std::string input = "/srv/media/same.avi";
  auto first = std::async(std::launch::async, [&] { return transcode_media(context(), input, "a"); });
  auto second = std::async(std::launch::async, [&] { return transcode_media(context(), input, "b"); });
  auto a = first.get();
  auto b = second.get();
  ASSERT_TRUE(a.has_value() && b.has_value());
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(read_file(runs), "run\n");
  // One conversion, reported once, under the id of the call that ran it.
  EXPECT_EQ(log_.percents(), (std::vector<double>{0, 100}));
}

TEST_F(Transcode, RefusalsAndLookupFailuresSendNothing) {
  install("echo copy > \"$out\"; exit 0");
  for (const char* path : {"file:///srv/a.avi", "relative/a.avi", ""}) {
    auto answer = transcode_media(context(), path, "cue");
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), std::string(path).find("://") != std::string::npos
                                  ? "Protocol URIs are not allowed"
                                  : "Path must be absolute");
  }
  EXPECT_FALSE(std::filesystem::exists(root_.path() / "data"));

  std::filesystem::remove(ffmpeg_);
  auto no_ffmpeg = transcode_media(context(), "/srv/a.avi", "cue");
  ASSERT_FALSE(no_ffmpeg.has_value());
  EXPECT_EQ(no_ffmpeg.error(), "ffmpeg not found at: " + ffmpeg_.string());
  EXPECT_TRUE(std::filesystem::is_directory(root_.path() / "data/transcoded"));
  // Whatever stands under the cache name counts, a folder too; a temporary file does not.
  std::filesystem::create_directories(cache_file("/srv/a.avi"));
  EXPECT_EQ(transcode_media(context(), "/srv/a.avi", "cue"),
            boost::json::value(cache_file("/srv/a.avi").string()));
  write_file(root_.path() / "data/transcoded" / (sha256_hex("/srv/b.avi") + ".tmp.mp4"), "half");
  EXPECT_EQ(get_cached_transcode(context(), "/srv/b.avi"), nullptr);
  EXPECT_TRUE(log_.events().empty());
}

TEST_F(Transcode, LeftoverTemporaryFilesGoUnlessAnotherLiveProgramHoldsTheFolder) {
  install(R"(echo converted > "$out"; exit 0)");
  for (const bool held_elsewhere : {false, true}) {
    const auto data = root_.path() / (held_elsewhere ? "held" : "free");
    const auto folder = data / "transcoded";
    // A copy from before unique names, a half-written one and the cache file of a finished one.
    write_file(folder / (sha256_hex("/srv/old.avi") + ".tmp.mp4"), "half");
    write_file(folder / (sha256_hex("/srv/a.avi") + ".0123456789abcdef.tmp.mp4"), "half");
    write_file(folder / (sha256_hex("/srv/done.avi") + ".mp4"), "done");
    std::optional<ChildProcess> other;
    if (held_elsewhere) {
      // Another instance of the program, converting into the same folder.
      auto holder = ChildProcess::start("/usr/bin/flock",
                                        {"-s", (folder / ".conversions.lock").string(), "sleep", "30"}, {});
      ASSERT_TRUE(holder.has_value()) << holder.error();
      other.emplace(std::move(*holder));
      const auto locked = [&] {
        FileHandle probe(::open((folder / ".conversions.lock").c_str(), O_RDONLY | O_CLOEXEC));
        return probe && ::flock(probe.get(), LOCK_EX | LOCK_NB) != 0;
      };
      const auto deadline = std::chrono::steady_clock::now() + 10s;
      while (!locked() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
      ASSERT_TRUE(locked());
    }
    Context in_folder = context();
    in_folder.data_dir = [data]() -> Result<std::filesystem::path> { return data; };
    ASSERT_TRUE(transcode_media(in_folder, "/srv/b.avi", "cue").has_value());
    EXPECT_EQ(temporary_files(folder).size(), held_elsewhere ? 2u : 0u);
    EXPECT_EQ(read_file(folder / (sha256_hex("/srv/done.avi") + ".mp4")), "done");
    EXPECT_EQ(read_file(folder / (sha256_hex("/srv/b.avi") + ".mp4")), "converted\n");
  }
}

TEST_F(Transcode, CacheFolderThatCannotBeCreated) {
  write_file(root_.path() / "data/transcoded", "a plain file");
  EXPECT_EQ(get_cached_transcode(context(), "/srv/a.avi"), nullptr);
  auto answer = transcode_media(context(), "/srv/a.avi", "cue");
  ASSERT_FALSE(answer.has_value());
  EXPECT_TRUE(answer.error().starts_with("Cannot create cache dir: ")) << answer.error();
  // get_cached_transcode checks nothing of the text.
  std::filesystem::remove(root_.path() / "data/transcoded");
  EXPECT_EQ(get_cached_transcode(context(), "http://x/y"), nullptr);
  EXPECT_TRUE(std::filesystem::is_directory(root_.path() / "data/transcoded"));
}

}  // namespace
}  // namespace vantor::media_tools
