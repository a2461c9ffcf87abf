#pragma once
// The keep-awake switch of this desktop: the session manager's idle and suspend inhibitor, else
// the org.freedesktop.ScreenSaver service, else the X server's screen saver and DPMS switches
// (there is neither service under Xvfb). When none works one "[keep_awake]" line goes to the
// standard error stream. The switch runs on a lane of its own (KeepAwakeLane), with its own
// connection to the X server: each service is asked with a time limit, and however long one
// takes the main thread goes on.
#include <memory>

#include "app/keep_awake.h"

namespace vantor::app {

// `gtk_application`: the program's GtkApplication*, whose id names the program to the session
// manager, or null to skip the session manager. Main thread (it reads GDK's display).
std::unique_ptr<KeepAwake> make_gtk_keep_awake(void* gtk_application);

}  // namespace vantor::app
