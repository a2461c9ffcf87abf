#pragma once
// Keeping the machine and its displays awake while the show needs them. Requests name a state
// (awake or released) and are not counted: true, true, false leaves the machine free to sleep.
#include <chrono>
#include <memory>

namespace vantor::app {

class KeepAwake {
 public:
  virtual ~KeepAwake() = default;
  // From one thread (the main thread), or as the implementation says.
  virtual void set(bool active) = 0;
};

// The platform's switch. Each acquire is matched by one release.
class KeepAwakeBackend {
 public:
  virtual ~KeepAwakeBackend() = default;
  // False when nothing could keep the machine awake; the backend has said why.
  virtual bool acquire() = 0;
  virtual void release() = 0;
};

// Applies a request to the backend only when it changes the state held. A failed acquire leaves
// the state released, so the next true tries again.
class KeepAwakeOnChange final : public KeepAwake {
 public:
  explicit KeepAwakeOnChange(std::unique_ptr<KeepAwakeBackend> backend) : backend_(std::move(backend)) {}
  ~KeepAwakeOnChange() override;  // releases a held state
  void set(bool active) override;

 private:
  std::unique_ptr<KeepAwakeBackend> backend_;
  bool held_ = false;
};

// Applies requests on a thread of its own, as KeepAwakeOnChange does: the platform's switch can
// wait (a session manager or a screen saver service that answers late, or never), and the thread
// that asks, the main thread with the overlays on it, must not. Requests keep their order; of
// those that come while the switch works, the last is applied after it (requests are not counted,
// so the state they leave is the same).
class KeepAwakeLane final : public KeepAwake {
 public:
  explicit KeepAwakeLane(std::unique_ptr<KeepAwakeBackend> backend);
  // Releases a held state, waiting at most `end_wait` for the switch; past it the lane's thread
  // is left to finish on its own.
  ~KeepAwakeLane() override;
  // Any thread; never waits for the switch.
  void set(bool active) override;

  static constexpr std::chrono::milliseconds end_wait{1000};

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace vantor::app
