#pragma once
// The process's limit of open descriptors. The usual desktop soft limit (1,024) is far below what
// a show with many media requests, ffmpeg runs and project files can hold open at once.
#include "common/result.h"

namespace vantor::app {

// Raises the soft RLIMIT_NOFILE to the hard limit (to the kernel's per-process maximum when the
// hard limit is unlimited). Called once at start, before any thread exists.
Result<void> raise_descriptor_limit();

}  // namespace vantor::app
