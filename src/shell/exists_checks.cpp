#include "shell/exists_checks.h"

#include "shell/fs_module.h"

#include <boost/json/array.hpp>

#include <map>
#include <mutex>
#include <set>
#include <utility>

namespace vantor::shell {

// The disks with a task on the lane.
struct ExistsChecks::Busy {
  std::mutex mutex;
  std::set<std::uint64_t> disks;  // guarded by mutex
};

namespace {

// One call's answers, filled by its disks' tasks; replied once, by the last task or at the bound.
struct Batch {
  explicit Batch(std::size_t count, Reply reply) : answers(count), reply(std::move(reply)) {}

  void finish(const std::vector<std::size_t>& at, const std::vector<bool>& found) {
    std::unique_lock lock(mutex);
    if (replied) return;
    for (std::size_t i = 0; i < at.size(); ++i) answers[at[i]] = static_cast<bool>(found[i]);
    if (--pending == 0) answer(lock);
  }
  void give_up() {
    std::unique_lock lock(mutex);
    if (!replied) answer(lock);
  }

  std::mutex mutex;
  boost::json::array answers;  // guarded by mutex; null until its disk answers
  std::size_t pending = 0;     // guarded by mutex: disks still on the lane
  bool replied = false;        // guarded by mutex
  Reply reply;

 private:
  void answer(std::unique_lock<std::mutex>& lock) {
    replied = true;
    boost::json::value out = std::move(answers);
    lock.unlock();
    reply(std::move(out));
  }
};

bool found(const std::string& path, const ScopeCheck& scope) {
  if (!fs_admit(path, scope)) return false;
  auto there = fs_exists(path);
  return there && *there;
}

}  // namespace

ExistsChecks::ExistsChecks(ExistsLanes lanes) : lanes_(std::move(lanes)), busy_(std::make_shared<Busy>()) {}

Result<void> ExistsChecks::check(const CommandArgs& args, ScopeCheck scope, Reply& reply) {
  auto read = args.texts("paths");
  if (!read) return fail(std::move(read).error());
  std::vector<std::string> paths = std::move(*read);
  // The paths' places in the answer, per disk.
  std::map<std::uint64_t, std::vector<std::size_t>> disks;
  for (std::size_t i = 0; i < paths.size(); ++i) disks[lanes_.disk_of ? lanes_.disk_of(paths[i]) : 0].push_back(i);
  auto batch = std::make_shared<Batch>(paths.size(), std::move(reply));
  std::vector<std::pair<std::uint64_t, std::vector<std::size_t>>> free;
  {
    std::lock_guard lock(busy_->mutex);
    for (auto& [disk, at] : disks)
      if (busy_->disks.insert(disk).second) free.emplace_back(disk, std::move(at));
  }
  batch->pending = free.size() + 1;  // and this call, until every task is on the lane
  auto shared_paths = std::make_shared<const std::vector<std::string>>(std::move(paths));
  for (auto& [disk, at] : free) {
    lanes_.file_work([batch, busy = busy_, paths = shared_paths, scope, disk, at = std::move(at)] {
      std::vector<bool> answers;
      answers.reserve(at.size());
      for (std::size_t i : at) {
        try {
          answers.push_back(found((*paths)[i], scope));
        } catch (...) {
          answers.push_back(false);
        }
      }
      {
        std::lock_guard lock(busy->mutex);
        busy->disks.erase(disk);
      }
      batch->finish(at, answers);
    });
  }
  if (lanes_.after && !free.empty()) lanes_.after(lanes_.bound, [batch] { batch->give_up(); });
  batch->finish({}, {});
  return {};
}

}  // namespace vantor::shell
