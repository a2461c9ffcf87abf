#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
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

// Everything a child needs, prepared before the fork: between fork and exec the child of a
// threaded process may only make async-signal-safe calls. Every descriptor here is 3 or above.
struct ForkPlan {
  const char* program;
  char* const* argv;
  int input;        // becomes standard input
  int output;       // becomes standard output
  int errors;       // becomes standard error
  int exec_report;  // close-on-exec; gets the errno of a failed exec
  int max_fd;       // for closing the rest without close_range
};

[[noreturn]] void run_child(const ForkPlan& plan, pid_t parent) {
  // Tied to this process's life: the kernel kills the child when its parent thread ends, which
  // for the spawner (below) is when the process ends, however it ends. A parent that died before
  // the tie was made has already handed the child to another process.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(127);
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &default_action, nullptr);
  if (::dup2(plan.input, STDIN_FILENO) < 0 || ::dup2(plan.output, STDOUT_FILENO) < 0 ||
      ::dup2(plan.errors, STDERR_FILENO) < 0) {
    int error = errno;
    (void)!::write(plan.exec_report, &error, sizeof error);
    ::_exit(127);
  }
  // Descriptors that other parts of the process opened without close-on-exec stay out of the child.
  const auto close_between = [&](unsigned first, unsigned last) {
    if (first > last) return;
    if (::close_range(first, last, 0) == 0) return;
    for (unsigned fd = first; fd <= last && fd <= static_cast<unsigned>(plan.max_fd); ++fd)
      ::close(static_cast<int>(fd));
  };
  close_between(STDERR_FILENO + 1, static_cast<unsigned>(plan.exec_report) - 1);
  close_between(static_cast<unsigned>(plan.exec_report) + 1, ~0U);
  sigset_t no_signals;
  sigemptyset(&no_signals);
  ::sigprocmask(SIG_SETMASK, &no_signals, nullptr);
  ::execve(plan.program, plan.argv, environ);
  int error = errno;
  (void)!::write(plan.exec_report, &error, sizeof error);
  ::_exit(127);
}

// Forks, and answers the child's pid once it runs the program, or the exec's errno.
Result<pid_t> fork_and_exec(const ForkPlan& plan) {
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) return fail(system_text(errno));
  if (pid == 0) run_child(plan, parent);
  ::close(plan.exec_report);
  return pid;
}

// Every child is forked by this one thread, which lives as long as the process: a parent-death
// signal fires when the thread that forked ends, so a pool or command thread that ends early must
// not take the runs it started with it. All signals stay blocked here, so the child starts with
// none delivered before it resets them.
class Spawner {
 public:
  static Spawner& instance() {
    static Spawner* spawner = new Spawner;  // never destroyed: its thread outlives every static
    return *spawner;
  }

  Result<pid_t> spawn(const ForkPlan& plan) {
    Request request{&plan, std::nullopt};
    std::unique_lock lock(mutex_);
    queue_.push_back(&request);
    wake_.notify_all();
    done_.wait(lock, [&] { return request.answer.has_value(); });
    return std::move(*request.answer);
  }

 private:
  struct Request {
    const ForkPlan* plan;
    std::optional<Result<pid_t>> answer;
  };

  Spawner() {
    std::thread([this] { serve(); }).detach();
  }

  void serve() {
    sigset_t all_signals;
    sigfillset(&all_signals);
    ::pthread_sigmask(SIG_SETMASK, &all_signals, nullptr);
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return !queue_.empty(); });
      Request* request = queue_.front();
      queue_.pop_front();
      lock.unlock();
      Result<pid_t> answer = fork_and_exec(*request->plan);
      lock.lock();
      request->answer = std::move(answer);
      done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::deque<Request*> queue_;  // guarded by mutex_
};

// `handle` moved to a descriptor of 3 or above, so that the child's standard streams never
// overwrite it; still close-on-exec.
Result<FileHandle> above_standard_streams(FileHandle handle) {
  if (handle.get() > STDERR_FILENO) return handle;
  int moved = ::fcntl(handle.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (moved < 0) return fail(system_text(errno));
  return FileHandle(moved);
}

Result<FileHandle> open_null(int flags) {
  int fd = ::open("/dev/null", flags | O_CLOEXEC);
  if (fd < 0) return fail(system_text(errno));
  return above_standard_streams(FileHandle(fd));
}

// The write end of a new pipe for a child's stream; the read end goes to `parent_end`.
Result<FileHandle> child_pipe(FileHandle& parent_end) {
  auto pipe = make_pipe();
  if (!pipe) return fail(pipe.error());
  parent_end = std::move(pipe->read);
  return above_standard_streams(std::move(pipe->write));
}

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
  // An inherited input would let a stray "q" end a conversion with exit code 0.
  auto input = open_null(O_RDONLY);
  if (!input) return fail(input.error());
  auto output = setup.stdout_stream == ChildStream::Pipe ? child_pipe(child.stdout_) : open_null(O_WRONLY);
  if (!output) return fail(output.error());
  auto errors = setup.stderr_stream == ChildStream::Pipe ? child_pipe(child.stderr_) : open_null(O_WRONLY);
  if (!errors) return fail(errors.error());
  auto exec_report = make_pipe();
  if (!exec_report) return fail(exec_report.error());
  auto report_write = above_standard_streams(std::move(exec_report->write));
  if (!report_write) return fail(report_write.error());

  std::string program_text = program.string();
  std::vector<std::string> arg_copies(args);
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(program_text.data());
  for (auto& arg : arg_copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  const ForkPlan plan{program_text.c_str(),
                      argv.data(),
                      input->get(),
                      output->get(),
                      errors->get(),
                      report_write->release(),  // closed by the spawner in the parent
                      files.rlim_cur == RLIM_INFINITY || files.rlim_cur > 1'048'576
                          ? 1'048'576
                          : static_cast<int>(files.rlim_cur)};

  std::lock_guard lock(running_mutex);
  if (closing) {
    ::close(plan.exec_report);
    return fail("the program is closing");
  }
  auto pid = Spawner::instance().spawn(plan);
  if (!pid) {
    ::close(plan.exec_report);
    return fail(pid.error());
  }
  // The child's own descriptors are gone once it runs the program or has failed to.
  output->reset();
  errors->reset();
  int exec_error = 0;
  ssize_t got;
  do {
    got = ::read(exec_report->read.get(), &exec_error, sizeof exec_error);
  } while (got < 0 && errno == EINTR);
  if (got > 0) {
    int raw = 0;
    while (::waitpid(*pid, &raw, 0) < 0 && errno == EINTR) {
    }
    return fail(system_text(exec_error));
  }
  child.pid_ = *pid;
  running.insert(*pid);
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
