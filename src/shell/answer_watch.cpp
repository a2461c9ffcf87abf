#include "shell/answer_watch.h"

#include <algorithm>
#include <utility>

namespace vantor::shell {

AnswerWatch::Step AnswerWatch::tick(Clock::time_point now) {
  const Clock::time_point last = std::exchange(last_tick_, now);
  if (waiting_ && waiting_->answered) restart();
  if (!waiting_) {
    waiting_ = std::make_shared<Question>();
    return {.ask = waiting_};
  }
  waited_ += std::clamp(now - last, Clock::duration::zero(), step_);
  if (waited_ < limit_) return {};
  restart();
  return {.hung = true};
}

void AnswerWatch::restart() {
  waiting_.reset();
  waited_ = {};
}

}  // namespace vantor::shell
