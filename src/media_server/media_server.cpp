#include "media_server/media_server.h"

#include "media_server/connection.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>

namespace vantor::media_server {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

// One writer (the start-up task, once) and readers that need only the value.
std::atomic<std::uint16_t> g_port{0};

void print_failure(const char* what, const boost::system::error_code& error) {
  std::fprintf(stderr, "[media_server] %s: %s\n", what, error.message().c_str());
  std::fflush(stderr);
}

// Accepts for the rest of the process; each connection is served by a task of its own.
asio::awaitable<void> media_server_task(tcp::acceptor acceptor, std::shared_ptr<ServerContext> server) {
  for (;;) {
    tcp::socket socket(asio::make_strand(acceptor.get_executor()));  // with its time-out, one at a time
    auto [error] = co_await acceptor.async_accept(socket, asio::as_tuple(asio::use_awaitable));
    if (error == asio::error::operation_aborted) co_return;
    if (error) {
      // Out of descriptors or a connection gone before it was taken: wait a moment, go on.
      asio::steady_timer pause(acceptor.get_executor(), std::chrono::milliseconds(50));
      co_await pause.async_wait(asio::as_tuple(asio::use_awaitable));
      continue;
    }
    asio::co_spawn(socket.get_executor(), serve_connection(std::move(socket), server), asio::detached);
  }
}

asio::awaitable<void> start_listening(Options options, asio::thread_pool& files) {
  auto executor = co_await asio::this_coro::executor;
  boost::system::error_code error;
  tcp::acceptor acceptor(executor);
  const tcp::endpoint loopback(asio::ip::address_v4::loopback(), 0);
  acceptor.open(loopback.protocol(), error);
  if (!error) acceptor.bind(loopback, error);
  if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
  if (error) {
    print_failure("Failed to bind media server", error);
    co_return;
  }
  const tcp::endpoint local = acceptor.local_endpoint(error);
  if (error) {
    print_failure("Failed to read the media server's address", error);
    co_return;
  }
  const std::uint16_t port = local.port();
  std::printf("[media_server] Listening on http://127.0.0.1:%u\n", static_cast<unsigned>(port));
  std::fflush(stdout);
  auto server = std::make_shared<ServerContext>(std::move(options), port, files, executor);
  asio::co_spawn(executor, media_server_task(std::move(acceptor), std::move(server)), asio::detached);
  // Published last: a port above 0 always names a listening socket whose task has started.
  g_port.store(port, std::memory_order_relaxed);
}

}  // namespace

void start_media_server(vantor::Runtime& runtime, Options options) {
  std::signal(SIGPIPE, SIG_IGN);
  asio::co_spawn(runtime.media_io(), start_listening(std::move(options), runtime.media_files()), asio::detached);
}

std::uint16_t media_server_port() { return g_port.load(std::memory_order_relaxed); }

}  // namespace vantor::media_server
