#pragma once
// Child processes for the ffmpeg runs: started by absolute path with an argument vector (never a
// shell), standard input always on the null device, every other descriptor closed in the child,
// default signal dispositions and an empty signal mask in the child. Every child is tied to the
// program's life: it is killed when the program ends, however it ends (a crash, SIGKILL), and it
// does not end with the thread that started it. Not thread-safe per object;
// distinct objects may be used from distinct threads.
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"

namespace vantor::media_tools {

using Clock = std::chrono::steady_clock;

// An owned file descriptor, closed on destruction. -1 is empty.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd) : fd_(fd) {}
  FileHandle(FileHandle&& other) noexcept : fd_(other.release()) {}
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release();
  void reset();

 private:
  int fd_ = -1;
};

// A pipe whose both ends are close-on-exec.
struct PipeEnds {
  FileHandle read;
  FileHandle write;
};
Result<PipeEnds> make_pipe();

// How a child ended: a normal exit with its code, or a signal.
struct ExitStatus {
  enum class Kind { Exited, Signaled };
  Kind kind = Kind::Exited;
  int value = 0;  // the exit code, or the signal number

  bool operator==(const ExitStatus&) const = default;

  // Only a normal exit with 0 counts as success; a killed child never does.
  bool succeeded() const { return kind == Kind::Exited && value == 0; }
};

enum class ChildStream { Null, Pipe };

struct ChildSetup {
  ChildStream stdout_stream = ChildStream::Null;
  ChildStream stderr_stream = ChildStream::Null;
};

// Kills every child still running (SIGKILL; their owners reap them and see them killed) and makes
// later starts fail with "the program is closing". For the program's end: a conversion must not
// keep a windowless process alive for up to its 30-minute limit.
void stop_all_children();

class ChildProcess {
 public:
  // Starts `program` with `args` as argv[1..]. The error is the system's text (for example
  // "Permission denied" for a folder, "No such file or directory").
  static Result<ChildProcess> start(const std::filesystem::path& program,
                                    const std::vector<std::string>& args, ChildSetup setup);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&&) = delete;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // A child that was not reaped yet is killed (SIGKILL) and reaped: no run outlives its owner.
  ~ChildProcess();

  pid_t pid() const { return pid_; }
  // The parent's ends of the pipes asked for; empty when that stream is not a pipe or was taken.
  FileHandle take_stdout() { return std::move(stdout_); }
  FileHandle take_stderr() { return std::move(stderr_); }
  int stdout_fd() const { return stdout_.get(); }
  int stderr_fd() const { return stderr_.get(); }

  // The exit status if the child has ended (it is then reaped), nothing while it runs.
  Result<std::optional<ExitStatus>> try_wait();
  Result<ExitStatus> wait();
  // Waits until the child ends or the deadline passes (then nothing; the child still runs).
  Result<std::optional<ExitStatus>> wait_until(Clock::time_point deadline);
  // SIGKILL; nothing once the child was reaped.
  void kill();
  // SIGKILL, then wait: the child is gone when this returns.
  void kill_and_reap();

 private:
  ChildProcess() = default;
  pid_t pid_ = -1;
  std::optional<ExitStatus> status_;
  FileHandle stdout_;
  FileHandle stderr_;
};

enum class ReadEnd { Full, EndOfData, TimedOut };

// Reads into `buffer` from `received` on until it is full, the writer closes, or the deadline
// passes; `received` counts the bytes placed so far. The error is the system's text.
Result<ReadEnd> read_into(int fd, std::span<std::byte> buffer, std::size_t& received,
                          Clock::time_point deadline);

// Appends everything read from `fd` to `out` until the writer closes or the deadline passes.
Result<ReadEnd> read_to_end(int fd, std::string& out, Clock::time_point deadline);

// Reads what `fd` offers into `buffer`, waiting until it has data, its writer closes, or `stop_fd`
// becomes readable. Answers the byte count; 0 at the end of data, and also once `stop_fd` is
// readable and `fd` holds nothing more (so the caller never waits after a stop). The error is the
// system's text.
Result<std::size_t> read_until_stopped(int fd, std::span<char> buffer, int stop_fd);

}  // namespace vantor::media_tools
