#include "shell/page_lookup.h"

#include "common/percent_decode.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vantor::pages;
using vantor::percent_decode;

namespace {

struct Fixture {
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<std::string> streams;
  std::vector<PageEntry> entries;
  PageTable table;

  explicit Fixture(std::vector<std::pair<std::string, std::string>> given) : files(std::move(given)) {
    streams.reserve(files.size());
    for (auto& [path, text] : files) {
      std::string out(BrotliEncoderMaxCompressedSize(text.size()) + 16, '\0');
      size_t size = out.size();
      BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, text.size(), reinterpret_cast<const uint8_t*>(text.data()),
                            &size, reinterpret_cast<uint8_t*>(out.data()));
      out.resize(size);
      streams.push_back(out);
    }
    for (size_t i = 0; i < files.size(); ++i) {
      entries.push_back({files[i].first,
                         {reinterpret_cast<const uint8_t*>(streams[i].data()), streams[i].size()},
                         files[i].second.size(),
                         {}});
    }
    table = PageTable{entries, {}};
  }
};

}  // namespace

TEST(PageLookup, ResolvesByTheFallbackOrder) {
  // Sorted by path, as the generator emits them.
  Fixture f({{"/assets/a b.js", "js"},
             {"/docs/index.html", "docs"},
             {"/index.html", "index"},
             {"/output.html", "output"},
             {"/output.js", "script"}});
  struct Case {
    const char* request;
    const char* served;
  } cases[] = {
      {"", "/index.html"},          {"/", "/index.html"},           {"/index.html", "/index.html"},
      {"/output", "/output.html"},  {"/output/", "/output.html"},   {"/output.js", "/output.js"},
      {"/docs", "/docs/index.html"}, {"/docs/", "/docs/index.html"}, {"/assets/a%20b.js", "/assets/a b.js"},
      {"/missing.png", "/index.html"}, {"/deep/missing/", "/index.html"}, {"/%zz", "/index.html"},
  };
  for (const auto& c : cases) {
    const PageEntry* entry = resolve_page(f.table, c.request);
    ASSERT_NE(entry, nullptr) << c.request;
    EXPECT_EQ(entry->path, c.served) << c.request;
  }
  auto body = decompress_page(*resolve_page(f.table, "/output"));
  ASSERT_TRUE(body);
  EXPECT_EQ(*body, "output");
}

TEST(PageLookup, ContentTypesAndPercentDecoding) {
  EXPECT_EQ(page_content_type("/index.html"), "text/html; charset=utf-8");
  EXPECT_EQ(page_content_type("/assets/index-x.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(page_content_type("/assets/index-x.css"), "text/css; charset=utf-8");
  EXPECT_EQ(page_content_type("/icon.png"), "image/png");
  EXPECT_EQ(page_content_type("/blob"), "application/octet-stream");
  EXPECT_EQ(percent_decode("a%2Fb%e2%80%94c%"), "a/b\xe2\x80\x94" "c%");
  EXPECT_EQ(percent_decode("%4"), "%4");
  EXPECT_EQ(percent_decode("/a+b%2B.js"), "/a+b+.js") << "a path keeps its plus signs";
}

TEST(PageLookup, CorruptStreamIsAnError) {
  Fixture f(std::vector<std::pair<std::string, std::string>>{{"/index.html", "index"}});
  PageEntry broken = f.entries[0];
  broken.served_size += 1;  // the stream decodes to fewer bytes than announced
  EXPECT_FALSE(decompress_page(broken));
}
