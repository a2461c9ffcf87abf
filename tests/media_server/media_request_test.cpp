#include "media_server/media_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantor::media_server {
namespace {

constexpr std::uint16_t kPort = 4321;
const std::string kSecret(64, 'a');
const std::string kKey = "&key=" + kSecret;

http::request_header<> make_request(http::verb method, std::string target,
                                    std::vector<std::pair<http::field, std::string>> fields = {},
                                    std::string host = "127.0.0.1:4321") {
  http::request_header<> request;
  request.method(method);
  request.target(target);
  request.version(11);
  if (!host.empty()) request.set(http::field::host, host);
  for (const auto& [name, value] : fields) request.insert(name, value);
  return request;
}

std::vector<std::string> field_names(const http::fields& fields) {
  std::vector<std::string> names;
  for (const auto& field : fields) names.emplace_back(field.name_string());
  return names;
}

struct RouteCase {
  const char* name;
  http::request_header<> request;
  http::status status;
  std::string body;
};

TEST(RouteRequest, DecidesEveryRefusalBeforeAnyFileIsTouched) {
  http::request_header<> two_hosts = make_request(http::verb::get, "/media?path=/a");
  two_hosts.insert(http::field::host, "127.0.0.1:4321");
  const RouteCase cases[] = {
      {"foreign host", make_request(http::verb::get, "/media?path=/a", {}, "evil.example:4321"),
       http::status::forbidden, "Invalid host"},
      {"named loopback", make_request(http::verb::get, "/media?path=/a", {}, "localhost:4321"),
       http::status::forbidden, "Invalid host"},
      {"other port", make_request(http::verb::get, "/media?path=/a", {}, "127.0.0.1:4322"),
       http::status::forbidden, "Invalid host"},
      {"no host", make_request(http::verb::get, "/media?path=/a", {}, ""), http::status::forbidden,
       "Invalid host"},
      {"two hosts", two_hosts, http::status::forbidden, "Invalid host"},
      {"preflight on media", make_request(http::verb::options, "/media"), http::status::ok, ""},
      {"preflight elsewhere", make_request(http::verb::options, "/elsewhere?x"), http::status::ok, ""},
      {"other path", make_request(http::verb::get, "/other?path=/a"), http::status::not_found, ""},
      {"trailing slash", make_request(http::verb::get, "/media/?path=/a"), http::status::not_found, ""},
      {"letter case", make_request(http::verb::get, "/MEDIA?path=/a"), http::status::not_found, ""},
      {"post elsewhere", make_request(http::verb::post, "/other"), http::status::not_found, ""},
      {"post", make_request(http::verb::post, "/media?path=/a"), http::status::method_not_allowed, ""},
      {"put", make_request(http::verb::put, "/media"), http::status::method_not_allowed, ""},
      {"no query", make_request(http::verb::get, "/media"), http::status::bad_request,
       "Failed to deserialize query string: missing field `path`"},
      {"repeated path", make_request(http::verb::head, "/media?path=/a&path=/b"), http::status::bad_request,
       "Failed to deserialize query string: duplicate field `path`"},
      {"repeated key", make_request(http::verb::get, "/media?path=/a" + kKey + kKey), http::status::bad_request,
       "Failed to deserialize query string: duplicate field `key`"},
      {"no key", make_request(http::verb::get, "/media?path=/a"), http::status::forbidden, "Invalid key"},
      {"empty key", make_request(http::verb::get, "/media?path=/a&key="), http::status::forbidden, "Invalid key"},
      {"other key", make_request(http::verb::get, "/media?path=/a&key=" + std::string(63, 'a') + "b"),
       http::status::forbidden, "Invalid key"},
      {"key cut short", make_request(http::verb::get, "/media?path=/a&key=" + kSecret.substr(1)),
       http::status::forbidden, "Invalid key"},
      {"key run on", make_request(http::verb::get, "/media?path=/a" + kKey + "a"), http::status::forbidden,
       "Invalid key"},
      {"key in capitals", make_request(http::verb::get, "/media?path=/a&key=" + std::string(64, 'A')),
       http::status::forbidden, "Invalid key"},
      {"key before a bad path", make_request(http::verb::get, "/media?path=a.mp4"), http::status::forbidden,
       "Invalid key"},
      {"empty path", make_request(http::verb::get, "/media?path=" + kKey), http::status::forbidden, "Invalid path"},
      {"relative path", make_request(http::verb::get, "/media?path=a.mp4" + kKey), http::status::forbidden,
       "Invalid path"},
      {"parent component", make_request(http::verb::get, "/media?path=%2Fa%2F..%2Fb.mp4" + kKey),
       http::status::forbidden, "Invalid path"},
      {"nul byte", make_request(http::verb::get, "/media?path=%2Fa.mp4%00.txt" + kKey), http::status::forbidden,
       "Invalid path"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto routed = route_request(c.request, kPort, kSecret);
    ASSERT_TRUE(std::holds_alternative<Answer>(routed));
    const auto& answer = std::get<Answer>(routed);
    EXPECT_EQ(answer.result(), c.status);
    EXPECT_EQ(answer.body(), c.body);
    EXPECT_EQ(answer[http::field::content_length], std::to_string(c.body.size()));
    EXPECT_EQ(answer[http::field::content_type], c.body.empty() ? "" : "text/plain; charset=utf-8");
  }
}

TEST(RouteRequest, NamesTheAllowedMethodsAndThePreflightRules) {
  auto refused = std::get<Answer>(route_request(make_request(http::verb::delete_, "/media?path=/a"), kPort, kSecret));
  EXPECT_EQ(refused[http::field::allow], "GET,HEAD");
  auto preflight = std::get<Answer>(route_request(
      make_request(http::verb::options, "/media", {{http::field::access_control_request_headers, "range"}}),
      kPort, kSecret));
  EXPECT_EQ(preflight[http::field::access_control_allow_methods], "GET");
  EXPECT_EQ(preflight[http::field::access_control_allow_headers], "*");
  EXPECT_EQ(preflight.count(http::field::access_control_max_age), 0u);
}

TEST(RouteRequest, HandsAnAcceptablePathWithTheKeyOverForGetAndHead) {
  for (auto method : {http::verb::get, http::verb::head}) {
    auto routed = route_request(make_request(method, "/media?key=" + kSecret + "&path=%2Fmedia%2Fmy%20clip.mp4&t=1"),
                                kPort, kSecret);
    ASSERT_TRUE(std::holds_alternative<MediaQuery>(routed));
    EXPECT_EQ(std::get<MediaQuery>(routed).path, "/media/my clip.mp4");
  }
  // Without a secret of its own the server takes no key, not even an empty one.
  auto refused = std::get<Answer>(route_request(make_request(http::verb::get, "/media?path=/a&key="), kPort, ""));
  EXPECT_EQ(refused.result(), http::status::forbidden);
}

TEST(AnswerForFile, GivesTheWholeRequestedWindowWithItsHeadersInOrder) {
  const std::uint64_t k100MiB = 104857600;
  auto partial = std::get<PartialHead>(answer_for_file("/m/Clip.MP4", k100MiB, make_request(http::verb::get, "/media")));
  EXPECT_EQ(partial.head.result(), http::status::partial_content);
  EXPECT_EQ(partial.window, (ByteWindow{0, k100MiB - 1}));
  EXPECT_EQ(field_names(partial.head.base()),
            (std::vector<std::string>{"Content-Type", "Content-Length", "Content-Range", "Accept-Ranges",
                                      "Cache-Control"}));
  EXPECT_EQ(partial.head[http::field::content_type], "video/mp4");
  EXPECT_EQ(partial.head[http::field::content_length], "104857600");
  EXPECT_EQ(partial.head[http::field::content_range], "bytes 0-104857599/104857600");
  EXPECT_EQ(partial.head[http::field::accept_ranges], "bytes");
  EXPECT_EQ(partial.head[http::field::cache_control], "no-store");

  auto closed = std::get<PartialHead>(
      answer_for_file("/m/a.mp3", 1000, make_request(http::verb::get, "/media", {{http::field::range, "bytes=100-199"}})));
  EXPECT_EQ(closed.head[http::field::content_length], "100");
  EXPECT_EQ(closed.head[http::field::content_range], "bytes 100-199/1000");
  EXPECT_EQ(closed.head[http::field::content_type], "audio/mpeg");
}

TEST(AnswerForFile, RefusesInvertedRangesAndEmptiesEmptyFiles) {
  for (const char* range : {"bytes=500-100", "bytes=500-499"}) {
    SCOPED_TRACE(range);
    auto refused = std::get<Answer>(
        answer_for_file("/m/a.mp4", 1000, make_request(http::verb::get, "/media", {{http::field::range, range}})));
    EXPECT_EQ(refused.result(), http::status::range_not_satisfiable);
    EXPECT_EQ(refused[http::field::content_range], "bytes */1000");
  }
  auto empty = std::get<Answer>(
      answer_for_file("/m/a.mp4", 0, make_request(http::verb::get, "/media", {{http::field::range, "bytes=0-"}})));
  EXPECT_EQ(empty.result(), http::status::no_content);
  EXPECT_TRUE(empty.body().empty());
  EXPECT_EQ(empty.count(http::field::content_length), 0u);
}

TEST(AddCorsHeaders, AllowsOnlyTheListedOriginsExactly) {
  const std::vector<std::string> allowed{"vantor://localhost", "http://localhost:1420", "null"};
  struct Case {
    std::string origin;  // empty: no Origin header
    http::verb method;
    std::string allow_origin;
    std::string expose;
  };
  const Case cases[] = {
      {"vantor://localhost", http::verb::get, "vantor://localhost", "content-range,accept-ranges"},
      {"http://localhost:1420", http::verb::head, "http://localhost:1420", "content-range,accept-ranges"},
      {"vantor://localhost", http::verb::options, "vantor://localhost", ""},
      {"https://vantor.localhost", http::verb::get, "", ""},
      {"vantor://localhost:1", http::verb::get, "", ""},
      {"VANTOR://localhost", http::verb::get, "", ""},
      {"null", http::verb::get, "", ""},  // never allowed, whatever the list says
      {"", http::verb::get, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.origin);
    std::vector<std::pair<http::field, std::string>> fields;
    if (!c.origin.empty()) fields.emplace_back(http::field::origin, c.origin);
    http::fields answer;
    add_cors_headers(answer, make_request(c.method, "/media", fields), allowed);
    EXPECT_EQ(answer[http::field::access_control_allow_origin], c.allow_origin);
    EXPECT_EQ(answer[http::field::access_control_expose_headers], c.expose);
    EXPECT_EQ(answer.count(http::field::access_control_allow_credentials), 0u);
  }
}

}  // namespace
}  // namespace vantor::media_server
