#include "app/config_thread.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <stdexcept>

using vantor::app::build_on_config_thread;

TEST(ConfigThread, BuildsOnAThreadWithAnEightMebibyteStack) {
  auto result = build_on_config_thread<std::size_t>([] {
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    std::size_t size = 0;
    pthread_attr_getstacksize(&attr, &size);
    pthread_attr_destroy(&attr);
    // Deep enough to need more than the usual 8 MiB minus guard? Touch 6 MiB of stack.
    volatile char block[6 * 1024 * 1024];
    block[0] = 1;
    block[sizeof block - 1] = 1;
    return size;
  });
  ASSERT_TRUE(result) << result.error();
  EXPECT_GE(*result, vantor::app::kConfigThreadStack);
}

TEST(ConfigThread, AFaultWhileBuildingIsReportedForExitCode101) {
  auto result = build_on_config_thread<int>([]() -> int { throw std::invalid_argument("bad version \"1.x\""); });
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "generated context panicked during creation: bad version \"1.x\"");
  EXPECT_EQ(vantor::app::kConfigFaultExitCode, 101);
}
