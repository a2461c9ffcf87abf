#pragma once
// A one-shot answer from one thread to another: the receiver blocks until the value is sent or
// until the sender is destroyed without sending (a task dropped unrun), which ends the wait with
// an error instead of blocking forever.
#include "common/result.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace vantor::fade_overlay {

template <class T>
class ReplySender;
template <class T>
class ReplyReceiver;

namespace detail {
template <class T>
struct ReplyState {
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<T> value;  // guarded by mutex
  bool closed = false;     // guarded by mutex
};
}  // namespace detail

template <class T>
class ReplySender {
 public:
  explicit ReplySender(std::shared_ptr<detail::ReplyState<T>> state) : state_(std::move(state)) {}
  ReplySender(const ReplySender&) = delete;
  ReplySender& operator=(const ReplySender&) = delete;
  ~ReplySender() { finish(std::nullopt); }

  // The first value sent is the answer; later ones are dropped.
  void send(T value) { finish(std::move(value)); }

 private:
  void finish(std::optional<T> value) {
    {
      std::lock_guard lock(state_->mutex);
      if (state_->closed) return;
      state_->value = std::move(value);
      state_->closed = true;
    }
    state_->changed.notify_all();
  }
  std::shared_ptr<detail::ReplyState<T>> state_;
};

template <class T>
class ReplyReceiver {
 public:
  explicit ReplyReceiver(std::shared_ptr<detail::ReplyState<T>> state) : state_(std::move(state)) {}

  // Blocks without a time limit.
  Result<T> receive() {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] { return state_->closed; });
    if (!state_->value) return fail("the sender went away without answering");
    return std::move(*state_->value);
  }

 private:
  std::shared_ptr<detail::ReplyState<T>> state_;
};

// The sender is shared so that a copyable task can own it; the channel ends when its last owner
// goes.
template <class T>
std::pair<std::shared_ptr<ReplySender<T>>, ReplyReceiver<T>> make_reply_channel() {
  auto state = std::make_shared<detail::ReplyState<T>>();
  return {std::make_shared<ReplySender<T>>(state), ReplyReceiver<T>(state)};
}

}  // namespace vantor::fade_overlay
