#include "app/recovery_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "common/data_folder.h"

using namespace vantor;
using namespace vantor::app;
namespace fs = std::filesystem;
namespace json = boost::json;

namespace {

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The real file steps with a fault at step `fail_at` (1-based, counting every step): a failing
// write leaves half of the text behind, as a crash in the middle of it would.
class FailingOps final : public FileOps {
 public:
  explicit FailingOps(int fail_at) : fail_at_(fail_at) {}
  int steps = 0;

  Result<void> write_synced(const fs::path& path, std::string_view text) override {
    if (++steps == fail_at_) {
      (void)posix_file_ops().write_synced(path, text.substr(0, text.size() / 2));
      return fail("Input/output error");
    }
    return posix_file_ops().write_synced(path, text);
  }
  std::error_code rename(const fs::path& from, const fs::path& to) override {
    if (++steps == fail_at_) return std::make_error_code(std::errc::io_error);
    return posix_file_ops().rename(from, to);
  }
  Result<void> sync_folder(const fs::path& folder) override {
    if (++steps == fail_at_) return fail("Input/output error");
    return posix_file_ops().sync_folder(folder);
  }

 private:
  int fail_at_;
};

class RecoveryFile : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("vantor-recovery-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  // The data folder under XDG_DATA_HOME = root_/data, as the program resolves it.
  DataDirLookup lookup() {
    DataRoots roots{(root_ / "data").string(), std::nullopt};
    return [roots] { return data_dir(roots); };
  }
  fs::path folder() const { return root_ / "data" / kAppIdentifier; }

  fs::path root_;
};

}  // namespace

TEST_F(RecoveryFile, FirstRunSaveRestoreAndClear) {
  EXPECT_EQ(restore_app_state(lookup()).value(), json::value(nullptr));
  EXPECT_TRUE(fs::is_directory(folder())) << "the first restore creates the data folder";
  EXPECT_EQ(clear_app_state(lookup()).value(), json::value(nullptr));

  const std::string text = "{\n  \"version\": 1,\n  \"name\": \"Caf\xC3\xA9\"\n}";
  ASSERT_TRUE(save_app_state(lookup(), text));
  EXPECT_EQ(slurp(folder() / kRecoveryFileName), text);
  EXPECT_FALSE(fs::exists(folder() / kRecoveryTempName)) << "the sibling is moved into place";
  EXPECT_EQ(restore_app_state(lookup()).value(), json::value(text));

  ASSERT_TRUE(save_app_state(lookup(), ""));
  EXPECT_EQ(fs::file_size(folder() / kRecoveryFileName), 0u);
  EXPECT_EQ(restore_app_state(lookup()).value(), json::value("")) << "an empty text is kept, not lost";

  EXPECT_EQ(clear_app_state(lookup()).value(), json::value(nullptr));
  EXPECT_FALSE(fs::exists(folder() / kRecoveryFileName));
  EXPECT_EQ(restore_app_state(lookup()).value(), json::value(nullptr));
}

TEST_F(RecoveryFile, AFolderInTheFilesPlace) {
  fs::create_directories(folder() / kRecoveryFileName / "inside");
  EXPECT_EQ(save_app_state(lookup(), "new").error().rfind("replace: ", 0), 0u);
  EXPECT_FALSE(fs::exists(folder() / kRecoveryTempName)) << "a failed save leaves no temporary file";
  EXPECT_EQ(restore_app_state(lookup()).error().rfind("read: ", 0), 0u);
  EXPECT_EQ(clear_app_state(lookup()).error().rfind("remove: ", 0), 0u);
  EXPECT_TRUE(fs::is_directory(folder() / kRecoveryFileName / "inside")) << "never deleted";
}

TEST_F(RecoveryFile, ClearRemovesATemporaryFileLeftBehind) {
  fs::create_directories(folder());
  std::ofstream(folder() / kRecoveryTempName) << "from a crash";
  EXPECT_EQ(clear_app_state(lookup()).value(), json::value(nullptr));
  EXPECT_FALSE(fs::exists(folder() / kRecoveryTempName));
}

TEST_F(RecoveryFile, TextThatIsNotUtf8CannotBeRestoredButIsCleared) {
  fs::create_directories(folder());
  std::ofstream(folder() / kRecoveryFileName, std::ios::binary) << "{\"a\":\"\xFF\xFE\"}";
  EXPECT_EQ(restore_app_state(lookup()).error(), "read: stream did not contain valid UTF-8");
  EXPECT_EQ(clear_app_state(lookup()).value(), json::value(nullptr));
  EXPECT_FALSE(fs::exists(folder() / kRecoveryFileName));
}

TEST_F(RecoveryFile, AStateKeptAsideTakesAFreeNameAndReplacesNothing) {
  EXPECT_EQ(keep_aside_app_state(lookup()).value(), json::value(nullptr)) << "nothing stored";
  fs::create_directories(folder());
  std::ofstream(folder() / "recovery.vantor.unreadable.json") << "older";
  std::ofstream(folder() / kRecoveryFileName, std::ios::binary) << "{\xFF";
  const auto kept = keep_aside_app_state(lookup());
  ASSERT_TRUE(kept.has_value()) << kept.error();
  EXPECT_EQ(kept->as_string(), (folder() / "recovery.vantor.unreadable-2.json").string());
  EXPECT_EQ(slurp(folder() / "recovery.vantor.unreadable-2.json"), "{\xFF");
  EXPECT_EQ(slurp(folder() / "recovery.vantor.unreadable.json"), "older");
  EXPECT_FALSE(fs::exists(folder() / kRecoveryFileName));
}

TEST_F(RecoveryFile, DataFolderErrorsComeFirstAndTouchNothing) {
  DataDirLookup no_root = [] { return data_dir(DataRoots{std::nullopt, std::nullopt}); };
  EXPECT_EQ(save_app_state(no_root, "x").error(), "HOME not set");
  EXPECT_EQ(restore_app_state(no_root).error(), "HOME not set");
  EXPECT_EQ(clear_app_state(no_root).error(), "HOME not set");
  DataDirLookup relative = [] { return data_dir(DataRoots{"relative", "also-relative"}); };
  EXPECT_EQ(save_app_state(relative, "x").error(), "HOME not set");

  fs::create_directories(root_ / "data");
  std::ofstream(folder()) << "a file where the folder should be";
  EXPECT_EQ(save_app_state(lookup(), "x").error().rfind("Failed to create data dir: ", 0), 0u);
  EXPECT_EQ(restore_app_state(lookup()).error().rfind("Failed to create data dir: ", 0), 0u);
}

TEST_F(RecoveryFile, FailuresNameTheirStep) {
  fs::create_directories(folder() / kRecoveryTempName);
  EXPECT_EQ(save_app_state(lookup(), "x").error(), "write: Is a directory");
  fs::remove(folder() / kRecoveryTempName);

  struct Case {
    int fail_at;
    const char* error;
  } cases[] = {
      {1, "write: Input/output error"}, {2, "rename: Input/output error"}, {3, "rename: Input/output error"}};
  for (const auto& c : cases) {
    FailingOps ops(c.fail_at);
    EXPECT_EQ(save_app_state(lookup(), "x", ops).error(), c.error) << "fault at step " << c.fail_at;
  }
}

// Whatever step fails, and whatever it leaves behind, the old state or the new one is restored.
TEST_F(RecoveryFile, AFaultBetweenTheStepsNeverLosesTheState) {
  const std::string old_text(10000, 'o'), new_text(20000, 'n');
  bool completed = false;
  for (int fail_at = 1; !completed; ++fail_at) {
    ASSERT_LT(fail_at, 10) << "the save never completed";
    fs::remove_all(folder());
    ASSERT_TRUE(save_app_state(lookup(), old_text));
    FailingOps ops(fail_at);
    auto saved = save_app_state(lookup(), new_text, ops);
    completed = saved.has_value();
    auto restored = restore_app_state(lookup());
    ASSERT_TRUE(restored) << restored.error();
    ASSERT_TRUE(restored->is_string()) << "state lost after a fault at step " << fail_at;
    const std::string got(restored->as_string());
    EXPECT_TRUE(got == old_text || got == new_text) << "torn state after a fault at step " << fail_at;
    if (completed) {
      EXPECT_EQ(got, new_text);
    }
    if (!saved) {
      EXPECT_TRUE(saved.error().starts_with("write: ") || saved.error().starts_with("rename: "))
          << saved.error();
    }
  }
}
