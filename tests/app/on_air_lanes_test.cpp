// What is on air never waits behind ffmpeg runs, file work or media requests: the faults
// themselves, with real ffmpeg runs that read FIFOs no one writes, file work that blocks and media
// requests for a file on a hung disk.
#include <gtest/gtest.h>
#include <unistd.h>

#include "on_air_load.h"

namespace vantor::app::testing {
namespace {

class OnAirLanes : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kSystemFfmpeg)) GTEST_SKIP() << "needs " << kSystemFfmpeg;
    work_ = fs::temp_directory_path() / ("vantor-on-air-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(work_);
    fs::create_directories(work_);
    load_.emplace(work_);
    ASSERT_TRUE(load_->create_overlay());
  }
  void TearDown() override {
    load_.reset();
    fs::remove_all(work_);
  }

  fs::path work_;
  std::optional<OnAirLoad> load_;
};

TEST_F(OnAirLanes, FadeCompletesOnTimeWhileFfmpegRunsFileWorkAndMediaRequestsStall) {
  load_->stall_ffmpeg(16, 16);
  load_->block_files(8);
  load_->stall_media_requests(4);
  std::this_thread::sleep_for(300ms);  // the runs and requests have started and wait in their open

  const auto took = load_->fade(300, 10s);
  ASSERT_TRUE(took) << "no native-fade-complete";
  EXPECT_LT(*took, 1500ms);
  EXPECT_EQ(load_->answered(), 2) << "the creation and the fade only: every run was still stalled";
  EXPECT_EQ(load_->media_requests_ended(), 0);

  load_->release();
  EXPECT_TRUE(load_->wait_all_answered(30s)) << "each stalled call is answered once its input ends";
}

TEST_F(OnAirLanes, ProbesDoNotWaitBehindConversions) {
  load_->stall_ffmpeg(0, 16);
  std::this_thread::sleep_for(300ms);
  const int before = load_->answered();
  load_->call("native_open", R"({"path":"/no/such/clip.mp4"})");
  const auto deadline = OnAirLoad::Clock::now() + 10s;
  while (load_->answered() == before && OnAirLoad::Clock::now() < deadline) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(load_->answered(), before + 1) << "the probe is answered while 16 conversions wait";
}

}  // namespace
}  // namespace vantor::app::testing
