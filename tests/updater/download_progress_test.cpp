#include "updater/download_progress.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/json_text.h"

namespace vantor::updater {
namespace {

struct Recorder {
  std::vector<std::string> events;
  ProgressSink sink() {
    return [this](const boost::json::value& e) { events.push_back(to_json_text(e)); };
  }
};

TEST(DownloadProgress, ReportsStartedThenGatheredChunksThenFinished) {
  Recorder r;
  DownloadProgress progress(1000, 300, r.sink());
  ASSERT_TRUE(progress.start(1000));
  for (int n : {100, 100, 150, 400, 250}) ASSERT_TRUE(progress.received(n));
  progress.finish();
  EXPECT_EQ(r.events, (std::vector<std::string>{
                          R"({"event":"Started","data":{"contentLength":1000}})",
                          R"({"event":"Progress","data":{"chunkLength":350}})",
                          R"({"event":"Progress","data":{"chunkLength":400}})",
                          R"({"event":"Progress","data":{"chunkLength":250}})",
                          R"({"event":"Finished"})",
                      }));
}

TEST(DownloadProgress, AnUnknownLengthIsLeftOutOfStarted) {
  Recorder r;
  DownloadProgress progress(1000, 1, r.sink());
  ASSERT_TRUE(progress.received(5));  // data before any start: started without a length
  progress.finish();
  EXPECT_EQ(r.events, (std::vector<std::string>{R"({"event":"Started","data":{}})",
                                                R"({"event":"Progress","data":{"chunkLength":5}})",
                                                R"({"event":"Finished"})"}));
}

TEST(DownloadProgress, TheCapRefusesAnAnnouncedOrAGrowingBody) {
  Recorder announced;
  DownloadProgress big(1000, 1, announced.sink());
  EXPECT_FALSE(big.start(1001));
  EXPECT_TRUE(announced.events.empty()) << "nothing is reported for a refused download";

  Recorder grown;
  DownloadProgress growing(1000, 1, grown.sink());
  ASSERT_TRUE(growing.start(std::nullopt));
  ASSERT_TRUE(growing.received(1000));
  auto past = growing.received(1);
  ASSERT_FALSE(past);
  EXPECT_NE(past.error().find("larger than 1000 bytes"), std::string::npos);
  EXPECT_EQ(growing.total_received(), 1000u);
}

}  // namespace
}  // namespace vantor::updater
