#pragma once
// Files dragged onto a window reach its page only when they are dropped, once per drop. The web
// view asks for a drag's data already when the drag first moves over it, so the data of a drag
// that passes over the window and leaves again arrives too: it is kept, never delivered, until that
// same drag is dropped. Pure: a drag is known by an opaque key (the toolkit's drag context).
#include <optional>
#include <string>
#include <vector>

namespace vantor::shell {

class DropTracker {
 public:
  using Paths = std::vector<std::string>;

  // The data of drag `drag` arrived. Answers the paths to deliver when this drag was dropped and is
  // still waiting for its data; otherwise keeps them for a later drop.
  std::optional<Paths> on_data(const void* drag, Paths paths);

  // Drag `drag` was dropped. Answers its paths when its data is already in; otherwise the paths
  // come with the data (`on_data`), which the caller must then ask for (`waiting_for_data`).
  std::optional<Paths> on_drop(const void* drag);
  bool waiting_for_data() const { return dropped_ && !has_data_; }

 private:
  void reset();

  const void* drag_ = nullptr;
  Paths paths_;
  bool has_data_ = false;
  bool dropped_ = false;
};

}  // namespace vantor::shell
