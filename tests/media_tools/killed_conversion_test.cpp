// A program killed outright during a conversion: its ffmpeg must not run on, and converting the
// same file afterwards must give the copy that a clean conversion gives. Real ffmpeg.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "media_tools/media_tools.h"
#include "test_support.h"

namespace vantor::media_tools {
namespace {

using namespace testing;
using namespace std::chrono_literals;

// The pids of the running processes named `name` whose parent is `parent`.
std::vector<pid_t> children_named(pid_t parent, const std::string& name) {
  std::vector<pid_t> found;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator("/proc", ignored)) {
    const std::string pid_text = entry.path().filename().string();
    if (pid_text.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    // pid (comm) state ppid ...; comm may hold blanks and parentheses, so read from the last ")".
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent && state != 'Z' && line.substr(open + 1, close - open - 1) == name)
      found.push_back(std::stoi(pid_text));
  }
  return found;
}

// The size of the largest temporary file in `folder`, 0 when there is none.
std::uintmax_t largest_temporary(const fs::path& folder) {
  std::uintmax_t largest = 0;
  for (const auto& name : temporary_files(folder)) {
    std::error_code gone;
    const auto size = fs::file_size(folder / name, gone);
    if (!gone) largest = std::max(largest, size);
  }
  return largest;
}

TEST(KilledConversion, LeavesNoFfmpegAndTheNextConversionGivesACleanCopy) {
  // Orphans are handed to this process instead of to init, so that their end can be awaited here.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  TempDir media;
  TempDir root;
  const std::string input = (media.path() / "show clip.avi").string();
  run_real_ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=640x360:r=30:d=20", "-f", "lavfi", "-i", "sine=d=20",
                   "-c:v", "mpeg4", "-q:v", "5", "-c:a", "libmp3lame", "-shortest", input});
  const Context context = real_context(root.path());
  const auto folder = root.path() / "data" / "transcoded";

  auto program = ChildProcess::start(
      VANTOR_CONVERSION_HELPER, {(root.path() / "app").string(), (root.path() / "data").string(), input}, {});
  ASSERT_TRUE(program.has_value()) << program.error();
  // Mid-conversion: ffmpeg has begun writing its temporary file.
  std::vector<pid_t> ffmpeg;
  const auto deadline = Clock::now() + 60s;
  while (Clock::now() < deadline) {
    ffmpeg = children_named(program->pid(), "ffmpeg");
    if (!ffmpeg.empty() && largest_temporary(folder) > 0) break;
    ASSERT_FALSE(program->try_wait().value_or(std::nullopt).has_value()) << "the conversion ended early";
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_EQ(ffmpeg.size(), 1u);
  ASSERT_GT(largest_temporary(folder), 0u);

  ::kill(program->pid(), SIGKILL);
  auto ended = program->wait();
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(*ended, (ExitStatus{ExitStatus::Kind::Signaled, SIGKILL}));

  // ffmpeg, now this process's, ends at once rather than converting on.
  int raw = 0;
  pid_t reaped = 0;
  const auto ffmpeg_deadline = Clock::now() + 10s;
  while ((reaped = ::waitpid(ffmpeg[0], &raw, WNOHANG)) == 0 && Clock::now() < ffmpeg_deadline)
    std::this_thread::sleep_for(5ms);
  if (reaped == 0) {
    ::kill(ffmpeg[0], SIGKILL);
    ::waitpid(ffmpeg[0], &raw, 0);
    FAIL() << "ffmpeg ran on after its program was killed";
  }
  ASSERT_EQ(reaped, ffmpeg[0]);
  // Killed with its program, not ended later by a write into the progress pipe nobody reads.
  EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == SIGKILL) << "wait status " << raw;
  EXPECT_EQ(get_cached_transcode(context, input), nullptr);
  EXPECT_EQ(temporary_files(folder).size(), 1u);

  // Converted again, as after a restart: the half-written file is gone and the copy is whole.
  auto again = transcode_media(context, input, "cue");
  ASSERT_TRUE(again.has_value()) << again.error();
  EXPECT_TRUE(temporary_files(folder).empty());
  TempDir clean_root;
  auto clean = transcode_media(real_context(clean_root.path()), input, "cue");
  ASSERT_TRUE(clean.has_value()) << clean.error();
  const std::string copy = read_file(std::string(again->as_string()));
  EXPECT_GT(copy.size(), 100'000u);
  EXPECT_TRUE(copy == read_file(std::string(clean->as_string()))) << "the copy differs from a clean one";
}

}  // namespace
}  // namespace vantor::media_tools
