// A 300 ms fade's time from its call to native-fade-complete, idle and then while 16 probes and
// 16 conversions wait on inputs that never deliver and 4 media requests wait on a file whose disk
// stalls (its scope check sleeps, as a path lookup on a hung disk does), in one invocation, through
// the program's own lanes and dispatcher. Prints the median and worst of each and the ratio of the
// medians. Goal: loaded within 1.1 x of idle.
//
//   fade_under_load_bench [fades=9]
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "on_air_load.h"

using namespace vantor::app::testing;

namespace {

double ms(OnAirLoad::Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Figures {
  double median, worst;
};

std::optional<Figures> fades(OnAirLoad& load, int count) {
  std::vector<double> times;
  for (int i = 0; i < count; ++i) {
    const auto took = load.fade(300, 10s);
    if (!took) return std::nullopt;
    times.push_back(ms(*took));
    std::this_thread::sleep_for(50ms);
  }
  std::sort(times.begin(), times.end());
  return Figures{times[times.size() / 2], times.back()};
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  if (!fs::exists(kSystemFfmpeg)) {
    std::fprintf(stderr, "needs %s\n", kSystemFfmpeg.c_str());
    return 2;
  }
  const fs::path work = fs::temp_directory_path() / ("vantor-fade-bench-" + std::to_string(::getpid()));
  fs::remove_all(work);
  fs::create_directories(work);
  int status = 0;
  {
    OnAirLoad load(work);
    if (!load.create_overlay()) {
      std::fprintf(stderr, "the overlay was not created\n");
      return 1;
    }

    const auto idle = fades(load, count);
    load.stall_ffmpeg(16, 16);
    load.stall_media_requests(4);
    std::this_thread::sleep_for(500ms);  // every run and request waits in its open
    const int answered_before = load.answered();
    const auto loaded = fades(load, count);
    const bool still_stalled = load.answered() - answered_before == count && load.media_requests_ended() == 0;

    if (!idle || !loaded) {
      std::fprintf(stderr, "a fade did not complete within 10 s\n");
      status = 1;
    } else {
      std::printf("fade of 300 ms to native-fade-complete, median of %d (worst):\n", count);
      std::printf("  idle    %7.1f ms (%7.1f)\n", idle->median, idle->worst);
      std::printf("  loaded  %7.1f ms (%7.1f)  16 probes, 16 conversions, 4 media requests stalled%s\n",
                  loaded->median, loaded->worst, still_stalled ? "" : " (some ended early)");
      std::printf("  ratio   %7.3f  (goal: at most 1.1)\n", loaded->median / idle->median);
    }
    load.release();
  }
  fs::remove_all(work);
  return status;
}
