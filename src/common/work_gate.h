#pragma once
// Runs work on a thread pool, at most so many items at a time; the others wait their turn in
// arrival order without holding a thread. Work that the pool drops unrun (it was stopped) is
// destroyed unrun.
#include <boost/asio/thread_pool.hpp>

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace vantor {

class WorkGate {
 public:
  WorkGate(boost::asio::thread_pool& pool, unsigned at_once);
  WorkGate(const WorkGate&) = delete;
  WorkGate& operator=(const WorkGate&) = delete;

  // Any thread. An exception that leaves `work` is dropped; the gate lets the next item in.
  void submit(std::function<void()> work);
  // Items waiting for their turn, not counting those that run.
  std::size_t waiting() const;

 private:
  void start(std::function<void()> work);
  void finished();

  boost::asio::thread_pool& pool_;
  const unsigned at_once_;
  mutable std::mutex mutex_;
  unsigned running_ = 0;                     // guarded by mutex_
  std::deque<std::function<void()>> queue_;  // guarded by mutex_
};

}  // namespace vantor
