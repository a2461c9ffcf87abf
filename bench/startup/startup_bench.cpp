// Time from process start to the operator page's load, median of several runs, beside the
// reference (a minimal WebKitGTK page of the same size, same toolkit calls) in the same run.
// Goal: within 1.2 x of the reference.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

double time_to_loaded(const char* program, const char* data_home) {
  int out[2];
  if (pipe(out) != 0) std::exit(1);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 2);
    close(out[0]);
    setenv("VANTOR_TRACE_STARTUP", "1", 1);
    setenv("XDG_DATA_HOME", data_home, 1);
    execl(program, program, nullptr);
    _exit(127);
  }
  close(out[1]);
  std::string seen;
  char buffer[4096];
  double elapsed = -1;
  while (true) {
    ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    seen.append(buffer, static_cast<size_t>(n));
    if (seen.find("[startup] main loaded") != std::string::npos) {
      elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      break;
    }
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(out[0]);
  return elapsed;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 7;
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "startup_bench needs a display (run it under xvfb-run)\n");
    return 2;
  }
  char data_home[] = "/tmp/vantor-bench-XXXXXX";
  if (!mkdtemp(data_home)) return 1;
  time_to_loaded(VANTOR_PROGRAM, data_home);  // warm caches and the data folder
  time_to_loaded(VANTOR_REFERENCE, data_home);
  std::vector<double> ours, reference;
  for (int i = 0; i < runs; ++i) {
    ours.push_back(time_to_loaded(VANTOR_PROGRAM, data_home));
    reference.push_back(time_to_loaded(VANTOR_REFERENCE, data_home));
  }
  double a = median(ours), b = median(reference);
  std::printf("start-up to page loaded, median of %d: vantor %.3f s, reference %.3f s, ratio %.2f (goal <= 1.20)\n", runs,
              a, b, a / b);
  return 0;
}
