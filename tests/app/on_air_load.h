#pragma once
// The program's lanes and command dispatcher with a main thread of their own, overlays with
// numbered windows, real ffmpeg runs, the media server, and the faults that stall them: runs that
// read FIFOs that no one writes, file work that blocks, and media requests for a file whose disk
// hangs. For the tests and the benchmark of fades under load.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/json/parse.hpp>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/dispatcher.h"
#include "fade_overlay/fade_overlay.h"
#include "numbered_overlay_windows.h"
#include "media_server/media_secret.h"
#include "media_server/media_server.h"
#include "media_tools/media_tools.h"

namespace vantor::app::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline const fs::path kSystemFfmpeg = "/usr/bin/ffmpeg";

inline std::string media_target(const fs::path& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string target = "/media?path=";
  for (unsigned char c : path.string()) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      target += static_cast<char>(c);
    } else {
      target += '%';
      target += hex[c >> 4];
      target += hex[c & 15];
    }
  }
  return target;
}

// One media request that reads until the server closes or answers nothing for a minute.
inline void media_request(std::uint16_t port, const std::string& target) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return;
  timeval wait{60, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                "\r\nRange: bytes=0-\r\nConnection: close\r\n\r\n";
    (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    char buffer[4096];
    while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
    }
  }
  ::close(fd);
}

class OnAirLoad {
 public:
  using Clock = std::chrono::steady_clock;

  // `work` is an empty folder for the FIFOs, the resource folder (ffmpeg) and the data folder.
  explicit OnAirLoad(fs::path work) : work_(std::move(work)) {
    fs::create_directories(work_ / "app");
    fs::create_symlink(kSystemFfmpeg, work_ / "app" / "ffmpeg");
    main_thread_ = std::thread([this] { main_.run(); });
  }
  ~OnAirLoad() {
    release();
    runtime_.shutdown();
    main_guard_.reset();
    main_.stop();
    main_thread_.join();
  }
  OnAirLoad(const OnAirLoad&) = delete;
  OnAirLoad& operator=(const OnAirLoad&) = delete;

  Runtime& runtime() { return runtime_; }
  const fs::path& work() const { return work_; }

  // Calls a command as the pages do; the answer arrives on `done` (counted in answered()).
  void call(std::string_view name, std::string_view args_json) {
    {
      std::lock_guard lock(mutex_);
      ++calls_;
    }
    const bool taken = app_invoke_handler(services_, name, boost::json::parse(args_json), [this](auto) {
      std::lock_guard lock(mutex_);
      ++answers_;
      changed_.notify_all();
    });
    if (!taken) throw std::logic_error("not a command: " + std::string(name));
  }
  int answered() {
    std::lock_guard lock(mutex_);
    return answers_;
  }
  // Waits until every call so far has been answered; false at the deadline.
  bool wait_all_answered(Clock::duration within) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, within, [&] { return answers_ == calls_; });
  }

  // A FIFO that no one writes: ffmpeg blocks in its open until release().
  fs::path stalled_input() {
    const fs::path path = work_ / ("stalled-" + std::to_string(fifos_.size()) + ".mp4");
    if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + path.string());
    fifos_.push_back(path);
    return path;
  }
  // `count` probes and `count` conversions of stalled inputs.
  void stall_ffmpeg(int probes, int conversions) {
    for (int i = 0; i < probes; ++i) call("native_open", R"({"path":")" + stalled_input().string() + "\"}");
    for (int i = 0; i < conversions; ++i) {
      call("transcode_media", R"({"inputPath":")" + stalled_input().string() + R"(","itemId":"item-)" +
                                  std::to_string(i) + "\"}");
    }
  }
  // `count` tasks of file work that block the files lane until release().
  void block_files(int count) {
    for (int i = 0; i < count; ++i) {
      boost::asio::post(runtime_.files(), [this] {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return released_; });
      });
    }
  }

  // Starts the media server on these lanes (once per process) and sends it `count` requests for a
  // file on a disk that hangs: the server's open of that file sleeps until release().
  void stall_media_requests(int count) {
    const fs::path stalled = work_ / "on-a-stalled-disk.mp4";
    { std::ofstream(stalled) << "not really media"; }
    const std::string secret = media_server::make_media_secret();
    media_server::Options options;
    options.is_admitted = [stalled](const fs::path& path) { return path == stalled; };
    options.is_denied = [](const media_server::FileIdentity&) { return false; };
    options.secret = secret;
    options.open_file = [this](const char* path, int flags) {
      std::unique_lock lock(mutex_);
      changed_.wait_for(lock, 60s, [&] { return released_; });
      return ::open(path, flags);
    };
    options.allowed_origins = {"vantor://localhost"};
    media_server::start_media_server(runtime_, std::move(options));
    const auto deadline = Clock::now() + 5s;
    while (media_server::media_server_port() == 0 && Clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    for (int i = 0; i < count; ++i) {
      requests_.emplace_back(
          [this, port = media_server::media_server_port(), target = media_target(stalled) + "&key=" + secret] {
            media_request(port, target);
            ++requests_ended_;
          });
    }
  }
  int media_requests_ended() const { return requests_ended_; }

  // Ends every stall: the files lane and the media requests go on, and each ffmpeg run that waits
  // on a FIFO reads an empty input (a writer that opens and closes), also the runs that start only
  // afterwards.
  void release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
    for (auto& request : requests_) request.join();
    requests_.clear();
    const auto deadline = Clock::now() + 60s;
    while (!wait_all_answered(10ms) && Clock::now() < deadline) {
      for (const auto& fifo : fifos_) {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // fails while no one reads
        if (fd >= 0) ::close(fd);
      }
    }
  }

  // Creates the overlay that the fades use; false when it was not answered in time.
  bool create_overlay() {
    const int before = answered();
    call("create_fade_overlay", R"({"outputLabel":"output-1","x":0,"y":0,"width":1920,"height":1080})");
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 5s, [&] { return answers_ > before; });
  }

  // Time from the call of a fade of `duration_ms` to its native-fade-complete; nothing when it
  // did not complete within `within`.
  std::optional<Clock::duration> fade(std::uint64_t duration_ms, Clock::duration within) {
    target_ = 1.0 - target_;
    std::unique_lock lock(mutex_);
    const int before = completions_;
    lock.unlock();
    const auto start = Clock::now();
    call("trigger_native_fade", R"({"outputLabel":"output-1","targetOpacity":)" + std::to_string(target_) +
                                    R"(,"durationMs":)" + std::to_string(duration_ms) + "}");
    lock.lock();
    if (!changed_.wait_for(lock, within, [&] { return completions_ > before; })) return std::nullopt;
    return completed_at_ - start;
  }

 private:
  fs::path work_;
  boost::asio::io_context main_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> main_guard_ =
      boost::asio::make_work_guard(main_);
  std::thread main_thread_;
  Runtime runtime_;  // the program's lane sizes
  std::vector<fs::path> fifos_;
  std::vector<std::thread> requests_;
  std::atomic<int> requests_ended_{0};
  double target_ = 1.0;

  std::mutex mutex_;
  std::condition_variable changed_;
  int calls_ = 0;                   // guarded by mutex_
  int answers_ = 0;                 // guarded by mutex_
  int completions_ = 0;             // guarded by mutex_
  Clock::time_point completed_at_;  // guarded by mutex_
  bool released_ = false;           // guarded by mutex_

  PostToMain post_to_main_ = [this](std::function<void()> task) {
    boost::asio::post(main_, std::move(task));
    return true;
  };
  EmitToAll emit_all_ = [this](std::string_view event, const boost::json::value&) {
    if (event != "native-fade-complete") return;
    std::lock_guard lock(mutex_);
    ++completions_;
    completed_at_ = Clock::now();
    changed_.notify_all();
  };
  media_tools::Context tools_{work_ / "app",
                              {},
                              [this]() -> Result<fs::path> { return work_ / "data"; },
                              [](std::string_view, const boost::json::value&) {}};
  std::unique_ptr<fade_overlay::Overlays> overlays_ = fade_overlay::make_overlays(
      {runtime_.on_air(), post_to_main_, emit_all_, std::make_shared<NumberedOverlayWindows>(), nullptr});
  AssetScope scope_{{}};
  struct NoKeepAwake : KeepAwake {
    void set(bool) override {}
  } keep_awake_;
  Services services_{runtime_, post_to_main_,  [] { return std::uint16_t{0}; },
                     scope_,   keep_awake_,    [this]() -> Result<fs::path> { return work_ / "data"; },
                     &tools_,  overlays_.get()};
};

}  // namespace vantor::app::testing
