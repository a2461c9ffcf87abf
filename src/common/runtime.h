#pragma once
// The asynchronous runtime of the core, cut into lanes: each duty runs on threads of its own, so
// that work which can block (files, ffmpeg, clients) never delays what is on air (the fade clock,
// the overlay commands) nor another duty.
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>

#include <thread>
#include <vector>

#include "common/work_gate.h"

namespace vantor {

// Threads per lane.
struct LaneSizes {
  unsigned on_air = 1;       // fade clock and overlay commands
  unsigned commands = 2;     // command tasks: they await their blocking work, never hold a thread for it
  unsigned files = 4;        // blocking file work of the commands (recovery file, project files)
  unsigned ffmpeg = 4;       // ffmpeg probes and frames at once
  unsigned conversions = 2;  // ffmpeg conversions at once, beside the probes and frames
  unsigned media_io = 2;     // the media server's sockets
  unsigned media_files = 4;  // the media server's file work (scope check, open, fstat, reads)
};

class Runtime {
 public:
  explicit Runtime(LaneSizes sizes = {});
  ~Runtime();  // shutdown()
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  boost::asio::io_context& on_air() { return on_air_; }
  boost::asio::io_context& commands() { return commands_; }
  boost::asio::thread_pool& files() { return files_; }
  // File work that must keep the order of its calls (a save, then a clear), one at a time on files().
  using FilesInOrder = boost::asio::strand<boost::asio::thread_pool::executor_type>;
  FilesInOrder& files_in_order() { return files_in_order_; }
  boost::asio::thread_pool& ffmpeg() { return ffmpeg_; }
  // The two gates of the ffmpeg lane: a probe or frame waits only for other probes and frames, a
  // conversion only for other conversions, neither holding a thread while it waits.
  WorkGate& ffmpeg_probes() { return ffmpeg_probes_; }
  WorkGate& ffmpeg_conversions() { return ffmpeg_conversions_; }
  boost::asio::io_context& media_io() { return media_io_; }
  boost::asio::thread_pool& media_files() { return media_files_; }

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
  FilesInOrder files_in_order_;
  boost::asio::thread_pool ffmpeg_;
  boost::asio::thread_pool media_files_;
  WorkGate ffmpeg_probes_;
  WorkGate ffmpeg_conversions_;
  std::vector<std::thread> threads_;
};

}  // namespace vantor
