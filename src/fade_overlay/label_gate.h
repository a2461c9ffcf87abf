#pragma once
// Serialises work per label: one holder per label at a time, other labels unaffected. Creations
// of one overlay hold it across their wait for the main thread, so two overlapping creations of a
// label cannot both make a window.
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace vantor::fade_overlay {

class LabelGate {
 public:
  // Held until destroyed; moving hands the turn on.
  class Turn {
   public:
    Turn(Turn&& other) noexcept;
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    Turn& operator=(Turn&&) = delete;
    ~Turn();

   private:
    friend class LabelGate;
    Turn(LabelGate& gate, std::string label);
    LabelGate* gate_;
    std::string label_;
  };

  // Blocks while another Turn holds `label`.
  Turn enter(std::string_view label);

 private:
  void leave(const std::string& label);

  std::mutex mutex_;
  std::condition_variable left_;
  std::set<std::string, std::less<>> held_;  // guarded by mutex_
};

}  // namespace vantor::fade_overlay
