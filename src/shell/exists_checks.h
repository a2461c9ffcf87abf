#pragma once
// Existence checks of many paths in one call, for a page that watches a list of files. The paths
// are split by disk, and each disk's share runs as one task on the file lane; a disk holds at most
// one such task at a time, so a disk that stalls holds one thread of the lane and no more, however
// often the page asks. The answer waits for the disks up to a bound: a path whose disk has not
// answered by then, or was still busy with an earlier check, answers null (not known), and the
// others answer as usual.
#include "common/command_args.h"
#include "common/result.h"
#include "shell/shell.h"

#include <boost/json/value.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::shell {

// Runs `task` once, on the main thread, after `delay`.
using After = std::function<void(std::chrono::milliseconds delay, std::function<void()> task)>;

struct ExistsLanes {
  FileWork file_work;  // required
  DiskOf disk_of;      // empty: every path on one disk
  After after;         // empty: the answer waits for every disk
  std::chrono::milliseconds bound{1000};
};

class ExistsChecks {
 public:
  explicit ExistsChecks(ExistsLanes lanes);

  // Reads the list `paths` from `args`; a refused argument is the error, and `reply` is left as it
  // was. Otherwise takes `reply` and answers it once, from any thread, with a list in the order of
  // the paths: true when the path is there, false when it is not, is outside `scope` or its check
  // failed, null when not known.
  Result<void> check(const CommandArgs& args, ScopeCheck scope, Reply& reply);

 private:
  struct Busy;
  ExistsLanes lanes_;
  std::shared_ptr<Busy> busy_;  // shared with the tasks, which may outlive this object
};

}  // namespace vantor::shell
