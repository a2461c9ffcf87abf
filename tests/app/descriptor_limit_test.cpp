#include "app/descriptor_limit.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

rlimit current() {
  rlimit limit{};
  EXPECT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  return limit;
}

TEST(DescriptorLimit, SoftLimitRisesToTheHardLimit) {
  rlimit low = current();
  if (low.rlim_max != RLIM_INFINITY && low.rlim_max <= 256)
    GTEST_SKIP() << "the hard limit is too low to lower";
  low.rlim_cur = 256;  // below the usual desktop soft limit
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);

  ASSERT_TRUE(vantor::app::raise_descriptor_limit());
  const rlimit raised = current();
  EXPECT_EQ(raised.rlim_max, low.rlim_max) << "the hard limit is left as it is";
  if (low.rlim_max != RLIM_INFINITY)
    EXPECT_EQ(raised.rlim_cur, low.rlim_max);
  else
    EXPECT_GT(raised.rlim_cur, 256u);

  ASSERT_TRUE(vantor::app::raise_descriptor_limit()) << "raising again changes nothing";
  EXPECT_EQ(current().rlim_cur, raised.rlim_cur);
}

}  // namespace
