// The media server over real loopback connections, one server per test process.
#include "media_server/disk_gates.h"
#include "media_server/media_secret.h"
#include "media_server/media_server.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vantor::media_server {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
namespace fs = std::filesystem;
using asio::ip::tcp;

constexpr std::uint64_t kLargeSize = 24u << 20;  // beyond any 16 MiB cut

// Short limits, so that the tests of the time-outs and of the cap run quickly.
constexpr Limits kLimits{std::chrono::milliseconds(1000), std::chrono::milliseconds(1000),
                         std::chrono::milliseconds(1000), 8, 2};
// One more file-lane thread than one disk may take.
constexpr LaneSizes kLanes{.media_io = 2, .media_files = 3};

// An open of a name holding "stall" waits, as on a disk that does not answer, until released
// (or for at most 10 s).
class StalledDisk {
 public:
  int open(const char* path, int flags) {
    if (std::string_view(path).find("stall") != std::string_view::npos) {
      std::unique_lock lock(mutex_);
      ++waiting_;
      changed_.notify_all();
      changed_.wait_for(lock, std::chrono::seconds(10), [&] { return released_; });
    }
    return ::open(path, flags);
  }
  // Until `count` opens wait; false when they did not come within 10 s.
  bool wait_for_opens(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return waiting_ >= count; });
  }
  void hold() {
    std::lock_guard lock(mutex_);
    released_ = false;
    waiting_ = 0;
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int waiting_ = 0;
  bool released_ = false;
};

// Drops the file's pages from the page cache, so that its bytes come from the disk again.
void evict_from_page_cache(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ::fdatasync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

std::string pattern_bytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (auto& byte : bytes) byte = static_cast<char>(random() & 0xFF);
  return bytes;
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Owns the runtime and the server, and the folder of files that the server admits.
class ServerEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    char folder[] = "/tmp/vantor-media-server-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    dir = folder;
    small = pattern_bytes(1000, 1);
    large = pattern_bytes(kLargeSize, 2);
    write_file(dir / "small.mp4", small);
    write_file(dir / "tiny.mp3", small.substr(0, 500));
    write_file(dir / "large.mkv", large);
    write_file(dir / "empty.mp4", "");
    write_file(dir / "denied.mp4", small);
    write_file(dir / "stall.mp4", small);
    fs::create_directory(dir / "folder.mp4");
    ASSERT_EQ(::mkfifo((dir / "pipe.mp4").c_str(), 0600), 0);
    // A folder that the deny rules keep out, whatever path leads into it.
    fs::create_directory(dir / "keys");
    write_file(dir / "keys" / "id.mp4", "PRIVATE KEY");
    fs::create_symlink(dir / "keys" / "id.mp4", dir / "key-link.mp4");

    port_before_start = media_server_port();
    // Another disk (mount) than the folder's, where there is one.
    char other[] = "/dev/shm/vantor-media-server-XXXXXX";
    if (::mkdtemp(other) != nullptr) {
      other_disk_dir = other;
      write_file(other_disk_dir / "clip.mp4", small);
    }
    runtime = std::make_unique<Runtime>(kLanes);
    secret = make_media_secret();
    Options options;
    // As the asset scope does: the admitted set, as written, without touching the disk.
    options.is_admitted = [root = dir, other = other_disk_dir](const fs::path& path) {
      return path == "/dev/null" || (!other.empty() && path == other / "clip.mp4") ||
             (path.string().starts_with(root.string() + "/") && path.string().find("denied") == std::string::npos);
    };
    options.is_denied = [keys = (dir / "keys/").string()](const FileIdentity& file) {
      return file.real_path.starts_with(keys);
    };
    options.secret = secret;
    options.limits = kLimits;
    options.open_file = [this](const char* path, int flags) { return disk.open(path, flags); };
    options.allowed_origins = {"vantor://localhost", "http://localhost:1420"};
    testing::internal::CaptureStdout();
    start_media_server(*runtime, std::move(options));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (media_server_port() == 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stdout_text = testing::internal::GetCapturedStdout();
  }

  void TearDown() override {
    runtime.reset();
    fs::remove_all(dir);
    if (!other_disk_dir.empty()) fs::remove_all(other_disk_dir);
  }

  fs::path dir, other_disk_dir;
  std::string secret;
  StalledDisk disk;
  std::string small, large;
  std::uint16_t port_before_start = 0;
  std::string stdout_text;
  std::unique_ptr<Runtime> runtime;
};

ServerEnvironment* const env =
    static_cast<ServerEnvironment*>(testing::AddGlobalTestEnvironment(new ServerEnvironment));

std::string host() { return "127.0.0.1:" + std::to_string(media_server_port()); }

// The media URL's target, with the run's key unless another is given.
std::string media_target(const std::string& path, std::optional<std::string> key = std::nullopt) {
  std::string target = "/media?path=";
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      target += static_cast<char>(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      target += escaped;
    }
  }
  const std::string given = key.value_or(env->secret);
  return given.empty() ? target : target + "&key=" + given;
}

std::string file_target(const char* name) { return media_target((env->dir / name).string()); }

http::request<http::string_body> make_request(http::verb method, std::string target,
                                              std::vector<std::pair<http::field, std::string>> fields = {}) {
  http::request<http::string_body> request{method, target, 11};
  request.set(http::field::host, host());
  for (const auto& [name, value] : fields) request.set(name, value);
  return request;
}

// A blocking client on one connection.
class Client {
 public:
  explicit Client(int receive_buffer_bytes = 0) {
    socket_.open(tcp::v4());
    if (receive_buffer_bytes > 0) socket_.set_option(asio::socket_base::receive_buffer_size(receive_buffer_bytes));
    socket_.connect({asio::ip::address_v4::loopback(), media_server_port()});
  }

  http::response<http::string_body> fetch(http::request<http::string_body> request) {
    request.prepare_payload();
    http::write(socket_, request);
    return read_answer(request.method() == http::verb::head);
  }

  http::response<http::string_body> read_answer(bool head = false) {
    http::response_parser<http::string_body> parser;
    parser.body_limit(boost::none);
    parser.skip(head);
    http::read(socket_, buffer_, parser);
    return parser.release();
  }

  // Whether bytes (or the end) are waiting, after at most `wait`.
  bool readable(std::chrono::milliseconds wait) {
    pollfd ready{socket_.native_handle(), POLLIN, 0};
    return ::poll(&ready, 1, static_cast<int>(wait.count())) > 0;
  }

  // True when the server ends the connection within `wait`, reading (and dropping) what comes first.
  bool closed_within(std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    char chunk[1 << 16];
    while (std::chrono::steady_clock::now() < deadline) {
      if (!readable(std::chrono::milliseconds(20))) continue;
      boost::system::error_code error;
      socket_.read_some(asio::buffer(chunk), error);
      if (error) return true;
    }
    return false;
  }

  tcp::socket& socket() { return socket_; }

  // Everything the server sends until it closes the connection.
  std::string read_to_end() {
    std::string received(static_cast<const char*>(buffer_.data().data()), buffer_.size());
    buffer_.clear();
    char chunk[1 << 16];
    boost::system::error_code error;
    for (;;) {
      const std::size_t n = socket_.read_some(asio::buffer(chunk), error);
      if (error) break;
      received.append(chunk, n);
    }
    return received;
  }

 private:
  asio::io_context io_;
  tcp::socket socket_{io_};
  boost::beast::flat_buffer buffer_;
};

http::response<http::string_body> fetch(http::request<http::string_body> request) {
  return Client().fetch(std::move(request));
}

TEST(MediaServerStartUp, PublishesThePortOnlyOnceListeningOnIpv4Loopback) {
  EXPECT_EQ(env->port_before_start, 0);
  ASSERT_NE(media_server_port(), 0);
  EXPECT_EQ(env->stdout_text, "[media_server] Listening on http://127.0.0.1:" +
                                  std::to_string(media_server_port()) + "\n");
  asio::io_context io;
  tcp::socket v6(io);
  boost::system::error_code error;
  v6.connect({asio::ip::address_v6::loopback(), media_server_port()}, error);
  EXPECT_TRUE(error);
}

struct HttpCase {
  const char* name;
  http::verb method;
  std::string target;
  std::vector<std::pair<http::field, std::string>> fields;
  http::status status;
  std::string body;
  std::string content_range;
};

TEST(MediaServerHttp, AnswersEachCaseWithItsStatus) {
  const std::string& small = env->small;
  const HttpCase cases[] = {
      {"whole small file", http::verb::get, file_target("small.mp4"), {}, http::status::partial_content, small,
       "bytes 0-999/1000"},
      {"closed range", http::verb::get, file_target("small.mp4"), {{http::field::range, "bytes=100-199"}},
       http::status::partial_content, small.substr(100, 100), "bytes 100-199/1000"},
      {"suffix range", http::verb::get, file_target("small.mp4"), {{http::field::range, "bytes=-100"}},
       http::status::partial_content, small.substr(900), "bytes 900-999/1000"},
      {"range past the end", http::verb::get, file_target("tiny.mp3"), {{http::field::range, "bytes=1000-2000"}},
       http::status::partial_content, small.substr(499, 1), "bytes 499-499/500"},
      {"inverted range", http::verb::get, file_target("small.mp4"), {{http::field::range, "bytes=500-100"}},
       http::status::range_not_satisfiable, "Range not satisfiable", "bytes */1000"},
      {"empty file", http::verb::get, file_target("empty.mp4"), {{http::field::range, "bytes=0-"}},
       http::status::no_content, "", ""},
      {"no key", http::verb::get, media_target((env->dir / "small.mp4").string(), ""), {}, http::status::forbidden,
       "Invalid key", ""},
      {"another key", http::verb::get, media_target((env->dir / "small.mp4").string(), make_media_secret()), {},
       http::status::forbidden, "Invalid key", ""},
      {"not admitted", http::verb::get, file_target("denied.mp4"), {}, http::status::forbidden, "Invalid path", ""},
      {"link to a denied file", http::verb::get, file_target("key-link.mp4"), {}, http::status::forbidden,
       "Invalid path", ""},
      {"denied file itself", http::verb::get, media_target((env->dir / "keys" / "id.mp4").string()), {},
       http::status::forbidden, "Invalid path", ""},
      {"parent component", http::verb::get, media_target((env->dir / ".." / "x.mp4").string()), {},
       http::status::forbidden, "Invalid path", ""},
      {"relative", http::verb::get, media_target("small.mp4"), {}, http::status::forbidden, "Invalid path", ""},
      {"missing file", http::verb::get, file_target("gone.mp4"), {}, http::status::not_found, "File not found", ""},
      {"folder", http::verb::get, file_target("folder.mp4"), {}, http::status::not_found, "File not found", ""},
      {"fifo", http::verb::get, file_target("pipe.mp4"), {}, http::status::not_found, "File not found", ""},
      {"device", http::verb::get, media_target("/dev/null"), {}, http::status::not_found, "File not found", ""},
      {"no path key", http::verb::get, "/media?file=/a", {}, http::status::bad_request,
       "Failed to deserialize query string: missing field `path`", ""},
      {"other path", http::verb::get, "/elsewhere", {}, http::status::not_found, "", ""},
      {"media folder", http::verb::get, "/media/" + file_target("small.mp4").substr(6), {}, http::status::not_found,
       "", ""},
      {"post", http::verb::post, file_target("small.mp4"), {}, http::status::method_not_allowed, "", ""},
      {"options anywhere", http::verb::options, "/anything", {}, http::status::ok, "", ""},
      {"rebound host", http::verb::get, file_target("small.mp4"), {{http::field::host, "attacker.example"}},
       http::status::forbidden, "Invalid host", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto answer = fetch(make_request(c.method, c.target, c.fields));
    EXPECT_EQ(answer.result(), c.status);
    EXPECT_EQ(answer.body(), c.body);
    EXPECT_EQ(answer[http::field::content_range], c.content_range);
    if (c.status == http::status::method_not_allowed) {
      EXPECT_EQ(answer[http::field::allow], "GET,HEAD");
    }
    if (c.status == http::status::partial_content) {
      EXPECT_EQ(answer[http::field::accept_ranges], "bytes");
      EXPECT_EQ(answer[http::field::cache_control], "no-store");
    }
  }
}

TEST(MediaServerHttp, StreamsTheWholeOpenWindowOfALargeFile) {
  // Out of the page cache, its bytes go through the file lane (then, cached, from the io thread).
  evict_from_page_cache(env->dir / "large.mkv");
  Client client;  // one connection: every answer must leave it ready for the next
  const auto whole = client.fetch(make_request(http::verb::get, file_target("large.mkv")));
  EXPECT_EQ(whole.result(), http::status::partial_content);
  EXPECT_EQ(whole[http::field::content_type], "video/x-matroska");
  EXPECT_EQ(whole[http::field::content_range], "bytes 0-25165823/25165824");
  EXPECT_TRUE(whole.body() == env->large);

  const auto rest = client.fetch(
      make_request(http::verb::get, file_target("large.mkv"), {{http::field::range, "bytes=16777216-"}}));
  EXPECT_EQ(rest[http::field::content_range], "bytes 16777216-25165823/25165824");
  EXPECT_TRUE(rest.body() == env->large.substr(16777216));

  const auto refused = client.fetch(make_request(http::verb::get, file_target("gone.mp4")));
  EXPECT_EQ(refused.result(), http::status::not_found);
  const auto closed = client.fetch(
      make_request(http::verb::get, file_target("large.mkv"), {{http::field::range, "bytes=1-3"}}));
  EXPECT_EQ(closed.body(), env->large.substr(1, 3));
}

TEST(MediaServerHttp, HeadAnswersAsGetWithoutTheBody) {
  Client client;
  const std::pair<const char*, std::string> cases[] = {
      {"bytes=0-", file_target("large.mkv")}, {"bytes=500-100", file_target("small.mp4")},
      {"", file_target("gone.mp4")}, {"", "/media"}};
  for (const auto& [range, target] : cases) {
    SCOPED_TRACE(target);
    std::vector<std::pair<http::field, std::string>> fields{{http::field::origin, "vantor://localhost"}};
    if (*range) fields.emplace_back(http::field::range, range);
    const auto get = Client().fetch(make_request(http::verb::get, target, fields));
    const auto head = client.fetch(make_request(http::verb::head, target, fields));
    EXPECT_EQ(head.result(), get.result());
    EXPECT_TRUE(head.body().empty());
    EXPECT_EQ(head[http::field::content_length], std::to_string(get.body().size()));
    for (auto field : {http::field::content_type, http::field::content_range, http::field::access_control_allow_origin}) {
      EXPECT_EQ(head[field], get[field]);
    }
  }
  // The connection still carries the next request: no stray body bytes were sent.
  EXPECT_EQ(client.fetch(make_request(http::verb::get, file_target("small.mp4"))).body(), env->small);
}

TEST(MediaServerHttp, AllowsListedOriginsAndServesOthersWithoutCors) {
  struct Case {
    std::string origin;
    bool allowed;
  };
  const Case cases[] = {{"vantor://localhost", true},
                        {"http://localhost:1420", true},
                        {"https://elsewhere.example", false},
                        {"null", false},
                        {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.origin);
    for (const std::string& target : {file_target("small.mp4"), file_target("gone.mp4")}) {
      std::vector<std::pair<http::field, std::string>> fields;
      if (!c.origin.empty()) fields.emplace_back(http::field::origin, c.origin);
      const auto answer = fetch(make_request(http::verb::get, target, fields));
      EXPECT_EQ(answer.result(), target == file_target("small.mp4") ? http::status::partial_content
                                                                     : http::status::not_found);
      EXPECT_EQ(answer[http::field::access_control_allow_origin], c.allowed ? c.origin : "");
      EXPECT_EQ(answer[http::field::access_control_expose_headers],
                c.allowed ? "content-range,accept-ranges" : "");
      EXPECT_EQ(answer.count(http::field::access_control_allow_credentials), 0u);
    }
    std::vector<std::pair<http::field, std::string>> preflight{
        {http::field::access_control_request_method, "GET"}, {http::field::access_control_request_headers, "range"}};
    if (!c.origin.empty()) preflight.emplace_back(http::field::origin, c.origin);
    const auto answer = fetch(make_request(http::verb::options, "/media", preflight));
    EXPECT_EQ(answer.result(), http::status::ok);
    EXPECT_EQ(answer[http::field::access_control_allow_origin], c.allowed ? c.origin : "");
    EXPECT_EQ(answer[http::field::access_control_allow_methods], "GET");
    EXPECT_EQ(answer[http::field::access_control_allow_headers], "*");
    EXPECT_EQ(answer.count(http::field::access_control_max_age), 0u);
  }
}

TEST(MediaServerHttp, RefusesWhatIsNotHttpAndCloses) {
  Client client;
  asio::write(client.socket(), asio::buffer(std::string("NOT HTTP AT ALL\r\n\r\n")));
  const std::string received = client.read_to_end();
  EXPECT_TRUE(received.starts_with("HTTP/1.1 400 Bad Request\r\n")) << received;
  EXPECT_TRUE(received.ends_with("Bad request"));
}

std::size_t header_length(const std::string& received) { return received.find("\r\n\r\n") + 4; }

TEST(MediaServerHttp, EndsTheAnswerCleanlyWhenTheFileShrinks) {
  const fs::path path = env->dir / "shrinking.mp4";
  write_file(path, env->large);
  // A small receive buffer keeps the server from finishing before the file is cut.
  Client client(4096);
  auto request = make_request(http::verb::get, media_target(path.string()));
  http::write(client.socket(), request);
  char first[1];
  asio::read(client.socket(), asio::buffer(first));  // the answer has started
  fs::resize_file(path, 8u << 20);
  const std::string received = std::string(first, 1) + client.read_to_end();
  const std::size_t head = header_length(received);
  EXPECT_NE(received.find("Content-Length: 25165824"), std::string::npos);
  const std::string body = received.substr(head);
  EXPECT_GE(body.size(), 8u << 20);
  EXPECT_LT(body.size(), kLargeSize);
  EXPECT_TRUE(body == env->large.substr(0, body.size()));
  EXPECT_EQ(fetch(make_request(http::verb::get, media_target(path.string()))).body().size(), 8u << 20);
}

TEST(MediaServerHttp, AClientThatLeavesMidAnswerCostsNothing) {
  for (bool half_close_first : {false, true}) {
    SCOPED_TRACE(half_close_first ? "half-closed, then reset" : "reset");
    Client client(4096);
    http::write(client.socket(), make_request(http::verb::get, file_target("large.mkv")));
    char first[1];
    asio::read(client.socket(), asio::buffer(first));
    // With unread bytes waiting, close() resets the connection. After a half-close the server's
    // socket is in CLOSE_WAIT, where the reset turns its next send into EPIPE (SIGPIPE).
    if (half_close_first) ::shutdown(client.socket().native_handle(), SHUT_WR);
    client.socket().close();
  }
  // The process is still here and still serving.
  EXPECT_EQ(fetch(make_request(http::verb::get, file_target("small.mp4"))).body(), env->small);
}

TEST(MediaServerHttp, ServesTwoReadersOfOneFileAtOnce) {
  Client first(1 << 16), second(1 << 16);
  for (Client* client : {&first, &second}) {
    http::write(client->socket(), make_request(http::verb::get, file_target("large.mkv"),
                                               {{http::field::connection, "close"}}));
  }
  std::string received[2];
  bool done[2] = {false, false};
  char chunk[1 << 16];
  while (!done[0] || !done[1]) {
    for (int i = 0; i < 2; ++i) {
      if (done[i]) continue;
      boost::system::error_code error;
      const std::size_t n = (i == 0 ? first : second).socket().read_some(asio::buffer(chunk), error);
      if (error) done[i] = true;
      received[i].append(chunk, n);
    }
  }
  for (const auto& answer : received) {
    ASSERT_GT(answer.size(), kLargeSize);
    EXPECT_TRUE(answer.substr(header_length(answer)) == env->large);
  }
}

TEST(MediaServerLimits, ClosesClientsThatSendOrReadNothing) {
  constexpr auto kBound = std::chrono::milliseconds(8000);  // far beyond every time-out
  Client silent;
  Client idle;
  EXPECT_EQ(idle.fetch(make_request(http::verb::get, file_target("small.mp4"))).body(), env->small);
  Client never_reading(4096);
  http::write(never_reading.socket(), make_request(http::verb::get, file_target("large.mkv")));
  // A head that trickles in, a byte at a time, and never ends.
  Client trickling;
  std::atomic<bool> trickled_to_the_end{false};
  std::thread trickle([&] {
    const std::string head = "GET " + file_target("small.mp4") + " HTTP/1.1\r\nHost: " + host() + "\r\nX-Slow: ";
    for (int i = 0; i < 80; ++i) {
      boost::system::error_code error;
      const char byte = i < static_cast<int>(head.size()) ? head[i] : 'x';
      asio::write(trickling.socket(), asio::buffer(&byte, 1), error);
      if (error) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    trickled_to_the_end = true;
  });

  EXPECT_TRUE(silent.closed_within(kBound));
  EXPECT_TRUE(idle.closed_within(kBound));
  trickle.join();
  EXPECT_FALSE(trickled_to_the_end) << "a head still coming after 8 s was not cut off";
  EXPECT_TRUE(trickling.closed_within(kBound));
  // The never-reading client reads only once it has been let go: it gets a part of the file.
  const std::string received = never_reading.read_to_end();
  EXPECT_GT(received.size(), 0u);
  EXPECT_LT(received.size(), kLargeSize);
}

TEST(MediaServerLimits, PastTheCapANewRequestIsAnsweredAndTheLongestIdleGoes) {
  const auto small_request = [] { return make_request(http::verb::get, file_target("small.mp4")); };
  {
    // Every open connection busy with a client that reads nothing: none can be let go, and a
    // newcomer is served all the same.
    std::vector<std::unique_ptr<Client>> busy;
    for (std::size_t i = 0; i < kLimits.max_connections; ++i) {
      busy.push_back(std::make_unique<Client>(4096));
      http::write(busy.back()->socket(), make_request(http::verb::get, file_target("large.mkv")));
      ASSERT_TRUE(busy.back()->readable(std::chrono::milliseconds(2000)));
    }
    EXPECT_EQ(Client().fetch(small_request()).body(), env->small);
  }
  std::vector<std::unique_ptr<Client>> idle;
  for (std::size_t i = 0; i < kLimits.max_connections; ++i) {
    idle.push_back(std::make_unique<Client>());
    ASSERT_EQ(idle.back()->fetch(small_request()).body(), env->small);
  }
  std::vector<std::unique_ptr<Client>> late;
  for (int newcomer = 0; newcomer < 2; ++newcomer) {
    late.push_back(std::make_unique<Client>());
    EXPECT_EQ(late.back()->fetch(small_request()).body(), env->small);
    EXPECT_TRUE(idle[newcomer]->closed_within(std::chrono::milliseconds(500))) << newcomer;
  }
  // The newer ones stay open and are served on.
  EXPECT_EQ(idle.back()->fetch(small_request()).body(), env->small);
}

TEST(MediaServerLanes, AStalledOpenDelaysOnlyItsOwnRequest) {
  env->disk.hold();
  Client stalled;
  http::write(stalled.socket(), make_request(http::verb::get, file_target("stall.mp4")));
  ASSERT_TRUE(env->disk.wait_for_opens(1));
  // Other files of the same folder are served meanwhile.
  for (const auto& [name, bytes] : {std::pair{"small.mp4", &env->small}, std::pair{"large.mkv", &env->large}}) {
    SCOPED_TRACE(name);
    const auto request = make_request(http::verb::get, file_target(name), {{http::field::range, "bytes=0-99"}});
    EXPECT_EQ(fetch(request).body(), bytes->substr(0, 100));
  }
  EXPECT_FALSE(stalled.readable(std::chrono::milliseconds(0)));
  env->disk.release();
  EXPECT_EQ(stalled.read_answer().body(), env->small);
}

TEST(MediaServerLanes, AStalledDiskTakesNoMoreThanItsShareOfTheFileLane) {
  if (env->other_disk_dir.empty() || disk_of(env->other_disk_dir.string()) == disk_of(env->dir.string())) {
    GTEST_SKIP() << "no second mount to read from";
  }
  env->disk.hold();
  // More stalled opens on one disk than the file lane has threads.
  std::vector<std::unique_ptr<Client>> stalled;
  for (std::size_t i = 0; i < kLanes.media_files; ++i) {
    stalled.push_back(std::make_unique<Client>());
    http::write(stalled.back()->socket(), make_request(http::verb::get, file_target("stall.mp4")));
  }
  ASSERT_TRUE(env->disk.wait_for_opens(static_cast<int>(kLimits.file_tasks_per_disk)));
  // A file of another disk is still read.
  Client other;
  http::write(other.socket(), make_request(http::verb::get, media_target((env->other_disk_dir / "clip.mp4").string())));
  const bool answered = other.readable(std::chrono::milliseconds(800));
  env->disk.release();
  ASSERT_TRUE(answered);
  EXPECT_EQ(other.read_answer().body(), env->small);
  for (auto& client : stalled) EXPECT_EQ(client->read_answer().body(), env->small);
}

TEST(MediaServerDenyRules, ALinkSwappedInAfterAdmissionNeverYieldsADeniedFile) {
  // Two admitted paths whose links a swapper turns, again and again, between a clip and the
  // denied key: the link itself, and a folder on the way to the file.
  const fs::path media = env->dir / "media";
  fs::create_directory(media);
  write_file(media / "id.mp4", env->small);
  const fs::path file_link = env->dir / "swap.mp4", folder_link = env->dir / "swapped";
  fs::create_symlink(media / "id.mp4", file_link);
  fs::create_directory_symlink(media, folder_link);
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    for (int i = 0; !stop && i < 1'000'000; ++i) {
      const bool to_key = i % 2 == 0;
      fs::create_symlink(to_key ? env->dir / "keys" / "id.mp4" : media / "id.mp4", env->dir / "swap.tmp");
      fs::rename(env->dir / "swap.tmp", file_link);
      fs::create_directory_symlink(to_key ? env->dir / "keys" : media, env->dir / "swapped.tmp");
      fs::rename(env->dir / "swapped.tmp", folder_link);
    }
  });
  int served = 0, refused = 0;
  Client client;
  for (int i = 0; i < 2000; ++i) {
    const fs::path path = i % 2 == 0 ? file_link : folder_link / "id.mp4";
    const auto answer = client.fetch(make_request(http::verb::get, media_target(path.string())));
    ASSERT_EQ(answer.body().find("PRIVATE KEY"), std::string::npos) << path;
    if (answer.result() == http::status::partial_content) {
      EXPECT_EQ(answer.body(), env->small);
      ++served;
    } else {
      EXPECT_EQ(answer.result(), http::status::forbidden);
      ++refused;
    }
  }
  stop = true;
  swapper.join();
  // Both outcomes came up: the swaps did race the requests.
  EXPECT_GT(served, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace vantor::media_server
