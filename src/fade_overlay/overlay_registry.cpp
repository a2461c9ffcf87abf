#include "fade_overlay/overlay_registry.h"

namespace vantor::fade_overlay {

void OverlayRegistry::register_overlay(std::string_view label, OverlayWindow window) {
  std::lock_guard lock(mutex_);
  entries_.insert_or_assign(std::string(label), Entry{window, 1.0, 0});
}

std::optional<OverlayWindow> OverlayRegistry::unregister_overlay(std::string_view label) {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(label);
  if (found == entries_.end()) return std::nullopt;
  const OverlayWindow window = found->second.window;
  entries_.erase(found);
  return window;
}

std::vector<OverlayWindow> OverlayRegistry::take_all_overlays() {
  std::map<std::string, Entry, std::less<>> taken;
  {
    std::lock_guard lock(mutex_);
    taken.swap(entries_);
  }
  std::vector<OverlayWindow> windows;
  windows.reserve(taken.size());
  for (const auto& [label, entry] : taken) windows.push_back(entry.window);
  return windows;
}

std::vector<std::string> OverlayRegistry::overlay_labels() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> labels;
  labels.reserve(entries_.size());
  for (const auto& [label, entry] : entries_) labels.push_back(label);
  return labels;
}

std::optional<FadeStart> OverlayRegistry::begin_overlay_fade(std::string_view label) {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(label);
  if (found == entries_.end()) return std::nullopt;
  found->second.generation = ++last_generation_;
  return FadeStart{found->second.window, found->second.generation};
}

std::optional<double> OverlayRegistry::overlay_opacity(std::string_view label) const {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(label);
  if (found == entries_.end()) return std::nullopt;
  return found->second.opacity;
}

bool OverlayRegistry::is_current_fade(std::string_view label, std::uint64_t generation) const {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(label);
  return found != entries_.end() && found->second.generation == generation;
}

void OverlayRegistry::set_overlay_opacity(std::string_view label, std::uint64_t generation, double opacity) {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(label);
  if (found != entries_.end() && found->second.generation == generation) found->second.opacity = opacity;
}

}  // namespace vantor::fade_overlay
