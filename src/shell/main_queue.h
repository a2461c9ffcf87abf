#pragma once
// The main thread's task queue of the shell, on the process's default GLib main context.
#include <glib.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace vantor::shell {

// Tasks for the main thread, posted from any thread and run one per loop turn in posting order.
// Once closed (the loop has ended) it takes no task and drops, unrun, those still waiting: a
// thread that waits for one of them is released rather than left waiting for a loop that is gone.
// Shared, so that what outlives the shell can still post (and be refused).
class MainQueue : public std::enable_shared_from_this<MainQueue> {
 public:
  bool post(std::function<void()> task);  // any thread
  void close();                           // main thread; idempotent

 private:
  static gboolean run_one(gpointer data);

  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;  // guarded by mutex_
  guint source_ = 0;                         // the idle source that runs them, 0 when none; guarded
  bool open_ = true;                         // guarded by mutex_
};

}  // namespace vantor::shell
