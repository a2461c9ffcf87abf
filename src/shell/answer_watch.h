#pragma once
// Whether a page still answers. At each tick the page is asked a question, one at a time, and a
// page that has left one unanswered for `limit` has stopped answering: a web process that hangs
// (its main thread in a call that never returns, say) never gets back to its page, and nothing
// else would notice while the window still stands. A tick comes late when the caller's own
// thread stood; only `step` of such a gap is counted against the page, whose answer may be
// waiting behind it. Pure: the caller puts the questions and marks their answers.
#include <chrono>
#include <memory>

namespace vantor::shell {

class AnswerWatch {
 public:
  using Clock = std::chrono::steady_clock;

  // One question put to the page. Its answer marks it whenever it comes, even after the watch has
  // let it go, so the answer's handler holds it.
  struct Question {
    bool answered = false;
  };

  struct Step {
    std::shared_ptr<Question> ask;  // a question to put to the page now
    bool hung = false;              // the page has stopped answering
  };

  AnswerWatch(Clock::duration limit, Clock::duration step) : limit_(limit), step_(step) {}

  Step tick(Clock::time_point now);
  // The page was loaded anew: what was put to the page before does not count.
  void restart();

 private:
  Clock::duration limit_, step_;
  std::shared_ptr<Question> waiting_;
  Clock::duration waited_{};
  Clock::time_point last_tick_{};
};

}  // namespace vantor::shell
