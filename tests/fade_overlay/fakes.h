#pragma once
// Test doubles for the overlays: a main thread that the test pumps, a window factory that
// records every call, a clock that moves only when told, and an event recorder.
#include "common/events.h"
#include "fade_overlay/fade_clock.h"
#include "fade_overlay/overlay_window.h"

#include <boost/json/value.hpp>

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace vantor::fade_overlay::testing {

// Posted tasks wait in a queue until the test runs them on its own thread.
class FakeMain {
 public:
  enum class Mode { kRun, kRefuse, kDropUnrun };

  void set_mode(Mode mode) {
    std::lock_guard lock(mutex_);
    mode_ = mode;
  }

  PostToMain poster() {
    return [this](std::function<void()> task) {
      std::lock_guard lock(mutex_);
      if (mode_ == Mode::kRefuse) return false;
      if (mode_ == Mode::kRun) queue_.push_back(std::move(task));
      posted_.notify_all();
      return true;  // kDropUnrun: accepted, then destroyed unrun
    };
  }

  // Runs queued tasks, also those they post, until the queue is empty. Answers how many ran.
  int run_all() {
    int ran = 0;
    while (auto task = pop()) {
      task();
      ++ran;
    }
    return ran;
  }

  std::size_t queued() {
    std::lock_guard lock(mutex_);
    return queue_.size();
  }

  // Runs tasks as they arrive until `future` is ready.
  template <class T>
  T pump_until(std::future<T>& future) {
    while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
      {
        std::unique_lock lock(mutex_);
        posted_.wait_for(lock, std::chrono::milliseconds(5), [&] { return !queue_.empty(); });
      }
      run_all();
    }
    return future.get();
  }

 private:
  std::function<void()> pop() {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) return {};
    auto task = std::move(queue_.front());
    queue_.pop_front();
    return task;
  }

  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> queue_;  // guarded by mutex_
  Mode mode_ = Mode::kRun;                   // guarded by mutex_
};

// Records calls as text: "create 1 -5,10 0x20", "alpha 1 255", "show 1", "destroy 1".
class FakeWindows final : public OverlayWindowFactory {
 public:
  OverlayWindow create_overlay_window(const OverlayRect& rect) override {
    OverlayWindow window = kNoOverlayWindow;
    {
      std::lock_guard lock(mutex_);
      if (fail_create) return kNoOverlayWindow;
      window = next_++;
      alive_.insert(window);
      log_.push_back("create " + std::to_string(window) + " " + std::to_string(rect.x) + "," +
                     std::to_string(rect.y) + " " + std::to_string(rect.width) + "x" +
                     std::to_string(rect.height));
    }
    if (on_create) on_create();
    return window;
  }
  // Logged as the alpha byte that the opacity gives.
  void set_opacity(OverlayWindow window, double opacity) override {
    const std::uint8_t alpha = alpha_byte(opacity);
    std::lock_guard lock(mutex_);
    alphas_[window].push_back(alpha);
    log_.push_back("alpha " + std::to_string(window) + " " + std::to_string(alpha));
  }
  void raise_and_show(OverlayWindow window) override {
    std::lock_guard lock(mutex_);
    log_.push_back("show " + std::to_string(window));
  }
  void destroy(OverlayWindow window) override {
    std::lock_guard lock(mutex_);
    alive_.erase(window);
    log_.push_back("destroy " + std::to_string(window));
  }

  std::vector<std::string> take_log() {
    std::lock_guard lock(mutex_);
    return std::exchange(log_, {});
  }
  std::set<OverlayWindow> alive() {
    std::lock_guard lock(mutex_);
    return alive_;
  }
  // Every alpha set on the window, in order.
  std::vector<int> alphas(OverlayWindow window) {
    std::lock_guard lock(mutex_);
    auto& list = alphas_[window];
    return {list.begin(), list.end()};
  }

  bool fail_create = false;
  // Runs on the main thread right after a window is made, before the factory returns it.
  std::function<void()> on_create;

 private:
  std::mutex mutex_;
  OverlayWindow next_ = 1;
  std::set<OverlayWindow> alive_;
  std::map<OverlayWindow, std::vector<std::uint8_t>> alphas_;
  std::vector<std::string> log_;
};

// Time stands still until advance(); due callbacks run on the calling thread, earliest first,
// each seeing the clock's current time (so late ticks run back to back, as on a busy runtime).
class FakeClock final : public FadeClock {
 public:
  time_point now() const override {
    std::lock_guard lock(mutex_);
    return now_;
  }
  void call_at(time_point due, std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    pending_.emplace(due, std::move(task));
  }

  void advance(std::chrono::milliseconds by) {
    {
      std::lock_guard lock(mutex_);
      now_ += by;
    }
    run_due();
  }

  int run_due() {
    int ran = 0;
    for (;;) {
      std::function<void()> task;
      {
        std::lock_guard lock(mutex_);
        if (pending_.empty() || pending_.begin()->first > now_) return ran;
        task = std::move(pending_.begin()->second);
        pending_.erase(pending_.begin());
      }
      task();
      ++ran;
    }
  }

  std::size_t pending() {
    std::lock_guard lock(mutex_);
    return pending_.size();
  }

 private:
  mutable std::mutex mutex_;
  time_point now_{};                                       // guarded by mutex_
  std::multimap<time_point, std::function<void()>> pending_;  // guarded by mutex_
};

struct RecordedEvent {
  std::string name;
  boost::json::value payload;
};

class EventLog {
 public:
  EmitToAll emitter() {
    return [this](std::string_view name, const boost::json::value& payload) {
      std::lock_guard lock(mutex_);
      events_.push_back({std::string(name), payload});
    };
  }
  std::vector<RecordedEvent> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(events_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<RecordedEvent> events_;
};

}  // namespace vantor::fade_overlay::testing
