#pragma once
// The fades' sense of time: a monotonic clock and a way to be called back at an instant. The
// program uses the steady clock and Asio timers; tests drive time by hand.
#include <boost/asio/io_context.hpp>

#include <chrono>
#include <functional>
#include <memory>

namespace vantor::fade_overlay {

class FadeClock {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  virtual ~FadeClock() = default;
  virtual time_point now() const = 0;
  // Calls `task` once, on a runtime thread, as soon as `due` has passed (at once when it has).
  virtual void call_at(time_point due, std::function<void()> task) = 0;
};

// std::chrono::steady_clock with timers on `io`. Tasks still pending when `io` stops never run.
std::shared_ptr<FadeClock> make_steady_fade_clock(boost::asio::io_context& io);

}  // namespace vantor::fade_overlay
