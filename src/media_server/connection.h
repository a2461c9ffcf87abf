#pragma once
// One accepted connection of the media server: HTTP/1.1 requests one after the other.
#include "media_server/disk_gates.h"
#include "media_server/media_server.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/thread_pool.hpp>

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>

namespace vantor::media_server {

class Connection;

// The open connections of one server, for the cap on their number. Thread-safe.
class ConnectionTable {
 public:
  using Entry = std::list<std::weak_ptr<Connection>>::iterator;
  // Registers `connection`; past `cap` open ones, closes the one (other than `connection`) that
  // has waited the longest for a request.
  Entry add(const std::shared_ptr<Connection>& connection, std::size_t cap);
  void remove(Entry entry);

 private:
  std::mutex mutex_;
  std::list<std::weak_ptr<Connection>> open_;  // guarded by mutex_
};

// What every connection of one server shares. Only `connections` and `gates` change once the
// server listens.
struct ServerContext {
  ServerContext(Options options, std::uint16_t port, boost::asio::thread_pool& files,
                boost::asio::any_io_executor executor)
      : options(std::move(options)),
        port(port),
        files(files),
        gates(std::move(executor), this->options.limits.file_tasks_per_disk) {}

  const Options options;
  const std::uint16_t port;
  boost::asio::thread_pool& files;  // the file lane
  DiskGates gates;                  // its turns, per disk
  ConnectionTable connections;
};

// Serves requests until the client closes, asks to close, lets a time-out of Limits pass, or an
// answer cannot be completed. `socket` must run on a strand of its own (its handlers and its time-out
// must not run at once). File work that could wait for a disk goes to `server.files` and is
// awaited; the bytes go by sendfile straight from the page cache to the non-blocking socket, so a
// connection holds no file buffer whatever the window.
boost::asio::awaitable<void> serve_connection(boost::asio::ip::tcp::socket socket,
                                              std::shared_ptr<ServerContext> server);

}  // namespace vantor::media_server
