#pragma once
// The keep-awake switch of this desktop: the session's idle and suspend inhibitor, else the
// org.freedesktop.ScreenSaver service, else the X server's screen saver and DPMS switches (a
// session inhibitor answers 0 without a session manager, as under Xvfb). When none works one
// "[keep_awake]" line goes to the standard error stream. Main thread only.
#include <memory>

#include "app/keep_awake.h"

namespace vantor::app {

// `gtk_application`: the program's GtkApplication*, or null to skip the session inhibitor.
std::unique_ptr<KeepAwake> make_gtk_keep_awake(void* gtk_application);

}  // namespace vantor::app
