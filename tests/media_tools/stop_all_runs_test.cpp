// The program's end stops every ffmpeg run. Its own executable: the stop holds for the process.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "media_tools/media_tools.h"
#include "test_support.h"

namespace vantor::media_tools {
namespace {

using namespace testing;
using namespace std::chrono_literals;

TEST(StopAllRuns, EndsARunningConversionAndRefusesNewRuns) {
  TempDir root;
  EventLog log;
  // The probe run reports 10 s; the conversion writes part of its output, then never ends.
  write_script(root.path() / "app/resources/ffmpeg",
               "if [ $# -eq 2 ]; then printf \"Input #0, mov, from '%s':\\n\" \"$2\" >&2;\n"
               "echo '  Duration: 00:00:10.00, start: 0.0, bitrate: 1 kb/s' >&2; exit 1; fi\n"
               "for out; do :; done\n"
               "echo partial > \"$out\"\nexec sleep 60");
  Context context{root.path() / "app", {}, [&] { return Result<std::filesystem::path>(root.path() / "data"); },
                  log.sink()};
  const std::string input = (root.path() / "show.mov").string();
  write_file(input, "not really a film");
  const auto folder = root.path() / "data/transcoded";

  auto started = std::chrono::steady_clock::now();
  auto job = std::async(std::launch::async, [&] { return transcode_media(context, input, "cue-1"); });
  while (temporary_files(folder).empty() && std::chrono::steady_clock::now() - started < 10s)
    std::this_thread::sleep_for(10ms);
  ASSERT_EQ(temporary_files(folder).size(), 1u);

  stop_all_runs();
  ASSERT_EQ(job.wait_for(10s), std::future_status::ready);
  auto answer = job.get();
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "FFmpeg transcoding failed.");
  EXPECT_TRUE(temporary_files(folder).empty());
  for (double percent : log.percents()) EXPECT_LT(percent, 100.0);

  auto refused = native_open(context, input);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "FFmpeg probe failed: the program is closing");
}

}  // namespace
}  // namespace vantor::media_tools
