#include "common/runtime.h"

namespace vantor {

namespace {
unsigned at_least_one(unsigned n) { return n == 0 ? 1 : n; }
}  // namespace

Runtime::Runtime(LaneSizes sizes)
    : files_(at_least_one(sizes.files)),
      files_in_order_(files_.get_executor()),
      ffmpeg_(at_least_one(sizes.ffmpeg) + at_least_one(sizes.conversions)),
      media_files_(at_least_one(sizes.media_files)),
      ffmpeg_probes_(ffmpeg_, at_least_one(sizes.ffmpeg)),
      ffmpeg_conversions_(ffmpeg_, at_least_one(sizes.conversions)) {
  const auto run_lane = [this](boost::asio::io_context& io, unsigned threads) {
    guards_.push_back(boost::asio::make_work_guard(io));
    for (unsigned i = 0; i < at_least_one(threads); ++i) threads_.emplace_back([&io] { io.run(); });
  };
  run_lane(on_air_, sizes.on_air);
  run_lane(commands_, sizes.commands);
  run_lane(media_io_, sizes.media_io);
}

Runtime::~Runtime() { shutdown(); }

void Runtime::shutdown() {
  guards_.clear();
  on_air_.stop();
  commands_.stop();
  media_io_.stop();
  for (auto& thread : threads_)
    if (thread.joinable()) thread.join();
  for (auto* pool : {&files_, &ffmpeg_, &media_files_}) {
    pool->stop();
    pool->join();
  }
}

}  // namespace vantor
