#include "shell/main_queue.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

using vantor::shell::MainQueue;

namespace {

// Runs the default main context until nothing is ready.
void run_pending() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

TEST(MainQueue, RunsTasksFromOtherThreadsOnTheLoopInPostingOrder) {
  auto queue = std::make_shared<MainQueue>();
  std::vector<int> ran;  // main thread only
  std::thread poster([&] {
    for (int i = 0; i < 100; ++i) EXPECT_TRUE(queue->post([&ran, i] { ran.push_back(i); }));
  });
  poster.join();
  EXPECT_TRUE(ran.empty()) << "tasks run only on the loop";
  run_pending();
  ASSERT_EQ(ran.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(ran[i], i);

  // A task may post; the queue goes on after it was drained.
  ASSERT_TRUE(queue->post([&] { queue->post([&ran] { ran.push_back(-1); }); }));
  run_pending();
  EXPECT_EQ(ran.back(), -1);
  queue->close();
}

// What a dropped task owns is released at close, so that a thread waiting on it is answered; a
// destructor that posts is refused rather than deadlocking.
TEST(MainQueue, CloseDropsWaitingTasksUnrunAndRefusesLaterOnes) {
  auto queue = std::make_shared<MainQueue>();
  bool ran = false;
  bool refused_in_destructor = false;
  struct PostsWhenDropped {
    std::shared_ptr<MainQueue> queue;
    bool* refused;
    ~PostsWhenDropped() { *refused = !queue->post([] {}); }
  };
  auto owned = std::make_shared<int>(0);
  ASSERT_TRUE(queue->post([&ran, owned] { ran = true; }));
  auto dropper = std::make_shared<PostsWhenDropped>(PostsWhenDropped{queue, &refused_in_destructor});
  ASSERT_TRUE(queue->post([dropper] {}));
  dropper.reset();

  queue->close();
  EXPECT_EQ(owned.use_count(), 1) << "the waiting task was destroyed";
  EXPECT_TRUE(refused_in_destructor);
  EXPECT_FALSE(queue->post([&ran] { ran = true; }));
  run_pending();
  EXPECT_FALSE(ran);
  queue->close();  // idempotent
}

}  // namespace
