#include "app/keep_awake.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace vantor::app {

KeepAwakeOnChange::~KeepAwakeOnChange() {
  if (held_) backend_->release();
}

void KeepAwakeOnChange::set(bool active) {
  if (active == held_) return;
  if (active) {
    held_ = backend_->acquire();
  } else {
    backend_->release();
    held_ = false;
  }
}

struct KeepAwakeLane::State {
  explicit State(std::unique_ptr<KeepAwakeBackend> backend) : on_change(std::move(backend)) {}
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<bool> next;  // the request waiting for the lane
  bool ending = false;
  bool ended = false;
  KeepAwakeOnChange on_change;  // the lane's thread only
};

KeepAwakeLane::KeepAwakeLane(std::unique_ptr<KeepAwakeBackend> backend)
    : state_(std::make_shared<State>(std::move(backend))) {
  std::thread([state = state_] {
    std::unique_lock lock(state->mutex);
    for (;;) {
      state->changed.wait(lock, [&] { return state->next || state->ending; });
      if (!state->next) break;
      const bool active = *state->next;
      state->next.reset();
      lock.unlock();
      state->on_change.set(active);
      lock.lock();
    }
    state->ended = true;
    state->changed.notify_all();
  }).detach();
}

KeepAwakeLane::~KeepAwakeLane() {
  std::unique_lock lock(state_->mutex);
  state_->next = false;
  state_->ending = true;
  state_->changed.notify_all();
  state_->changed.wait_for(lock, end_wait, [&] { return state_->ended; });
}

void KeepAwakeLane::set(bool active) {
  std::lock_guard lock(state_->mutex);
  state_->next = active;
  state_->changed.notify_all();
}

}  // namespace vantor::app
