#include "common/work_gate.h"

#include <boost/asio/post.hpp>

namespace vantor {

WorkGate::WorkGate(boost::asio::thread_pool& pool, unsigned at_once)
    : pool_(pool), at_once_(at_once == 0 ? 1 : at_once) {}

void WorkGate::submit(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    if (running_ >= at_once_) {
      queue_.push_back(std::move(work));
      return;
    }
    ++running_;
  }
  start(std::move(work));
}

std::size_t WorkGate::waiting() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

void WorkGate::start(std::function<void()> work) {
  boost::asio::post(pool_, [this, work = std::move(work)] {
    // The turn passes on however the work ends.
    struct Leave {
      WorkGate* gate;
      ~Leave() { gate->finished(); }
    } leave{this};
    try {
      work();
    } catch (...) {
    }
  });
}

void WorkGate::finished() {
  std::function<void()> next;
  {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) {
      --running_;
      return;
    }
    next = std::move(queue_.front());
    queue_.pop_front();
  }
  start(std::move(next));
}

}  // namespace vantor
