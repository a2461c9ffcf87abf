// A 300 ms fade's time from its call to native-fade-complete, idle and then while 16 probes and
// 16 conversions wait on inputs that never deliver and 4 media requests wait on a file whose disk
// stalls (its scope check sleeps, as a path lookup on a hung disk does), in one invocation, through
// the program's own lanes and dispatcher. Prints the median and worst of each and the ratio of the
// medians. Goal: loaded within 1.1 x of idle.
//
//   fade_under_load_bench [fades=9]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "media_server/media_server.h"
#include "on_air_load.h"

using namespace vantor::app::testing;

namespace {

double ms(OnAirLoad::Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::string media_target(const fs::path& path) {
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
void media_request(std::uint16_t port, const std::string& target) {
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

struct Figures {
  double median, worst;
};

std::optional<Figures> fades(OnAirLoad& load, int count) {
  std::vector<double> times;
  for (int i = 0; i < count; ++i) {
    const auto took = load.fade(300, 10s);
    if (!took) return std::nullopt;
    times.push_back(ms(*took));
    std::this_thread::sleep_for(50ms);
  }
  std::sort(times.begin(), times.end());
  return Figures{times[times.size() / 2], times.back()};
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  if (!fs::exists(kSystemFfmpeg)) {
    std::fprintf(stderr, "needs %s\n", kSystemFfmpeg.c_str());
    return 2;
  }
  const fs::path work = fs::temp_directory_path() / ("vantor-fade-bench-" + std::to_string(::getpid()));
  fs::remove_all(work);
  fs::create_directories(work);
  int status = 0;
  {
    OnAirLoad load(work);
    const fs::path stalled_file = work / "on-a-stalled-disk.mp4";
    std::atomic<bool> disk_back{false};
    vantor::media_server::Options options;
    options.is_admitted = [&](const fs::path& path) {
      if (path != stalled_file) return false;
      const auto deadline = OnAirLoad::Clock::now() + 60s;
      while (!disk_back && OnAirLoad::Clock::now() < deadline) std::this_thread::sleep_for(10ms);
      return false;
    };
    options.allowed_origins = {"vantor://localhost"};
    vantor::media_server::start_media_server(load.runtime(), std::move(options));
    while (vantor::media_server::media_server_port() == 0) std::this_thread::sleep_for(1ms);
    if (!load.create_overlay()) {
      std::fprintf(stderr, "the overlay was not created\n");
      return 1;
    }

    const auto idle = fades(load, count);
    load.stall_ffmpeg(16, 16);
    std::vector<std::thread> requests;
    std::atomic<int> requests_ended{0};
    for (int i = 0; i < 4; ++i) {
      requests.emplace_back([&, port = vantor::media_server::media_server_port()] {
        media_request(port, media_target(stalled_file));
        ++requests_ended;
      });
    }
    std::this_thread::sleep_for(500ms);  // every run and request waits in its open
    const int answered_before = load.answered();
    const auto loaded = fades(load, count);
    const bool still_stalled = load.answered() - answered_before == count && requests_ended == 0;

    if (!idle || !loaded) {
      std::fprintf(stderr, "a fade did not complete within 10 s\n");
      status = 1;
    } else {
      std::printf("fade of 300 ms to native-fade-complete, median of %d (worst):\n", count);
      std::printf("  idle    %7.1f ms (%7.1f)\n", idle->median, idle->worst);
      std::printf("  loaded  %7.1f ms (%7.1f)  16 probes, 16 conversions, 4 media requests stalled%s\n",
                  loaded->median, loaded->worst, still_stalled ? "" : " (some ended early)");
      std::printf("  ratio   %7.3f  (goal: at most 1.1)\n", loaded->median / idle->median);
    }
    disk_back = true;
    load.release();
    for (auto& request : requests) request.join();
  }
  fs::remove_all(work);
  return status;
}
