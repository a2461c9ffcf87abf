// Throughput and latency of the media server against nginx (sendfile on) serving the same file on
// loopback, with the same request mix, in one run. Prints our figures as ratios to nginx's.
//
//   media_server_bench [seconds per phase and server, default 4]
#include "app/asset_scope.h"
#include "config/app_config.h"
#include "media_server/media_secret.h"
#include "media_server/media_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kMediaBytes = 50ull << 20;
constexpr std::uint64_t kRangeBytes = 1ull << 20;
constexpr int kClients = 16;
constexpr unsigned kServerThreads = 4;  // our io threads; nginx gets as many worker processes

fs::path g_root;           // the bench folder; nginx serves g_root / "www"
std::string g_secret;      // our server's key, in each of its media URLs
pid_t g_nginx_group = -1;  // stopped on every way out

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "media_server_bench: %s\n", what.c_str());
  if (g_nginx_group > 0) ::kill(-g_nginx_group, SIGTERM);
  std::error_code ignored;
  if (!g_root.empty()) fs::remove_all(g_root, ignored);
  std::_Exit(1);
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A server under test: where to connect and how to name a file in a request target.
struct Target {
  const char* name;
  std::uint16_t port;
  std::string (*path_of)(const std::string& file);
};

std::string percent_encode(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      out += escaped;
    }
  }
  return out;
}

std::string ours_target(const std::string& file) {
  return "/media?path=" + percent_encode((g_root / "www" / file).string()) + "&key=" + g_secret;
}
std::string nginx_target(const std::string& file) { return "/" + file; }

// One keep-alive connection with a blocking socket.
class Connection {
 public:
  explicit Connection(std::uint16_t port) : port_(port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) die("connect failed");
    int on = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  ~Connection() { ::close(fd_); }

  struct Timing {
    Clock::duration first_byte, total;
    std::uint64_t body_bytes;
  };

  // Sends one GET and reads the whole answer; with `first_byte_only`, stops at the first body byte.
  Timing get(const std::string& target, const std::string& range, bool first_byte_only = false) {
    std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n";
    if (!range.empty()) request += "Range: " + range + "\r\n";
    request += "\r\n";
    const auto start = Clock::now();
    if (::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
      die("send failed");
    }
    std::string head;
    std::size_t head_end = std::string::npos;
    std::uint64_t body = 0;
    Clock::time_point first{};
    while (head_end == std::string::npos) {
      const ssize_t n = ::recv(fd_, buffer_.data(), buffer_.size(), 0);
      if (n <= 0) die("connection closed in the head");
      head.append(buffer_.data(), static_cast<std::size_t>(n));
      head_end = head.find("\r\n\r\n");
    }
    const std::uint64_t length = content_length(head);
    body = head.size() - head_end - 4;
    if (body > 0) first = Clock::now();
    while (body < length && !(first_byte_only && body > 0)) {
      const ssize_t n = ::recv(fd_, buffer_.data(), std::min<std::uint64_t>(buffer_.size(), length - body), 0);
      if (n <= 0) die("connection closed in the body");
      if (body == 0) first = Clock::now();
      body += static_cast<std::uint64_t>(n);
    }
    return {first - start, Clock::now() - start, body};
  }

 private:
  static std::uint64_t content_length(const std::string& head) {
    std::string lower(head);
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower.compare(0, 12, "http/1.1 200") != 0 && lower.compare(0, 12, "http/1.1 206") != 0) {
      die("unexpected answer: " + head.substr(0, head.find('\r')));
    }
    const auto at = lower.find("\r\ncontent-length:");
    if (at == std::string::npos) die("answer without Content-Length");
    return std::stoull(head.substr(at + 17));
  }

  int fd_;
  std::uint16_t port_;
  std::vector<char> buffer_ = std::vector<char>(256 << 10);
};

struct PhaseResult {
  double megabytes_per_second;
  double p50_ms, p99_ms;
};

double percentile(std::vector<double>& values, double p) {
  std::ranges::sort(values);
  return values[std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

// kClients connections, each sending requests back to back for `seconds`.
PhaseResult run_phase(const Target& target, bool whole_file, double seconds) {
  std::vector<std::vector<double>> latencies(kClients);
  std::vector<std::uint64_t> bytes(kClients, 0);
  const auto start = Clock::now();
  const auto deadline = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&, i] {
      Connection connection(target.port);
      std::mt19937_64 random(1234 + i);
      std::uniform_int_distribution<std::uint64_t> offset(0, kMediaBytes - kRangeBytes);
      const std::string path = target.path_of("media.bin");
      while (Clock::now() < deadline) {
        std::string range;
        if (!whole_file) {
          const std::uint64_t first = offset(random);
          range = "bytes=" + std::to_string(first) + "-" + std::to_string(first + kRangeBytes - 1);
        }
        const auto timing = connection.get(path, range);
        latencies[i].push_back(ms(timing.total));
        bytes[i] += timing.body_bytes;
      }
    });
  }
  for (auto& client : clients) client.join();
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  std::vector<double> all;
  std::uint64_t total = 0;
  for (int i = 0; i < kClients; ++i) {
    all.insert(all.end(), latencies[i].begin(), latencies[i].end());
    total += bytes[i];
  }
  return {static_cast<double>(total) / elapsed / 1e6, percentile(all, 0.5), percentile(all, 0.99)};
}

// Median time to the first body byte of a whole-file GET, each on a new connection.
double first_byte_ms(const Target& target, const std::string& file) {
  std::vector<double> times;
  for (int i = 0; i < 200; ++i) {
    Connection connection(target.port);
    times.push_back(ms(connection.get(target.path_of(file), "", true).first_byte));
  }
  return percentile(times, 0.5);
}

std::uint16_t free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

bool accepts(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

// nginx in the foreground with a prefix and configuration of its own; stopped by the destructor.
class Nginx {
 public:
  Nginx(const fs::path& prefix, std::uint16_t port) {
    fs::create_directories(prefix / "logs");
    const fs::path conf = prefix / "nginx.conf";
    std::ofstream(conf) << "worker_processes " << kServerThreads << ";\n"
                        << "daemon off;\npid " << (prefix / "nginx.pid").string() << ";\n"
                        << "error_log " << (prefix / "logs/error.log").string() << " warn;\n"
                        << "events { worker_connections 1024; }\n"
                        << "http {\n  access_log off;\n  sendfile on;\n  tcp_nopush on;\n  tcp_nodelay on;\n"
                        << "  keepalive_requests 1000000;\n  default_type application/octet-stream;\n"
                        << "  client_body_temp_path " << (prefix / "body").string() << ";\n"
                        << "  proxy_temp_path " << (prefix / "proxy").string() << ";\n"
                        << "  fastcgi_temp_path " << (prefix / "fastcgi").string() << ";\n"
                        << "  uwsgi_temp_path " << (prefix / "uwsgi").string() << ";\n"
                        << "  scgi_temp_path " << (prefix / "scgi").string() << ";\n"
                        << "  server { listen 127.0.0.1:" << port << "; root " << (g_root / "www").string()
                        << "; }\n}\n";
    const std::string prefix_text = prefix.string() + "/", conf_text = conf.string();
    const char* argv[] = {"/usr/sbin/nginx", "-p", prefix_text.c_str(), "-c", conf_text.c_str(),
                          "-e", "logs/error.log", nullptr};
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    if (posix_spawn(&pid_, argv[0], nullptr, &attributes, const_cast<char**>(argv), environ) != 0) {
      die("cannot start /usr/sbin/nginx");
    }
    posix_spawnattr_destroy(&attributes);
    g_nginx_group = pid_;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (!accepts(port)) {
      if (Clock::now() > deadline || ::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        die("nginx did not start; see " + (prefix / "logs/error.log").string());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~Nginx() {
    ::kill(-pid_, SIGTERM);  // its own process group: the master and its workers
    ::waitpid(pid_, nullptr, 0);
    g_nginx_group = -1;
  }

 private:
  pid_t pid_ = -1;
};

void write_random_file(const fs::path& path, std::uint64_t size) {
  std::mt19937_64 random(42);
  std::vector<std::uint64_t> block(1 << 17);
  std::ofstream out(path, std::ios::binary);
  for (std::uint64_t written = 0; written < size; written += block.size() * 8) {
    for (auto& word : block) word = random();
    out.write(reinterpret_cast<const char*>(block.data()),
              static_cast<std::streamsize>(std::min<std::uint64_t>(block.size() * 8, size - written)));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 4.0;
  char folder[] = "/tmp/vantor-media-bench-XXXXXX";
  if (!::mkdtemp(folder)) die("mkdtemp failed");
  g_root = folder;
  fs::create_directories(g_root / "www");
  // nginx's workers may run as another user: let them read the files.
  fs::permissions(g_root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  write_random_file(g_root / "www/media.bin", kMediaBytes);
  write_random_file(g_root / "www/small.bin", 1ull << 20);
  // A large sparse file: the time to the first byte must not depend on the size.
  { std::ofstream(g_root / "www/large.bin"); }
  fs::resize_file(g_root / "www/large.bin", 4ull << 30);

  {
    vantor::Runtime runtime(vantor::LaneSizes{.media_io = kServerThreads});
    // The program's own checks: the asset scope with its deny rules, and the key.
    vantor::app::AssetScope scope(vantor::config::expand_path_patterns(
        vantor::config::kAssetDenyTemplates, vantor::config::path_variables_from_environment()));
    for (const char* file : {"media.bin", "small.bin", "large.bin"}) scope.allow(g_root / "www" / file);
    g_secret = vantor::media_server::make_media_secret();
    vantor::media_server::Options options;
    options.is_admitted = [&scope](const fs::path& path) { return scope.is_allowed(path); };
    options.is_denied = [&scope](const vantor::media_server::FileIdentity& file) {
      return scope.is_denied_file(file.real_path, file.device, file.inode, file.links);
    };
    options.secret = g_secret;
    options.allowed_origins = {"vantor://localhost"};
    vantor::media_server::start_media_server(runtime, std::move(options));
    while (vantor::media_server::media_server_port() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::uint16_t nginx_port = free_port();
    Nginx nginx(g_root / "nginx", nginx_port);
    const Target nginx_server{"nginx", nginx_port, nginx_target};
    const Target our_server{"ours", vantor::media_server::media_server_port(), ours_target};
    std::printf("%d clients, %u io threads and %u file threads (nginx: %u worker processes), %.1f s per phase and "
                "server, file %llu MiB\n",
                kClients, kServerThreads, vantor::LaneSizes{}.media_files, kServerThreads, seconds,
                static_cast<unsigned long long>(kMediaBytes >> 20));
    for (const Target* target : {&nginx_server, &our_server}) Connection(target->port).get(target->path_of("media.bin"), "");

    struct Phase {
      const char* name;
      bool whole_file;
    };
    for (const Phase phase : {Phase{"1 MiB random ranges", false}, Phase{"whole-file reads", true}}) {
      // Alternating runs, so that both servers see the same load of the machine; the best run of
      // each server counts.
      constexpr int kRounds = 4;
      PhaseResult best[2] = {};
      for (int round = 0; round < kRounds; ++round) {
        for (int server = 0; server < 2; ++server) {
          const PhaseResult result =
              run_phase(server == 0 ? nginx_server : our_server, phase.whole_file, seconds / kRounds);
          if (result.megabytes_per_second > best[server].megabytes_per_second) best[server] = result;
        }
      }
      std::printf("%-20s nginx %7.0f MB/s p50 %6.2f ms p99 %6.2f ms | ours %7.0f MB/s p50 %6.2f ms p99 %6.2f ms\n",
                  phase.name, best[0].megabytes_per_second, best[0].p50_ms, best[0].p99_ms,
                  best[1].megabytes_per_second, best[1].p50_ms, best[1].p99_ms);
      std::printf("%-20s throughput %.2f x nginx (goal >= 0.90), p50 %.2f x, p99 %.2f x (goal <= 1.50)\n", "",
                  best[1].megabytes_per_second / best[0].megabytes_per_second, best[1].p50_ms / best[0].p50_ms,
                  best[1].p99_ms / best[0].p99_ms);
    }

    const double nginx_small = first_byte_ms(nginx_server, "small.bin");
    const double nginx_large = first_byte_ms(nginx_server, "large.bin");
    const double ours_small = first_byte_ms(our_server, "small.bin");
    const double ours_large = first_byte_ms(our_server, "large.bin");
    std::printf("first byte (median)  1 MiB file: nginx %.3f ms, ours %.3f ms | 4 GiB file: nginx %.3f ms, ours %.3f ms\n",
                nginx_small, ours_small, nginx_large, ours_large);
    std::printf("%-20s ours 4 GiB / 1 MiB %.2f x (goal: about 1), ours / nginx on 4 GiB %.2f x\n", "",
                ours_large / ours_small, ours_large / nginx_large);
  }
  fs::remove_all(g_root);
  return 0;
}
