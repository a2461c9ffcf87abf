#include "common/work_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace vantor {
namespace {

using namespace std::chrono_literals;

// Work items that hold their place until the test lets them go.
struct Held {
  std::mutex mutex;
  std::condition_variable changed;
  int running = 0, most = 0, released = 0;  // guarded by mutex
  std::vector<int> order;                   // guarded by mutex

  std::function<void()> item(int number) {
    return [this, number] {
      std::unique_lock lock(mutex);
      order.push_back(number);
      most = std::max(most, ++running);
      changed.notify_all();
      changed.wait(lock, [&] { return released > 0; });
      --released;
      --running;
    };
  }
  void release(int count) {
    std::lock_guard lock(mutex);
    released += count;
    changed.notify_all();
  }
  bool wait_for_order(std::size_t size) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 5s, [&] { return order.size() >= size; });
  }
};

TEST(WorkGate, RunsSoManyAtOnceInArrivalOrderWithoutHoldingThreads) {
  boost::asio::thread_pool pool(4);
  WorkGate gate(pool, 2);
  Held held;
  for (int i = 0; i < 5; ++i) gate.submit(held.item(i));
  ASSERT_TRUE(held.wait_for_order(2));
  EXPECT_EQ(gate.waiting(), 3u);

  // The waiting items hold no thread: other work on the pool runs at once.
  std::atomic<bool> other{false};
  boost::asio::post(pool, [&] { other = true; });
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!other && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(other);

  // One turn at a time: each end lets exactly the next waiting item in.
  for (std::size_t started = 3; started <= 5; ++started) {
    held.release(1);
    ASSERT_TRUE(held.wait_for_order(started));
  }
  held.release(2);
  pool.join();
  EXPECT_EQ(held.most, 2);
  EXPECT_EQ(held.order[2], 2);
  EXPECT_EQ(held.order[3], 3);
  EXPECT_EQ(held.order[4], 4);
}

TEST(WorkGate, AFailingItemLetsTheNextIn) {
  boost::asio::thread_pool pool(2);
  WorkGate gate(pool, 1);
  std::atomic<int> ran{0};
  gate.submit([] { throw std::runtime_error("boom"); });
  gate.submit([&] { ++ran; });
  pool.join();
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(gate.waiting(), 0u);
}

}  // namespace
}  // namespace vantor
