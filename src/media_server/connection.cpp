#include "media_server/connection.h"

#include "media_server/media_file.h"
#include "media_server/media_request.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <type_traits>

namespace vantor::media_server {

namespace asio = boost::asio;
using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// The state that a connection's task and its time-out share. Both run on the socket's strand;
// only `waiting` and `waiting_since` are also read elsewhere (by the connection table).
class Connection {
 public:
  explicit Connection(tcp::socket socket) : socket(std::move(socket)), timer(this->socket.get_executor()) {}

  // The connection is dropped unless it makes progress within `limit` from now.
  void expect_progress_within(std::chrono::milliseconds limit) {
    deadline = Clock::now() + limit;
    if (deadline < timer.expiry()) timer.expires_at(deadline);  // wakes the watch to re-arm
  }

  void set_waiting(bool now_waiting) {
    if (now_waiting) waiting_since.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    waiting.store(now_waiting, std::memory_order_relaxed);
  }

  // Ends every operation of the socket, pending or to come. The descriptor stays open until the
  // connection goes: a file-lane thread may still be sending to it.
  void drop() {
    boost::system::error_code ignored;
    socket.shutdown(tcp::socket::shutdown_both, ignored);
    socket.cancel(ignored);
  }

  tcp::socket socket;
  asio::steady_timer timer;
  Clock::time_point deadline = Clock::time_point::max();
  bool done = false;
  std::atomic<bool> waiting{true};  // for a request (the connection is idle)
  std::atomic<Clock::rep> waiting_since{Clock::now().time_since_epoch().count()};
  std::atomic<bool> evicted{false};
};

ConnectionTable::Entry ConnectionTable::add(const std::shared_ptr<Connection>& connection, std::size_t cap) {
  std::shared_ptr<Connection> oldest;
  Entry entry;
  {
    std::lock_guard lock(mutex_);
    entry = open_.insert(open_.end(), connection);
    if (open_.size() <= cap) return entry;
    for (const auto& weak : open_) {
      auto candidate = weak.lock();
      if (!candidate || candidate == connection || !candidate->waiting.load(std::memory_order_relaxed) ||
          candidate->evicted.load(std::memory_order_relaxed)) {
        continue;
      }
      if (!oldest || candidate->waiting_since.load(std::memory_order_relaxed) <
                         oldest->waiting_since.load(std::memory_order_relaxed)) {
        oldest = std::move(candidate);
      }
    }
    if (oldest) oldest->evicted.store(true, std::memory_order_relaxed);
  }
  if (oldest) {
    auto executor = oldest->socket.get_executor();
    asio::post(executor, [oldest = std::move(oldest)] {
      if (oldest->waiting.load(std::memory_order_relaxed)) {
        oldest->drop();
      } else {
        oldest->evicted.store(false, std::memory_order_relaxed);  // a request came first: it stays
      }
    });
  }
  return entry;
}

void ConnectionTable::remove(Entry entry) {
  std::lock_guard lock(mutex_);
  open_.erase(entry);
}

namespace {

using Request = http::request<http::string_body>;
constexpr auto kNoThrow = asio::as_tuple(asio::use_awaitable);

// The most that one turn on the file lane sends before the thread is given back.
constexpr std::uint64_t kSendSliceBytes = 8u << 20;

// Runs `work` on the file lane; the caller's task waits without holding a thread, and goes on on
// its own executor with the result.
template <class Work>
asio::awaitable<std::invoke_result_t<Work&>> on_file_lane(asio::thread_pool& lane, Work work) {
  using Outcome = std::invoke_result_t<Work&>;
  co_return co_await asio::async_initiate<decltype(asio::use_awaitable), void(Outcome)>(
      [&lane](auto handler, Work work) {
        asio::post(lane, [handler = std::move(handler), work = std::move(work)]() mutable {
          Outcome outcome = work();
          auto executor = asio::get_associated_executor(handler);
          asio::post(executor, [handler = std::move(handler), outcome = std::move(outcome)]() mutable {
            std::move(handler)(std::move(outcome));
          });
        });
      },
      asio::use_awaitable, std::move(work));
}

// As on_file_lane, in a turn of `disk`.
template <class Work>
asio::awaitable<std::invoke_result_t<Work&>> on_disk(ServerContext& server, std::uint64_t disk, Work work) {
  const DiskGates::Turn turn = co_await server.gates.enter(disk);
  co_return co_await on_file_lane(server.files, std::move(work));
}

// Ends the connection when its deadline passes without progress.
asio::awaitable<void> watch(std::shared_ptr<Connection> connection) {
  while (!connection->done) {
    connection->timer.expires_at(connection->deadline);
    co_await connection->timer.async_wait(kNoThrow);
    if (connection->done) break;
    if (Clock::now() >= connection->deadline) {
      connection->drop();
      break;
    }
  }
}

// The check's answer; `on_fault`, the answer that refuses, when it is unset or throws (rather than
// dropping the connection).
template <class Check, class Argument>
bool answer_of(const Check& check, const Argument& argument, bool on_fault) noexcept {
  try {
    return check ? check(argument) : on_fault;
  } catch (...) {
    return on_fault;
  }
}

// Answers true when the connection may carry another request.
asio::awaitable<bool> send_answer(tcp::socket& socket, Answer answer, const Request& request,
                                  const ServerContext& server) {
  add_cors_headers(answer.base(), request, server.options.allowed_origins);
  answer.keep_alive(request.keep_alive());
  if (request.method() == http::verb::head) answer.body().clear();  // Content-Length stays that of GET
  auto [error, written] = co_await http::async_write(socket, answer, kNoThrow);
  co_return !error && request.keep_alive();
}

// Streams the window; false when it could not be sent whole (the client left or stalled, the file
// shrank or failed): the connection must then close, since the head promised every byte.
asio::awaitable<bool> send_window(Connection& connection, const MediaFile& file, ByteWindow window,
                                  ServerContext& server, std::uint64_t disk) {
  const int socket_fd = connection.socket.native_handle();
  std::uint64_t offset = window.start;
  std::uint64_t remaining = window.end - window.start + 1;
  while (remaining > 0) {
    const std::uint64_t count = std::min(remaining, kSendSliceBytes);
    // Bytes in the page cache go at once, from this thread, as a web server sends them; only what
    // must come from the disk goes to the file lane, where a stalled disk holds no one else.
    SendOutcome outcome;
    if (is_in_page_cache(file, offset, count)) {
      outcome = send_file_some(socket_fd, file, offset, count);
      // A fast reader of a large file lets the other connections of this thread go on.
      if (outcome.status == SendStatus::sent)
        co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
    } else {
      outcome = co_await on_disk(server, disk, [socket_fd, &file, &offset, count] {
        return send_file_some(socket_fd, file, offset, count);
      });
    }
    remaining -= outcome.bytes;
    if (outcome.bytes > 0) connection.expect_progress_within(server.options.limits.send_timeout);
    switch (outcome.status) {
      case SendStatus::sent:
        break;
      case SendStatus::would_block: {
        auto [error] = co_await connection.socket.async_wait(tcp::socket::wait_write, kNoThrow);
        if (error) co_return false;
        break;
      }
      case SendStatus::end_of_file:
      case SendStatus::failed:
        co_return false;
    }
  }
  co_return true;
}

asio::awaitable<bool> serve_request(Connection& connection, const Request& request, ServerContext& server) {
  tcp::socket& socket = connection.socket;
  auto routed = route_request(request, server.port, server.options.secret);
  if (auto* answer = std::get_if<Answer>(&routed)) {
    co_return co_await send_answer(socket, std::move(*answer), request, server);
  }
  const MediaQuery& query = std::get<MediaQuery>(routed);
  const auto refusal = [&] {
    return plain_answer(http::status::forbidden, "Invalid path", request.version());
  };
  // The admitted set first, without touching the disk; then the open, and the deny rules on what it
  // gave.
  if (!answer_of(server.options.is_admitted, std::filesystem::path(query.path), false)) {
    co_return co_await send_answer(socket, refusal(), request, server);
  }
  const auto checked = [&](MediaFile file) -> std::expected<MediaFile, Answer> {
    if (answer_of(server.options.is_denied, file.identity(), true)) return std::unexpected(refusal());
    return file;
  };
  const Disk disk = disk_of(query.path);
  std::optional<std::expected<MediaFile, Answer>> opened;
  // Where the open needs no disk, it is made here; a file of several links is judged on the file
  // lane, where the deny check may read the denied folders. An injected opener is the disk itself.
  if (disk.local && !server.options.open_file) {
    if (auto file = open_cached_media_file(query.path); file && file->identity().links == 1) {
      opened.emplace(checked(std::move(*file)));
    }
  }
  if (!opened) {
    opened.emplace(co_await on_disk(server, disk.id, [&]() -> std::expected<MediaFile, Answer> {
      auto file = open_media_file(query.path, server.options.open_file);
      if (!file) {
        return std::unexpected(file.error() == OpenFailure::not_found
                                   ? plain_answer(http::status::not_found, "File not found", request.version())
                                   : plain_answer(http::status::internal_server_error, "Cannot open file",
                                                  request.version()));
      }
      return checked(std::move(*file));
    }));
  }
  if (!*opened) co_return co_await send_answer(socket, std::move(opened->error()), request, server);
  const MediaFile& file = **opened;

  auto decided = answer_for_file(query.path, file.size(), request);
  if (auto* answer = std::get_if<Answer>(&decided)) {
    co_return co_await send_answer(socket, std::move(*answer), request, server);
  }
  auto& partial = std::get<PartialHead>(decided);
  add_cors_headers(partial.head.base(), request, server.options.allowed_origins);
  partial.head.keep_alive(request.keep_alive());
  auto [error, written] = co_await http::async_write(socket, partial.head, kNoThrow);
  if (error) co_return false;
  if (request.method() == http::verb::head) co_return request.keep_alive();
  co_return co_await send_window(connection, file, partial.window, server, disk.id) && request.keep_alive();
}

}  // namespace

asio::awaitable<void> serve_connection(tcp::socket socket, std::shared_ptr<ServerContext> server) {
  const Limits& limits = server->options.limits;
  auto connection = std::make_shared<Connection>(std::move(socket));
  const auto entry = server->connections.add(connection, limits.max_connections);
  asio::co_spawn(connection->socket.get_executor(), watch(connection), asio::detached);
  tcp::socket& stream = connection->socket;
  boost::system::error_code ignored;
  stream.set_option(tcp::no_delay(true), ignored);
  stream.native_non_blocking(true, ignored);  // a full socket buffer must not hold a thread
  boost::beast::flat_buffer buffer;
  for (;;) {
    connection->set_waiting(true);
    if (buffer.size() == 0 && stream.available(ignored) == 0) {
      connection->expect_progress_within(limits.idle_timeout);
      auto [error] = co_await stream.async_wait(tcp::socket::wait_read, kNoThrow);
      if (error) break;
    }
    connection->expect_progress_within(limits.head_timeout);
    http::request_parser<http::string_body> parser;
    parser.header_limit(16 * 1024);
    parser.body_limit(64 * 1024);  // only refused methods carry a body
    auto [error, read] = co_await http::async_read(stream, buffer, parser, kNoThrow);
    connection->set_waiting(false);
    connection->expect_progress_within(limits.send_timeout);
    if (error) {
      if (error.category() == http::make_error_code(http::error::bad_target).category() &&
          error != http::error::end_of_stream && error != http::error::partial_message) {
        Answer refusal = plain_answer(http::status::bad_request, "Bad request");
        refusal.keep_alive(false);
        co_await http::async_write(stream, refusal, kNoThrow);
      }
      break;
    }
    if (!co_await serve_request(*connection, parser.get(), *server)) break;
  }
  stream.shutdown(tcp::socket::shutdown_send, ignored);
  connection->done = true;
  connection->timer.cancel();
  server->connections.remove(entry);
}

}  // namespace vantor::media_server
