#include "shell/capture_permission.h"

#include <gtest/gtest.h>

using namespace vantor::shell;

TEST(CapturePermission, OnlyAudioOnlyFromTheOperatorPage) {
  struct Case {
    CaptureRequest request;
    CaptureVerdict verdict;
  } cases[] = {
      {{"main", true, true, false, false}, CaptureVerdict::kAllow},
      {{"main", true, false, true, false}, CaptureVerdict::kDenyNotAudioOnly},
      {{"main", true, true, true, false}, CaptureVerdict::kDenyNotAudioOnly},
      {{"main", true, false, false, true}, CaptureVerdict::kDenyNotAudioOnly},
      {{"main", false, true, false, false}, CaptureVerdict::kDenyNotOperatorPage},
      {{"output-1", true, true, false, false}, CaptureVerdict::kDenyNotOperatorPage},
  };
  for (const auto& c : cases) EXPECT_EQ(decide_capture(c.request), c.verdict) << c.request.window_label;
}
