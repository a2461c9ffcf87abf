#pragma once

namespace vantor::app {

// The program: sets the browser-argument variable, builds the configuration on its own thread,
// assembles the shell with its modules, setup hook and command handler, and runs the loop until
// the program ends. Answers the process's exit code (101 when the configuration cannot be built).
int run(int argc, char** argv);

}  // namespace vantor::app
