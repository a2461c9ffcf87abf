#pragma once
// Keeping the machine and its displays awake while the show needs them. Requests name a state
// (awake or released) and are not counted: true, true, false leaves the machine free to sleep.
#include <memory>

namespace vantor::app {

class KeepAwake {
 public:
  virtual ~KeepAwake() = default;
  // Main thread only.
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

}  // namespace vantor::app
