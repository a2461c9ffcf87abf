#include "shell/main_queue.h"

namespace vantor::shell {

bool MainQueue::post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  if (!open_) return false;
  tasks_.push_back(std::move(task));
  if (source_ == 0) {
    source_ = g_idle_add_full(G_PRIORITY_DEFAULT, run_one, new std::shared_ptr<MainQueue>(shared_from_this()),
                              [](gpointer data) { delete static_cast<std::shared_ptr<MainQueue>*>(data); });
  }
  return true;
}

gboolean MainQueue::run_one(gpointer data) {
  MainQueue& queue = **static_cast<std::shared_ptr<MainQueue>*>(data);
  std::function<void()> task;
  {
    std::lock_guard lock(queue.mutex_);
    if (queue.tasks_.empty()) {
      queue.source_ = 0;
      return G_SOURCE_REMOVE;
    }
    task = std::move(queue.tasks_.front());
    queue.tasks_.pop_front();
  }
  task();
  return G_SOURCE_CONTINUE;
}

void MainQueue::close() {
  std::deque<std::function<void()>> dropped;
  guint source = 0;
  {
    std::lock_guard lock(mutex_);
    open_ = false;
    dropped.swap(tasks_);
    std::swap(source, source_);
  }
  // Outside the lock: a dropped task's destructor may post, and is refused.
  if (source != 0) g_source_remove(source);
  dropped.clear();
}

}  // namespace vantor::shell
