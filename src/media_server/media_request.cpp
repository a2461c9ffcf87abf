#include "media_server/media_request.h"

#include "media_server/content_type.h"
#include "media_server/media_secret.h"

#include <algorithm>
#include <string>

namespace vantor::media_server {
namespace {

constexpr std::string_view kMediaRoute = "/media";

}  // namespace

Answer plain_answer(http::status status, std::string_view text, unsigned version) {
  Answer answer{status, version};
  if (!text.empty()) answer.set(http::field::content_type, "text/plain; charset=utf-8");
  answer.body() = text;
  answer.prepare_payload();
  return answer;
}

std::variant<Answer, MediaQuery> route_request(const http::request_header<>& request, std::uint16_t port,
                                               std::string_view secret) {
  const unsigned version = request.version();
  if (request.count(http::field::host) != 1 ||
      request[http::field::host] != "127.0.0.1:" + std::to_string(port)) {
    return plain_answer(http::status::forbidden, "Invalid host", version);
  }
  if (request.method() == http::verb::options) {
    Answer preflight = plain_answer(http::status::ok, "", version);
    preflight.set(http::field::access_control_allow_methods, "GET");
    preflight.set(http::field::access_control_allow_headers, "*");
    return preflight;
  }
  const std::string_view target = request.target();
  const auto question = target.find('?');
  if (target.substr(0, question) != kMediaRoute) return plain_answer(http::status::not_found, "", version);
  if (request.method() != http::verb::get && request.method() != http::verb::head) {
    Answer refusal = plain_answer(http::status::method_not_allowed, "", version);
    refusal.set(http::field::allow, "GET,HEAD");
    return refusal;
  }
  auto query = decode_media_query(question == std::string_view::npos ? "" : target.substr(question + 1));
  if (!query) {
    return plain_answer(http::status::bad_request, "Failed to deserialize query string: " + query.error(),
                        version);
  }
  if (!is_media_secret(query->key, secret)) return plain_answer(http::status::forbidden, "Invalid key", version);
  if (!is_acceptable_media_path(query->path)) return plain_answer(http::status::forbidden, "Invalid path", version);
  return std::move(*query);
}

std::variant<Answer, PartialHead> answer_for_file(std::string_view path, std::uint64_t size,
                                                  const http::request_header<>& request) {
  const unsigned version = request.version();
  if (size == 0) return Answer{http::status::no_content, version};  // a 204 carries no body
  std::optional<std::string_view> range;
  if (const auto found = request.find(http::field::range); found != request.end()) range = found->value();
  const ByteWindow window = parse_range_header(range, size);
  if (window.end < window.start) {
    Answer refusal = plain_answer(http::status::range_not_satisfiable, "Range not satisfiable", version);
    refusal.set(http::field::content_range, "bytes */" + std::to_string(size));
    return refusal;
  }
  PartialHead partial{{http::status::partial_content, version}, window};
  partial.head.set(http::field::content_type, mime_type_for_path(path));
  partial.head.content_length(window.end - window.start + 1);
  partial.head.set(http::field::content_range, "bytes " + std::to_string(window.start) + "-" + std::to_string(window.end) + "/" + std::to_string(size));
  partial.head.set(http::field::accept_ranges, "bytes");
  partial.head.set(http::field::cache_control, "no-store");
  return partial;
}

void add_cors_headers(http::fields& answer, const http::request_header<>& request,
                      const std::vector<std::string>& allowed_origins) {
  const auto found = request.find(http::field::origin);
  if (found == request.end() || found->value() == "null") return;
  const std::string_view origin = found->value();
  if (std::ranges::find(allowed_origins, origin) == allowed_origins.end()) return;
  answer.set(http::field::access_control_allow_origin, origin);
  if (request.method() != http::verb::options) {
    answer.set(http::field::access_control_expose_headers, "content-range,accept-ranges");
  }
}

}  // namespace vantor::media_server
