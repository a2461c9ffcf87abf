#include "shell/drop_tracker.h"

#include <gtest/gtest.h>

using vantor::shell::DropTracker;

namespace {

const int drag_a = 0, drag_b = 0;
const DropTracker::Paths clip = {"/media/clip.mp4"};

TEST(DropTracker, ADragThatPassesOverAndLeavesDeliversNothing) {
  DropTracker drops;
  // The web view asks for the data on the first motion; the drag then leaves and a new one comes.
  EXPECT_FALSE(drops.on_data(&drag_a, clip));
  EXPECT_FALSE(drops.on_data(&drag_b, {"/media/other.wav"}));
  EXPECT_FALSE(drops.waiting_for_data());
}

TEST(DropTracker, ADropDeliversItsOwnDragsPathsOnce) {
  DropTracker drops;
  EXPECT_FALSE(drops.on_data(&drag_a, clip));
  EXPECT_EQ(drops.on_drop(&drag_a), clip);
  // Data asked for again for the same drag is no second drop.
  EXPECT_FALSE(drops.on_data(&drag_a, clip));
  EXPECT_FALSE(drops.waiting_for_data());

  // A drop whose data was not in yet: delivered when it arrives, once.
  EXPECT_FALSE(drops.on_drop(&drag_b));
  EXPECT_TRUE(drops.waiting_for_data());
  EXPECT_EQ(drops.on_data(&drag_b, clip), clip);
  EXPECT_FALSE(drops.on_data(&drag_b, clip));
}

TEST(DropTracker, ADropNeverDeliversTheDataOfAnotherDrag) {
  DropTracker drops;
  EXPECT_FALSE(drops.on_data(&drag_a, {"/media/left-again.mp4"}));
  EXPECT_FALSE(drops.on_drop(&drag_b));
  EXPECT_EQ(drops.on_data(&drag_b, clip), clip);
  // A drop of links that are no files brings nothing.
  EXPECT_FALSE(drops.on_data(&drag_a, {}));
  EXPECT_FALSE(drops.on_drop(&drag_a));
}

}  // namespace
