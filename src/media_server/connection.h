#pragma once
// One accepted connection of the media server: HTTP/1.1 requests one after the other.
#include "media_server/media_server.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <memory>

namespace vantor::media_server {

// What every connection of one server shares; never changed once the server listens.
struct ServerContext {
  Options options;
  std::uint16_t port = 0;
};

// Serves requests until the client closes, asks to close, or an answer cannot be completed.
// Runs on the socket's executor. The bytes go by sendfile straight from the page cache to the
// non-blocking socket, so a connection holds no file buffer whatever the window.
boost::asio::awaitable<void> serve_connection(boost::asio::ip::tcp::socket socket,
                                              std::shared_ptr<const ServerContext> server);

}  // namespace vantor::media_server
