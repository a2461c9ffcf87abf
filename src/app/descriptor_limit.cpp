#include "app/descriptor_limit.h"

#include <sys/resource.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

namespace vantor::app {

namespace {

// An unlimited soft limit is refused for descriptors: the kernel's own maximum stands in for it.
rlim_t kernel_maximum() {
  std::ifstream in("/proc/sys/fs/nr_open");
  rlim_t most = 0;
  if (in >> most && most > 0) return most;
  return 1 << 20;
}

}  // namespace

Result<void> raise_descriptor_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return fail(std::string("getrlimit: ") + std::strerror(errno));
  const rlim_t wanted = limit.rlim_max == RLIM_INFINITY ? kernel_maximum() : limit.rlim_max;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur >= wanted) return {};
  limit.rlim_cur = wanted;
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return fail(std::string("setrlimit: ") + std::strerror(errno));
  return {};
}

}  // namespace vantor::app
