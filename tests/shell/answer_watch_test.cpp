#include "shell/answer_watch.h"

#include <gtest/gtest.h>

using vantor::shell::AnswerWatch;
using namespace std::chrono_literals;

namespace {

const AnswerWatch::Clock::time_point t0{};

AnswerWatch watch() { return AnswerWatch(10s, 2s); }

TEST(AnswerWatch, APageThatAnswersIsAskedAgainAndNeverHung) {
  AnswerWatch answers = watch();
  for (int s = 0; s < 60; ++s) {
    auto step = answers.tick(t0 + std::chrono::seconds(s));
    ASSERT_FALSE(step.hung) << s;
    // Answered within the second: every tick puts a new question.
    ASSERT_TRUE(step.ask) << s;
    step.ask->answered = true;
  }
}

TEST(AnswerWatch, AQuestionLeftForTheLimitIsAHangAndTheNextTickAsksAnew) {
  AnswerWatch answers = watch();
  ASSERT_TRUE(answers.tick(t0).ask);
  for (int s = 1; s < 10; ++s) {
    auto step = answers.tick(t0 + std::chrono::seconds(s));
    EXPECT_FALSE(step.hung) << s;
    EXPECT_FALSE(step.ask) << "one question at a time";
  }
  EXPECT_TRUE(answers.tick(t0 + 10s).hung);
  EXPECT_TRUE(answers.tick(t0 + 11s).ask);
}

TEST(AnswerWatch, TheWatchersOwnStandCountsOnlyAStep) {
  AnswerWatch answers = watch();
  auto question = answers.tick(t0).ask;
  // The caller's thread stood for half a minute: the answer may be queued behind it.
  EXPECT_FALSE(answers.tick(t0 + 30s).hung);
  question->answered = true;
  EXPECT_TRUE(answers.tick(t0 + 31s).ask);
  // Ticks a little late still count in full.
  for (int s = 1; s <= 6; ++s) EXPECT_FALSE(answers.tick(t0 + 31s + s * 1500ms).hung) << s;
  EXPECT_TRUE(answers.tick(t0 + 31s + 7 * 1500ms).hung);
}

TEST(AnswerWatch, AnAnswerFromThePageBeforeALoadDoesNotCount) {
  AnswerWatch answers = watch();
  auto before = answers.tick(t0).ask;
  answers.restart();
  ASSERT_TRUE(answers.tick(t0 + 1s).ask);
  before->answered = true;
  for (int s = 2; s < 11; ++s) EXPECT_FALSE(answers.tick(t0 + std::chrono::seconds(s)).hung) << s;
  EXPECT_TRUE(answers.tick(t0 + 11s).hung);
}

}  // namespace
