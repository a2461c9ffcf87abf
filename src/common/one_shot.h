#pragma once
// A callback that runs exactly once, whoever holds it: the first call runs it and later calls are
// dropped; when the last copy goes without a call (a task dropped unrun), it runs with the value
// given for that case. Copies share one state, so a copyable task can carry it. Any thread.
#include <atomic>
#include <functional>
#include <memory>
#include <utility>

namespace vantor {

template <class T>
class OneShot {
 public:
  OneShot(std::function<void(T)> call, T if_dropped)
      : state_(std::make_shared<State>(std::move(call), std::move(if_dropped))) {}

  void operator()(T value) const { state_->run(std::move(value)); }

 private:
  struct State {
    State(std::function<void(T)> c, T d) : call(std::move(c)), if_dropped(std::move(d)) {}
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() { run(std::move(if_dropped)); }
    void run(T value) {
      if (!done.exchange(true)) call(std::move(value));
    }
    std::atomic<bool> done{false};
    std::function<void(T)> call;
    T if_dropped;
  };
  std::shared_ptr<State> state_;
};

}  // namespace vantor
