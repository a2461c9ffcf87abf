#pragma once
// The asynchronous runtime of the core: one io_context on a few worker threads (media server,
// command tasks, fade timers) and a pool for blocking work (ffmpeg runs, file reads).
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

#include <functional>
#include <thread>
#include <vector>

namespace vantor {

class Runtime {
 public:
  explicit Runtime(unsigned worker_threads = 4, unsigned blocking_threads = 16);
  ~Runtime();  // shutdown()
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  boost::asio::io_context& io() { return io_; }
  boost::asio::thread_pool& blocking_pool() { return blocking_; }

  // Runs `task` on a worker thread, detached.
  void spawn(std::function<void()> task);
  // Runs `task` on the blocking pool, detached.
  void spawn_blocking(std::function<void()> task);

  // Stops the io_context and joins its threads, then waits for the blocking tasks that have begun;
  // those not yet begun never run. Main thread; idempotent. Call it before anything that the
  // tasks use goes away.
  void shutdown();

 private:
  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  boost::asio::thread_pool blocking_;
  std::vector<std::thread> workers_;
};

}  // namespace vantor
