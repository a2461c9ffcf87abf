#include "app/keep_awake.h"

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

}  // namespace vantor::app
