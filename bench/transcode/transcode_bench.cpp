// Our conversion (run_ffmpeg_transcode: supervision passes, progress reader, events) against the
// same ffmpeg command run directly and waited for, on a generated 20 s 1080p clip, alternating
// in one invocation. Prints each round, then the ratios of the fastest wall times and of ffmpeg's
// CPU time (the machine may be shared: the fastest round is the one least disturbed). Goal: 1.05.
//
//   transcode_bench [rounds=3] [ffmpeg=/usr/bin/ffmpeg]
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "media_tools/child_process.h"
#include "media_tools/transcode_job.h"

namespace fs = std::filesystem;
using namespace vantor::media_tools;

namespace {

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

bool run_to_end(const fs::path& ffmpeg, const std::vector<std::string>& args) {
  auto child = ChildProcess::start(ffmpeg, args, {});
  if (!child) {
    std::fprintf(stderr, "cannot start ffmpeg: %s\n", child.error().c_str());
    return false;
  }
  auto status = child->wait();
  return status && status->succeeded();
}

// CPU seconds of all reaped children so far.
double children_cpu_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double fastest(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const fs::path ffmpeg = argc > 2 ? argv[2] : "/usr/bin/ffmpeg";
  const fs::path dir = fs::temp_directory_path() / ("vantor-transcode-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path input = dir / "clip.mkv";

  std::printf("generating a 20 s 1080p30 clip with sound...\n");
  if (!run_to_end(ffmpeg, {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=30:d=20", "-f",
                           "lavfi", "-i", "sine=d=20", "-c:v", "libx264", "-preset", "ultrafast", "-c:a",
                           "libmp3lame", "-shortest", input.string()})) {
    std::fprintf(stderr, "generating the clip failed\n");
    return 1;
  }

  std::atomic<int> events{0};
  vantor::EmitToAll count_events = [&](std::string_view, const boost::json::value&) { ++events; };
  std::vector<double> direct, ours, direct_cpu, ours_cpu;
  for (int round = 0; round < rounds; ++round) {
    const fs::path direct_out = dir / "direct.mp4";
    auto start = Clock::now();
    double cpu = children_cpu_seconds();
    if (!run_to_end(ffmpeg, transcode_args(input.string(), direct_out))) {
      std::fprintf(stderr, "the direct run failed\n");
      return 1;
    }
    direct.push_back(seconds_since(start));
    direct_cpu.push_back(children_cpu_seconds() - cpu);

    const fs::path temp = dir / "ours.tmp.mp4";
    start = Clock::now();
    cpu = children_cpu_seconds();
    auto done =
        run_ffmpeg_transcode(count_events, ffmpeg, input.string(), temp, "bench", dir / "ours.mp4", 20.0);
    if (!done) {
      std::fprintf(stderr, "our conversion failed: %s\n", done.error().c_str());
      return 1;
    }
    ours.push_back(seconds_since(start));
    ours_cpu.push_back(children_cpu_seconds() - cpu);
    std::printf("round %d: direct %.3f s (cpu %.2f s), ours %.3f s (cpu %.2f s)\n", round + 1, direct.back(),
                direct_cpu.back(), ours.back(), ours_cpu.back());
  }

  const double ratio = fastest(ours) / fastest(direct);
  const double cpu_ratio = fastest(ours_cpu) / fastest(direct_cpu);
  std::printf("progress events: %d\n", events.load());
  std::printf("fastest direct %.3f s, ours %.3f s: wall ratio %.4f, cpu ratio %.4f (goal <= 1.05): %s\n",
              fastest(direct), fastest(ours), ratio, cpu_ratio, ratio <= 1.05 ? "met" : "missed");
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return 0;
}
