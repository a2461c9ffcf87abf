#include "fade_overlay/label_gate.h"

#include <utility>

namespace vantor::fade_overlay {

LabelGate::Turn::Turn(LabelGate& gate, std::string label) : gate_(&gate), label_(std::move(label)) {}

LabelGate::Turn::Turn(Turn&& other) noexcept
    : gate_(std::exchange(other.gate_, nullptr)), label_(std::move(other.label_)) {}

LabelGate::Turn::~Turn() {
  if (gate_) gate_->leave(label_);
}

LabelGate::Turn LabelGate::enter(std::string_view label) {
  std::unique_lock lock(mutex_);
  left_.wait(lock, [&] { return !held_.contains(label); });
  held_.emplace(label);
  return Turn(*this, std::string(label));
}

void LabelGate::leave(const std::string& label) {
  {
    std::lock_guard lock(mutex_);
    held_.erase(label);
  }
  left_.notify_all();
}

}  // namespace vantor::fade_overlay
