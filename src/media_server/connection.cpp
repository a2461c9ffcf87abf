#include "media_server/connection.h"

#include "media_server/media_file.h"
#include "media_server/media_request.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

#include <algorithm>

namespace vantor::media_server {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using Request = http::request<http::string_body>;
constexpr auto kNoThrow = asio::as_tuple(asio::use_awaitable);

// One sendfile call moves at most this much; after every kYieldBytes the connection lets the
// other tasks of its worker thread run, so that a fast reader of a large file cannot hold it.
constexpr std::uint64_t kSendSliceBytes = 4u << 20;
constexpr std::uint64_t kYieldBytes = 16u << 20;

// A check that throws refuses the path (rather than dropping the connection).
bool is_admitted(const Options& options, const std::string& path) noexcept {
  try {
    return options.is_admitted && options.is_admitted(std::filesystem::path(path));
  } catch (...) {
    return false;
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

// Streams the window; false when it could not be sent whole (the client left, the file shrank
// or failed): the connection must then close, since the head promised every byte.
asio::awaitable<bool> send_window(tcp::socket& socket, const MediaFile& file, ByteWindow window) {
  std::uint64_t offset = window.start;
  std::uint64_t remaining = window.end - window.start + 1;
  std::uint64_t since_yield = 0;
  while (remaining > 0) {
    const SendOutcome outcome =
        send_file_some(socket.native_handle(), file, offset, std::min(remaining, kSendSliceBytes));
    switch (outcome.status) {
      case SendStatus::sent:
        remaining -= outcome.bytes;
        since_yield += outcome.bytes;
        if (since_yield >= kYieldBytes) {
          since_yield = 0;
          co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
        }
        break;
      case SendStatus::would_block: {
        auto [error] = co_await socket.async_wait(tcp::socket::wait_write, kNoThrow);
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

asio::awaitable<bool> serve_request(tcp::socket& socket, const Request& request, const ServerContext& server) {
  auto routed = route_request(request, server.port);
  if (auto* answer = std::get_if<Answer>(&routed)) {
    co_return co_await send_answer(socket, std::move(*answer), request, server);
  }
  const MediaQuery& query = std::get<MediaQuery>(routed);
  // The open and its checks run here, as the sendfile reads do: a thread hop per request costs
  // more than a cached metadata look-up, and a slow disk stalls the reads either way.
  auto opened = [&]() -> std::expected<MediaFile, Answer> {
    if (!is_admitted(server.options, query.path)) {
      return std::unexpected(plain_answer(http::status::forbidden, "Invalid path", request.version()));
    }
    auto file = open_media_file(query.path);
    if (file) return std::move(*file);
    return std::unexpected(file.error() == OpenFailure::not_found
                               ? plain_answer(http::status::not_found, "File not found", request.version())
                               : plain_answer(http::status::internal_server_error, "Cannot open file",
                                              request.version()));
  }();
  if (!opened) co_return co_await send_answer(socket, std::move(opened.error()), request, server);

  auto decided = answer_for_file(query.path, opened->size(), request);
  if (auto* answer = std::get_if<Answer>(&decided)) {
    co_return co_await send_answer(socket, std::move(*answer), request, server);
  }
  auto& partial = std::get<PartialHead>(decided);
  add_cors_headers(partial.head.base(), request, server.options.allowed_origins);
  partial.head.keep_alive(request.keep_alive());
  auto [error, written] = co_await http::async_write(socket, partial.head, kNoThrow);
  if (error) co_return false;
  if (request.method() == http::verb::head) co_return request.keep_alive();
  co_return co_await send_window(socket, *opened, partial.window) && request.keep_alive();
}

}  // namespace

asio::awaitable<void> serve_connection(tcp::socket socket, std::shared_ptr<const ServerContext> server) {
  boost::system::error_code ignored;
  socket.set_option(tcp::no_delay(true), ignored);
  socket.native_non_blocking(true, ignored);  // a full socket buffer must not hold the worker thread
  boost::beast::flat_buffer buffer;
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.header_limit(16 * 1024);
    parser.body_limit(64 * 1024);  // only refused methods carry a body
    auto [error, read] = co_await http::async_read(socket, buffer, parser, kNoThrow);
    if (error) {
      if (error.category() == http::make_error_code(http::error::bad_target).category() &&
          error != http::error::end_of_stream && error != http::error::partial_message) {
        Answer refusal = plain_answer(http::status::bad_request, "Bad request");
        refusal.keep_alive(false);
        co_await http::async_write(socket, refusal, kNoThrow);
      }
      break;
    }
    if (!co_await serve_request(socket, parser.get(), *server)) break;
  }
  socket.shutdown(tcp::socket::shutdown_send, ignored);
}

}  // namespace vantor::media_server
