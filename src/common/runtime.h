#pragma once
// The asynchronous runtime of the core, cut into lanes: each duty runs on threads of its own, so
// that work which can block (files, ffmpeg, clients) never delays what is on air (the fade clock,
// the overlay commands) nor another duty.
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

#include <functional>
#include <thread>
#include <vector>

namespace vantor {

// Threads per lane.
struct LaneSizes {
  unsigned on_air = 1;       // fade clock and overlay commands
  unsigned commands = 2;     // command tasks: they await their blocking work, never hold a thread for it
  unsigned files = 4;        // blocking file work of the commands (recovery file, project files)
  unsigned ffmpeg = 4;       // ffmpeg runs: probes, frames and conversions
  unsigned media_io = 2;     // the media server's sockets
  unsigned media_files = 4;  // the media server's file work (scope check, open, fstat, reads)
};

class Runtime {
 public:
  explicit Runtime(LaneSizes sizes = {});
  // Older form: `worker_threads` io threads shared by commands and the media server, and a pool of
  // `blocking_threads` for blocking work.
  Runtime(unsigned worker_threads, unsigned blocking_threads);
  ~Runtime();  // shutdown()
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  boost::asio::io_context& on_air() { return on_air_; }
  boost::asio::io_context& commands() { return commands_; }
  boost::asio::thread_pool& files() { return files_; }
  boost::asio::thread_pool& ffmpeg() { return ffmpeg_; }
  boost::asio::io_context& media_io() { return media_io_; }
  boost::asio::thread_pool& media_files() { return media_files_; }

  // Older names, kept while their callers move to the lanes above: io() is commands(),
  // blocking_pool() is files().
  boost::asio::io_context& io() { return commands_; }
  boost::asio::thread_pool& blocking_pool() { return files_; }
  void spawn(std::function<void()> task);           // on commands()
  void spawn_blocking(std::function<void()> task);  // on files()

  // Stops the io_contexts and joins their threads, then waits for the pool tasks that have begun;
  // those not yet begun never run. Main thread; idempotent. Call it before anything that the
  // tasks use goes away.
  void shutdown();

 private:
  using WorkGuard = boost::asio::executor_work_guard<boost::asio::io_context::executor_type>;
  boost::asio::io_context on_air_;
  boost::asio::io_context commands_;
  boost::asio::io_context media_io_;
  std::vector<WorkGuard> guards_;
  boost::asio::thread_pool files_;
  boost::asio::thread_pool ffmpeg_;
  boost::asio::thread_pool media_files_;
  std::vector<std::thread> threads_;
};

}  // namespace vantor
