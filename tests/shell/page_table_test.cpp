#include "shell/page_lookup.h"
#include "shell/page_table.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;
using namespace vantor::pages;

namespace {

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string hash_source(std::string text) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  char b64[64];
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(b64) + "'";
}

}  // namespace

TEST(PageTable, EveryBuiltFileRoundTripsByteForByte) {
  const PageTable& table = embedded_pages();
  size_t files = 0;
  for (const auto& item : fs::recursive_directory_iterator(VANTOR_PAGES_DIST)) {
    if (!item.is_regular_file()) continue;
    ++files;
    std::string path = "/" + fs::relative(item.path(), VANTOR_PAGES_DIST).generic_string();
    const PageEntry* entry = resolve_page(table, path);
    ASSERT_EQ(entry->path, path);
    auto body = decompress_page(*entry);
    ASSERT_TRUE(body) << path;
    EXPECT_EQ(*body, read(item.path())) << path;
  }
  EXPECT_EQ(files, table.entries.size());
  for (const char* required : {"/index.html", "/output.html", "/output.js", "/output.css", "/boot.css"}) {
    EXPECT_EQ(resolve_page(table, required)->path, required);
  }
}

TEST(PageTable, ScriptHashesNameTheTwoPageScripts) {
  ASSERT_GE(sodium_init(), 0);
  const PageTable& table = embedded_pages();
  ASSERT_EQ(table.script_hashes.size(), 2u);
  std::string index = *decompress_page(*resolve_page(table, "/index.html"));
  std::smatch m;
  ASSERT_TRUE(std::regex_search(index, m, std::regex(R"re(<script[^>]*type="module"[^>]*src="([^"]+)")re")));
  EXPECT_EQ(table.script_hashes[0], hash_source(*decompress_page(*resolve_page(table, m[1].str()))));
  std::string output = *decompress_page(*resolve_page(table, "/output.js"));
  output = std::regex_replace(output, std::regex("\r\n"), "\n");
  EXPECT_EQ(table.script_hashes[1], hash_source(output));
  EXPECT_EQ(table.script_hashes[0].size(), 53u);
}
