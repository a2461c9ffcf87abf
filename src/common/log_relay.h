#pragma once
// The standard error, kept from stopping its writers. A write to a pipe or a terminal whose reader
// stands (a terminal stopped with Ctrl+S, a pager that waits for a key, a supervisor gone still)
// blocks the writer once the pipe is full: the main thread at its next log line, or a page's web
// process at its next console message, GStreamer warning or ALSA complaint, on air and for good.
// The relay puts a pipe of its own in the place of the descriptor. One thread drains that pipe into
// memory as fast as anything writes; another writes memory out to the original descriptor and is
// the only one that waits there. Processes started later inherit the relay's pipe, web processes
// among them. Past `capacity` bytes held, what comes is dropped, and a line in its place says how
// much once the reader takes again.
#include <cstddef>
#include <functional>
#include <memory>

#include "common/result.h"

namespace vantor {

class LogRelay {
 public:
  static constexpr std::size_t kCapacity = 4 << 20;

  // Puts the relay in place of `fd`. On an error `fd` is left as it was.
  static Result<std::unique_ptr<LogRelay>> start(int fd, std::size_t capacity = kCapacity);

  // `fd` back to the original; what is held is written out, waited for at most a second (a
  // reader that still stands then gets it later, or not at all if the process ends first).
  ~LogRelay();
  LogRelay(const LogRelay&) = delete;
  LogRelay& operator=(const LogRelay&) = delete;

  // Runs `spawn` with the original descriptor in place: for a process that may outlive this one,
  // which would otherwise write into a pipe whose reader is gone. Main thread only.
  void with_original(const std::function<void()>& spawn);

  struct State;

 private:
  LogRelay(int fd, int write_end, std::shared_ptr<State> state);

  int fd_;
  int write_end_;  // the relay's pipe, close-on-exec; `fd_` is a copy of it while the relay runs
  std::shared_ptr<State> state_;
};

// Names the relay that stands in for the process's standard error, for what starts processes
// (the program's start sets it; a relay that ends takes its name back).
void set_stderr_relay(LogRelay* relay);
// Runs `spawn` with the process's original standard error in place when a relay stands in for it.
void with_original_stderr(const std::function<void()>& spawn);

}  // namespace vantor
