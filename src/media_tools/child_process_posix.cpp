#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "media_tools/child_process.h"

extern char** environ;

namespace vantor::media_tools {

namespace {

// The children started and not yet reaped, so that the program's end can stop them all.
std::mutex running_mutex;
std::set<pid_t> running;  // guarded by running_mutex
bool closing = false;     // guarded by running_mutex

void forget_running(pid_t pid) {
  std::lock_guard lock(running_mutex);
  running.erase(pid);
}

std::string system_text(int error) { return std::system_category().message(error); }

ExitStatus decode_status(int raw) {
  if (WIFSIGNALED(raw)) return {ExitStatus::Kind::Signaled, WTERMSIG(raw)};
  return {ExitStatus::Kind::Exited, WEXITSTATUS(raw)};
}

// Owns the spawn attribute objects for the length of one start.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
};

// Milliseconds to the deadline for poll(), at least 0, rounded up so no busy loop remains.
int poll_timeout(Clock::time_point deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return 0;
  return left > 60'000 ? 60'000 : static_cast<int>(left);
}

// Waits until `fd` is readable or the deadline passes. False at the deadline.
Result<bool> wait_readable(int fd, Clock::time_point deadline) {
  for (;;) {
    pollfd entry{fd, POLLIN, 0};
    int timeout = poll_timeout(deadline);
    int ready = ::poll(&entry, 1, timeout);
    if (ready > 0) return true;
    if (ready < 0) {
      if (errno == EINTR) continue;
      return fail(system_text(errno));
    }
    if (Clock::now() >= deadline) return false;
  }
}

}  // namespace

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    reset();
    fd_ = other.release();
  }
  return *this;
}

int FileHandle::release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

void FileHandle::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

Result<PipeEnds> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail(system_text(errno));
  return PipeEnds{FileHandle(fds[0]), FileHandle(fds[1])};
}

Result<ChildProcess> ChildProcess::start(const std::filesystem::path& program,
                                         const std::vector<std::string>& args, ChildSetup setup) {
  ChildProcess child;
  FileHandle stdout_write;
  FileHandle stderr_write;
  if (setup.stdout_stream == ChildStream::Pipe) {
    auto pipe = make_pipe();
    if (!pipe) return fail(pipe.error());
    child.stdout_ = std::move(pipe->read);
    stdout_write = std::move(pipe->write);
  }
  if (setup.stderr_stream == ChildStream::Pipe) {
    auto pipe = make_pipe();
    if (!pipe) return fail(pipe.error());
    child.stderr_ = std::move(pipe->read);
    stderr_write = std::move(pipe->write);
  }

  SpawnSetup spawn;
  // An inherited input would let a stray "q" end a conversion with exit code 0.
  posix_spawn_file_actions_addopen(&spawn.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (stdout_write) {
    posix_spawn_file_actions_adddup2(&spawn.actions, stdout_write.get(), STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&spawn.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  if (stderr_write) {
    posix_spawn_file_actions_adddup2(&spawn.actions, stderr_write.get(), STDERR_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&spawn.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  // Descriptors that other parts of the process opened without close-on-exec stay out of the child.
  posix_spawn_file_actions_addclosefrom_np(&spawn.actions, STDERR_FILENO + 1);

  sigset_t all_signals;
  sigfillset(&all_signals);
  sigset_t no_signals;
  sigemptyset(&no_signals);
  posix_spawnattr_setsigdefault(&spawn.attributes, &all_signals);
  posix_spawnattr_setsigmask(&spawn.attributes, &no_signals);
  posix_spawnattr_setflags(&spawn.attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::string program_text = program.string();
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(program_text.data());
  std::vector<std::string> arg_copies(args);
  for (auto& arg : arg_copies) argv.push_back(arg.data());
  argv.push_back(nullptr);

  std::lock_guard lock(running_mutex);
  if (closing) return fail("the program is closing");
  pid_t pid = -1;
  int error =
      ::posix_spawn(&pid, program_text.c_str(), &spawn.actions, &spawn.attributes, argv.data(), environ);
  if (error != 0) return fail(system_text(error));
  child.pid_ = pid;
  running.insert(pid);
  return child;
}

void stop_all_children() {
  std::lock_guard lock(running_mutex);
  closing = true;
  for (pid_t pid : running) ::kill(pid, SIGKILL);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_),
      status_(other.status_),
      stdout_(std::move(other.stdout_)),
      stderr_(std::move(other.stderr_)) {
  other.pid_ = -1;
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !status_) kill_and_reap();
}

Result<std::optional<ExitStatus>> ChildProcess::try_wait() {
  if (status_) return status_;
  int raw = 0;
  for (;;) {
    pid_t got = ::waitpid(pid_, &raw, WNOHANG);
    if (got == 0) return std::optional<ExitStatus>{};
    if (got == pid_) {
      status_ = decode_status(raw);
      forget_running(pid_);
      return status_;
    }
    if (errno != EINTR) return fail(system_text(errno));
  }
}

Result<ExitStatus> ChildProcess::wait() {
  if (status_) return *status_;
  int raw = 0;
  for (;;) {
    pid_t got = ::waitpid(pid_, &raw, 0);
    if (got == pid_) {
      status_ = decode_status(raw);
      forget_running(pid_);
      return *status_;
    }
    if (errno != EINTR) return fail(system_text(errno));
  }
}

Result<std::optional<ExitStatus>> ChildProcess::wait_until(Clock::time_point deadline) {
  // Polled: a child's end has no descriptor to wait on without pidfd, and 5 ms is far below
  // anything the callers measure.
  for (;;) {
    auto status = try_wait();
    if (!status || *status) return status;
    if (Clock::now() >= deadline) return std::optional<ExitStatus>{};
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void ChildProcess::kill() {
  if (pid_ > 0 && !status_) ::kill(pid_, SIGKILL);
}

void ChildProcess::kill_and_reap() {
  kill();
  if (pid_ > 0) (void)wait();
}

Result<ReadEnd> read_into(int fd, std::span<std::byte> buffer, std::size_t& received,
                          Clock::time_point deadline) {
  while (received < buffer.size()) {
    auto readable = wait_readable(fd, deadline);
    if (!readable) return fail(readable.error());
    if (!*readable) return ReadEnd::TimedOut;
    ssize_t got = ::read(fd, buffer.data() + received, buffer.size() - received);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return fail(system_text(errno));
    }
    if (got == 0) return ReadEnd::EndOfData;
    received += static_cast<std::size_t>(got);
  }
  return ReadEnd::Full;
}

Result<ReadEnd> read_to_end(int fd, std::string& out, Clock::time_point deadline) {
  char chunk[8192];
  for (;;) {
    auto readable = wait_readable(fd, deadline);
    if (!readable) return fail(readable.error());
    if (!*readable) return ReadEnd::TimedOut;
    ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return fail(system_text(errno));
    }
    if (got == 0) return ReadEnd::EndOfData;
    out.append(chunk, static_cast<std::size_t>(got));
  }
}

Result<std::size_t> read_until_stopped(int fd, std::span<char> buffer, int stop_fd) {
  for (;;) {
    pollfd entries[2] = {{fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
    int ready = ::poll(entries, 2, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return fail(system_text(errno));
    }
    if (entries[0].revents != 0) {
      ssize_t got = ::read(fd, buffer.data(), buffer.size());
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno == EINTR || errno == EAGAIN) continue;
      return fail(system_text(errno));
    }
    if (entries[1].revents != 0) return std::size_t{0};
  }
}

}  // namespace vantor::media_tools
