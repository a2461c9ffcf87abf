#include "fade_overlay/fade_clock.h"

#include <boost/asio/steady_timer.hpp>

namespace vantor::fade_overlay {

namespace {

class SteadyFadeClock final : public FadeClock {
 public:
  explicit SteadyFadeClock(boost::asio::io_context& io) : io_(io) {}

  time_point now() const override { return std::chrono::steady_clock::now(); }

  void call_at(time_point due, std::function<void()> task) override {
    auto timer = std::make_shared<boost::asio::steady_timer>(io_, due);
    timer->async_wait([timer, task = std::move(task)](const boost::system::error_code& error) {
      if (!error) task();
    });
  }

 private:
  boost::asio::io_context& io_;
};

}  // namespace

std::shared_ptr<FadeClock> make_steady_fade_clock(boost::asio::io_context& io) {
  return std::make_shared<SteadyFadeClock>(io);
}

}  // namespace vantor::fade_overlay
