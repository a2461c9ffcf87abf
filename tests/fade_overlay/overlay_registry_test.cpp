#include "fade_overlay/overlay_registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vantor::fade_overlay {
namespace {

using ::testing::UnorderedElementsAre;

TEST(OverlayRegistry, RegisterReplacesTheEntryAndForgetsTheOldWindow) {
  OverlayRegistry registry;
  registry.register_overlay("output-1", 7);
  const auto fade = registry.begin_overlay_fade("output-1");
  ASSERT_TRUE(fade);
  registry.set_overlay_opacity("output-1", fade->generation, 0.25);

  registry.register_overlay("output-1", 8);
  EXPECT_EQ(registry.overlay_opacity("output-1"), 1.0);
  EXPECT_FALSE(registry.is_current_fade("output-1", fade->generation));
  EXPECT_THAT(registry.overlay_labels(), UnorderedElementsAre("output-1"));
  EXPECT_EQ(registry.unregister_overlay("output-1"), 8);
  EXPECT_EQ(registry.unregister_overlay("output-1"), std::nullopt);
}

TEST(OverlayRegistry, LabelsMatchByteForByte) {
  OverlayRegistry registry;
  registry.register_overlay("output-1", 1);
  registry.register_overlay("Output-1", 2);
  registry.register_overlay("all", 3);
  EXPECT_THAT(registry.overlay_labels(), UnorderedElementsAre("output-1", "Output-1", "all"));
  EXPECT_EQ(registry.unregister_overlay("ALL"), std::nullopt);
  EXPECT_EQ(registry.unregister_overlay("Output-1"), 2);
  EXPECT_EQ(registry.overlay_opacity("output-1"), 1.0);
}

TEST(OverlayRegistry, TakeAllEmptiesTheRegistry) {
  OverlayRegistry registry;
  EXPECT_TRUE(registry.take_all_overlays().empty());
  registry.register_overlay("output-0", 1);
  registry.register_overlay("output-1", 2);
  EXPECT_THAT(registry.take_all_overlays(), UnorderedElementsAre(1, 2));
  EXPECT_TRUE(registry.overlay_labels().empty());
  EXPECT_FALSE(registry.begin_overlay_fade("output-0"));
}

TEST(OverlayRegistry, OnlyTheNewestFadeIsCurrentAndMayStore) {
  OverlayRegistry registry;
  registry.register_overlay("output-1", 1);
  const auto first = registry.begin_overlay_fade("output-1");
  const auto second = registry.begin_overlay_fade("output-1");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(second->window, 1u);
  EXPECT_FALSE(registry.is_current_fade("output-1", first->generation));
  EXPECT_TRUE(registry.is_current_fade("output-1", second->generation));

  registry.set_overlay_opacity("output-1", second->generation, 1.5);
  registry.set_overlay_opacity("output-1", first->generation, 0.3);
  EXPECT_EQ(registry.overlay_opacity("output-1"), 1.5) << "stored unclamped; the overtaken fade stores nothing";
}

TEST(OverlayRegistry, GenerationsAreNeverReusedAcrossRegistrations) {
  OverlayRegistry registry;
  registry.register_overlay("output-1", 1);
  const auto old_fade = registry.begin_overlay_fade("output-1");
  registry.register_overlay("output-1", 2);
  for (int i = 0; i < 3; ++i) {
    const auto fade = registry.begin_overlay_fade("output-1");
    ASSERT_TRUE(fade);
    EXPECT_NE(fade->generation, old_fade->generation);
    EXPECT_FALSE(registry.is_current_fade("output-1", old_fade->generation));
  }
}

TEST(OverlayRegistry, UnknownLabelGivesNothingAndChangesNothing) {
  OverlayRegistry registry;
  EXPECT_FALSE(registry.is_current_fade("output-9", 0));
  EXPECT_FALSE(registry.begin_overlay_fade("output-9"));
  EXPECT_EQ(registry.overlay_opacity("output-9"), std::nullopt);
  registry.set_overlay_opacity("output-9", 0, 0.5);
  EXPECT_TRUE(registry.overlay_labels().empty());
}

}  // namespace
}  // namespace vantor::fade_overlay
