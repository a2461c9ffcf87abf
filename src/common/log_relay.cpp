#include "common/log_relay.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "common/synced_file.h"

namespace vantor {

namespace {

constexpr std::size_t kReadChunk = 64 << 10;
constexpr auto kFlushWait = std::chrono::seconds(1);

std::atomic<LogRelay*> g_stderr_relay{nullptr};

std::string dropped_note(std::size_t bytes, bool at_line_start) {
  return std::string(at_line_start ? "" : "\n") + "[log] " + std::to_string(bytes) +
         " bytes dropped here: the reader of this log stood\n";
}

}  // namespace

struct LogRelay::State {
  // What is held, in the order written; a drop is counted on the piece it follows.
  struct Piece {
    std::string text;
    std::size_t dropped_after = 0;
  };

  explicit State(std::size_t capacity) : capacity(capacity) {}
  ~State() {
    for (int fd : {read_end, wake, sink}) {
      if (fd >= 0) ::close(fd);
    }
  }

  // Reader thread.
  void take(std::string_view text) {
    std::lock_guard lock(mutex);
    if (held + text.size() <= capacity) {
      pieces.push_back({std::string(text)});
      held += text.size();
    } else if (!pieces.empty()) {
      pieces.back().dropped_after += text.size();
    } else {
      pieces.push_back({{}, text.size()});
    }
    changed.notify_all();
  }

  void read_loop() {
    std::vector<char> buffer(kReadChunk);
    bool ending = false;
    for (;;) {
      if (!ending) {
        pollfd fds[2] = {{read_end, POLLIN, 0}, {wake, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
          if (errno == EINTR) continue;
          break;
        }
        ending = fds[1].revents != 0;
      }
      const ssize_t n = ::read(read_end, buffer.data(), buffer.size());
      if (n > 0) {
        take({buffer.data(), static_cast<std::size_t>(n)});
      } else if (n < 0 && (errno == EINTR || (errno == EAGAIN && !ending))) {
        continue;
      } else {
        break;  // every writer gone, nothing left to take at the end, or a fault
      }
    }
    std::lock_guard lock(mutex);
    drained = true;
    changed.notify_all();
  }

  // Writer thread: the only one that waits for the original descriptor's reader.
  void write_loop() {
    bool at_line_start = true;
    for (;;) {
      std::deque<Piece> batch;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return !pieces.empty() || drained; });
        if (pieces.empty()) break;
        batch.swap(pieces);
      }
      for (const Piece& piece : batch) {
        // A reader that is gone for good takes nothing more; what it misses has nowhere to go.
        (void)write_all(sink, piece.text);
        if (!piece.text.empty()) at_line_start = piece.text.back() == '\n';
        if (piece.dropped_after > 0) {
          (void)write_all(sink, dropped_note(piece.dropped_after, at_line_start));
          at_line_start = true;
        }
        std::lock_guard lock(mutex);
        held -= piece.text.size();
      }
    }
    std::lock_guard lock(mutex);
    written = true;
    changed.notify_all();
  }

  const std::size_t capacity;
  int read_end = -1;  // the relay's pipe, non-blocking
  int wake = -1;      // an eventfd: the relay is ending
  int sink = -1;      // the original descriptor
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Piece> pieces;  // guarded by mutex
  std::size_t held = 0;      // guarded by mutex: bytes taken and not yet written out
  bool drained = false;      // guarded by mutex: the reader has ended
  bool written = false;      // guarded by mutex: the writer has ended
  std::thread reader, writer;
};

Result<std::unique_ptr<LogRelay>> LogRelay::start(int fd, std::size_t capacity) {
  auto failure = [](const char* what) { return fail(std::string(what) + ": " + std::strerror(errno)); };
  auto state = std::make_shared<State>(capacity);
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return failure("pipe");
  state->read_end = ends[0];
  const int write_end = ends[1];
  auto give_up = [&](const char* what) {
    auto error = failure(what);
    ::close(write_end);
    return error;
  };
  if (::fcntl(state->read_end, F_SETFL, O_NONBLOCK) != 0) return give_up("fcntl");
  if ((state->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) < 0) return give_up("eventfd");
  if ((state->sink = ::fcntl(fd, F_DUPFD_CLOEXEC, 3)) < 0) return give_up("dup");
  try {
    state->reader = std::thread([state] { state->read_loop(); });
    state->writer = std::thread([state] { state->write_loop(); });
  } catch (const std::system_error& e) {
    ::close(write_end);
    if (state->reader.joinable()) {
      const std::uint64_t one = 1;
      (void)::write(state->wake, &one, sizeof one);
      state->reader.join();
    }
    return fail(std::string("thread: ") + e.what());
  }
  std::unique_ptr<LogRelay> relay(new LogRelay(fd, write_end, state));
  // Without the pipe in place the relay ends at once: its destructor puts back what is there.
  if (::dup2(write_end, fd) < 0) return failure("dup2");
  return relay;
}

LogRelay::LogRelay(int fd, int write_end, std::shared_ptr<State> state)
    : fd_(fd), write_end_(write_end), state_(std::move(state)) {}

LogRelay::~LogRelay() {
  LogRelay* self = this;
  g_stderr_relay.compare_exchange_strong(self, nullptr);
  ::dup2(state_->sink, fd_);
  ::close(write_end_);
  const std::uint64_t one = 1;
  (void)::write(state_->wake, &one, sizeof one);
  bool done;
  {
    std::unique_lock lock(state_->mutex);
    done = state_->changed.wait_for(lock, kFlushWait, [&] { return state_->written; });
  }
  // Threads that still wait for a reader keep the state alive until the process ends.
  for (std::thread* thread : {&state_->reader, &state_->writer}) {
    if (done) {
      thread->join();
    } else {
      thread->detach();
    }
  }
}

void LogRelay::with_original(const std::function<void()>& spawn) {
  ::dup2(state_->sink, fd_);
  spawn();
  ::dup2(write_end_, fd_);
}

void set_stderr_relay(LogRelay* relay) { g_stderr_relay.store(relay); }

void with_original_stderr(const std::function<void()>& spawn) {
  if (LogRelay* relay = g_stderr_relay.load()) {
    relay->with_original(spawn);
  } else {
    spawn();
  }
}

}  // namespace vantor
