// A stand-in for the program during one conversion: converts a file with transcode_media, on a
// thread of its own as the program's pools do, and exits 0 once the copy stands in the cache.
// Arguments: the resource folder (with resources/ffmpeg), the data folder, the input path.
#include <cstdio>
#include <filesystem>
#include <thread>

#include "media_tools/media_tools.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s resource-folder data-folder input\n", argv[0]);
    return 2;
  }
  namespace fs = std::filesystem;
  using namespace vantor::media_tools;
  const Context context{
      argv[1], {}, [data = fs::path(argv[2])]() -> vantor::Result<fs::path> { return data; }, {}};
  int code = 1;
  std::thread worker([&] {
    auto answer = transcode_media(context, argv[3], "cue");
    if (!answer) std::fprintf(stderr, "%s\n", answer.error().c_str());
    code = answer ? 0 : 1;
  });
  worker.join();
  return code;
}
