#include "common/log_relay.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <regex>
#include <string>
#include <thread>

namespace {

// A pipe standing for the standard error: the relay goes in place of `log`, a copy of its write
// end; the test is the reader, who takes nothing until told to.
class StandingReader : public testing::Test {
 protected:
  void SetUp() override {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    read_end_ = ends[0];
    log_ = ends[1];
  }
  void TearDown() override {
    if (reading_.joinable()) reading_.join();
    for (int fd : {read_end_, log_}) {
      if (fd >= 0) ::close(fd);
    }
  }

  // The reader takes again, to the end of the pipe.
  void take() {
    reading_ = std::thread([this] {
      char buffer[4096];
      ssize_t n;
      while ((n = ::read(read_end_, buffer, sizeof buffer)) > 0)
        taken_.append(buffer, static_cast<std::size_t>(n));
    });
  }
  // Every write end gone: the reader gets to the end of what was written.
  std::string finish() {
    ::close(log_);
    log_ = -1;
    reading_.join();
    return taken_;
  }

  ino_t pipe_of(int fd) {
    struct stat st {};
    EXPECT_EQ(::fstat(fd, &st), 0);
    return st.st_ino;
  }

  int read_end_ = -1, log_ = -1;
  std::thread reading_;
  std::string taken_;
};

// Writers go on while the log's reader stands, past everything that pipes and the relay hold; once
// the reader takes again it gets the start, a line for each gap with the bytes dropped there, and
// what was written since. Every byte written is either delivered or counted as dropped.
TEST_F(StandingReader, WritersNeverWaitAndDropsAreCounted) {
  constexpr std::size_t kCapacity = 256 << 10;
  auto relay = vantor::LogRelay::start(log_, kCapacity);
  ASSERT_TRUE(relay) << relay.error();

  std::string written;
  for (int i = 0; written.size() < (2u << 20); ++i)
    written += "line " + std::to_string(i) + std::string(90, '.') + "\n";
  auto writes = std::async(std::launch::async, [&] {
    for (std::size_t at = 0; at < written.size(); at += 100) {
      const std::string_view part = std::string_view(written).substr(at, 100);
      if (::write(log_, part.data(), part.size()) != static_cast<ssize_t>(part.size())) return false;
    }
    return true;
  });
  const bool went_on = writes.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  take();  // a writer that waits is let go, so that the test ends either way
  EXPECT_TRUE(went_on) << "a write waited for the log's reader";
  EXPECT_TRUE(writes.get());

  ASSERT_EQ(::write(log_, "after\n", 6), 6);
  relay->reset();
  const std::string out = finish();

  ASSERT_TRUE(out.starts_with("line 0.")) << out.substr(0, 80);
  ASSERT_TRUE(out.ends_with("after\n"));
  const std::regex note(R"(\n?\[log\] (\d+) bytes dropped here: the reader of this log stood\n)");
  std::size_t notes = 0, dropped = 0;
  std::string kept;
  auto last = out.cbegin();
  for (std::sregex_iterator it(out.begin(), out.end(), note), end; it != end; ++it) {
    ++notes;
    dropped += std::stoul((*it)[1]);
    kept.append(last, (*it)[0].first);
    last = (*it)[0].second;
  }
  kept.append(last, out.cend() - 6);
  EXPECT_GE(notes, 1u);
  EXPECT_EQ(kept.size() + dropped, written.size());
  EXPECT_LE(kept.size(), kCapacity + (1u << 20));  // held, plus what the two pipes take
}

// A process started under `with_original` inherits the log itself, not the relay's pipe, which
// would have no reader once this process is gone; the relay's own end is back afterwards, and the
// log once the relay ends.
TEST_F(StandingReader, WithOriginalGivesTheLogItself) {
  const ino_t log_pipe = pipe_of(read_end_);
  auto relay = vantor::LogRelay::start(log_);
  ASSERT_TRUE(relay) << relay.error();
  EXPECT_NE(pipe_of(log_), log_pipe);
  ino_t inside = 0;
  (*relay)->with_original([&] { inside = pipe_of(log_); });
  EXPECT_EQ(inside, log_pipe);
  EXPECT_NE(pipe_of(log_), log_pipe);
  relay->reset();
  EXPECT_EQ(pipe_of(log_), log_pipe);
}

}  // namespace
