#include "media_tools/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <thread>

#include "media_tools/ffmpeg_probe.h"
#include "test_support.h"

namespace vantor::media_tools {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_script;

// Runs `script` with `args` to its end and answers what it wrote on standard output.
std::string run_output(const std::filesystem::path& script, const std::vector<std::string>& args) {
  auto child = ChildProcess::start(script, args, {.stdout_stream = ChildStream::Pipe});
  EXPECT_TRUE(child.has_value()) << child.error();
  if (!child) return {};
  std::string out;
  EXPECT_EQ(read_to_end(child->stdout_fd(), out, Clock::now() + std::chrono::seconds(10)),
            ReadEnd::EndOfData);
  EXPECT_TRUE(child->wait().has_value());
  return out;
}

TEST(ChildProcess, PassesEachArgumentAsItIsWithoutAShell) {
  TempDir dir;
  write_script(dir.path() / "args", R"(for a in "$@"; do printf '[%s]\n' "$a"; done)");
  const std::vector<std::string> args = {"-i", "/srv/a file.mp4", "$(touch pwned)", "x;y|z", "", "-"};
  EXPECT_EQ(run_output(dir.path() / "args", args),
            "[-i]\n[/srv/a file.mp4]\n[$(touch pwned)]\n[x;y|z]\n[]\n[-]\n");
  EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST(ChildProcess, ChildGetsNullInputNoStrayDescriptorsAndDefaultSignals) {
  TempDir dir;
  write_script(dir.path() / "env", R"(readlink /proc/$$/fd/0
if [ -e /proc/$$/fd/$1 ]; then echo inherited; else echo closed; fi
while IFS= read -r line; do case "$line" in SigBlk:*|SigIgn:*) echo "$line";; esac; done < /proc/$$/status)");
  // Shell builtins only for the status: the shell blocks every signal while it forks a command,
  // and an external reader could catch it in that window.

  // A descriptor opened elsewhere in the process without close-on-exec, SIGTERM ignored and
  // SIGUSR1 blocked in the parent: none of it may reach ffmpeg.
  int stray = ::fcntl(::open("/dev/null", O_RDONLY), F_DUPFD, 57);
  ASSERT_GE(stray, 57);
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGTERM, &ignore, &previous);
  sigset_t usr1, old_mask;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  ::pthread_sigmask(SIG_BLOCK, &usr1, &old_mask);

  const std::string out = run_output(dir.path() / "env", {std::to_string(stray)});

  ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  ::sigaction(SIGTERM, &previous, nullptr);
  ::close(stray);
  ASSERT_TRUE(out.starts_with("/dev/null\nclosed\nSigBlk:\t")) << out;
  const auto mask = [&](const char* key) {
    return std::stoull(out.substr(out.find(key) + std::string_view(key).size()), nullptr, 16);
  };
  // The classic signals (1 to 31); the C library's own real-time ones above them are not ours.
  EXPECT_EQ(mask("SigBlk:\t") & 0x7fffffffu, 0u) << out;
  EXPECT_EQ(mask("SigIgn:\t") & 0x7fffffffu, 0u) << out;
}

TEST(ChildProcess, ReportsHowTheChildEnded) {
  TempDir dir;
  struct Case {
    const char* body;
    ExitStatus::Kind kind;
    int value;
    bool succeeded;
  };
  const Case cases[] = {
      {"exit 0", ExitStatus::Kind::Exited, 0, true},
      {"exit 3", ExitStatus::Kind::Exited, 3, false},
      {"kill -KILL $$", ExitStatus::Kind::Signaled, SIGKILL, false},
      {"kill -TERM $$", ExitStatus::Kind::Signaled, SIGTERM, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    const auto script = dir.path() / ("end" + std::to_string(n++));
    write_script(script, c.body);
    auto child = ChildProcess::start(script, {}, {});
    ASSERT_TRUE(child.has_value()) << child.error();
    auto status = child->wait();
    ASSERT_TRUE(status.has_value()) << status.error();
    EXPECT_EQ(status->kind, c.kind) << c.body;
    EXPECT_EQ(status->value, c.value) << c.body;
    EXPECT_EQ(status->succeeded(), c.succeeded) << c.body;
  }
}

TEST(ChildProcess, StartFailuresGiveTheSystemText) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "folder");
  auto folder = ChildProcess::start(dir.path() / "folder", {}, {});
  ASSERT_FALSE(folder.has_value());
  EXPECT_EQ(folder.error(), "Permission denied");
  auto missing = ChildProcess::start(dir.path() / "missing", {}, {});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "No such file or directory");
}

TEST(ChildProcess, RunPastItsLimitIsKilledAndReaped) {
  TempDir dir;
  const auto pid_file = dir.path() / "pid";
  // Ignores SIGTERM and never ends, keeping its standard error open.
  write_script(dir.path() / "ffmpeg", "echo $$ > '" + pid_file.string() + "'\ntrap '' TERM\nexec sleep 1000");
  const auto started = Clock::now();
  auto report = run_probe(dir.path() / "ffmpeg", "/srv/media/fifo", std::chrono::milliseconds(300));
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(5));
  ASSERT_FALSE(report.has_value());
  EXPECT_EQ(report.error(), "timed out");
  const pid_t pid = std::stoi(read_file(pid_file));
  // Reaped: not even a zombie remains.
  EXPECT_EQ(::kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

TEST(ChildProcess, RunsOnAfterTheThreadThatStartedItEnds) {
  // Children die with their program; a pool thread that ends must not take its runs along.
  TempDir dir;
  write_script(dir.path() / "forever", "exec sleep 1000");
  std::optional<ChildProcess> child;
  std::thread([&] {
    auto started = ChildProcess::start(dir.path() / "forever", {}, {});
    ASSERT_TRUE(started.has_value()) << started.error();
    child.emplace(std::move(*started));
  }).join();
  ASSERT_TRUE(child.has_value());
  auto status = child->wait_until(Clock::now() + std::chrono::milliseconds(200));
  ASSERT_TRUE(status.has_value());
  EXPECT_FALSE(status->has_value()) << "the child ended with its starting thread";
}

TEST(ChildProcess, DroppedChildIsKilledAndReaped) {
  TempDir dir;
  write_script(dir.path() / "forever", "exec sleep 1000");
  pid_t pid = -1;
  {
    auto child = ChildProcess::start(dir.path() / "forever", {}, {});
    ASSERT_TRUE(child.has_value());
    pid = child->pid();
    auto status = child->wait_until(Clock::now() + std::chrono::milliseconds(20));
    ASSERT_TRUE(status.has_value());
    EXPECT_FALSE(status->has_value());
  }
  EXPECT_EQ(::kill(pid, 0), -1);
}

}  // namespace
}  // namespace vantor::media_tools
