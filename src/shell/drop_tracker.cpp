#include "shell/drop_tracker.h"

#include <utility>

namespace vantor::shell {

void DropTracker::reset() {
  drag_ = nullptr;
  paths_.clear();
  has_data_ = false;
  dropped_ = false;
}

std::optional<DropTracker::Paths> DropTracker::on_data(const void* drag, Paths paths) {
  if (drag != drag_) reset();
  drag_ = drag;
  if (dropped_ && !has_data_) {
    reset();
    if (paths.empty()) return std::nullopt;
    return paths;
  }
  // Data asked for while the drag moves: kept for its drop. Data asked again after the drop was
  // delivered is kept the same way, and a drop delivers only once.
  paths_ = std::move(paths);
  has_data_ = true;
  return std::nullopt;
}

std::optional<DropTracker::Paths> DropTracker::on_drop(const void* drag) {
  if (drag != drag_) reset();
  drag_ = drag;
  dropped_ = true;
  if (!has_data_) return std::nullopt;
  Paths paths = std::move(paths_);
  reset();
  if (paths.empty()) return std::nullopt;
  return paths;
}

}  // namespace vantor::shell
