#pragma once
// What the server answers, decided without sockets or files: the route, the method, the Host
// check, the query, the path test, the window of an opened file and the CORS headers.
#include "media_server/byte_range.h"
#include "media_server/media_query.h"

#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vantor::media_server {

namespace http = boost::beast::http;

// A complete answer whose body, if any, is held in memory.
using Answer = http::response<http::string_body>;

// The head of a 206 answer whose body is `window` of the file, sent by the caller.
struct PartialHead {
  http::response<http::empty_body> head;
  ByteWindow window;
};

// A plain-text answer ("text/plain; charset=utf-8"); an empty text gives an empty body with no
// Content-Type.
Answer plain_answer(http::status status, std::string_view text, unsigned version = 11);

// In this order: 403 unless Host is exactly "127.0.0.1:{port}" (a page of another site that
// resolves its own name to the loopback address must not read files); OPTIONS on any path is a
// CORS preflight (200, empty, allowing the method GET and every request header); any path but "/media" 404 with an empty body; another method than
// GET or HEAD 405 with Allow; a query without exactly one `path` (or with two `key`s) 400; a `key`
// other than `secret` (media_secret.h), or none, 403 "Invalid key"; a path that is not absolute or
// has a ".." component 403 "Invalid path". Otherwise the query to serve.
std::variant<Answer, MediaQuery> route_request(const http::request_header<>& request, std::uint16_t port,
                                               std::string_view secret);

// For an opened regular file of `size` bytes: 204 when it is empty, 416 "bytes */{size}" when the
// Range ends before it starts, else the 206 head of the window that byte_range.h reads from Range.
std::variant<Answer, PartialHead> answer_for_file(std::string_view path, std::uint64_t size,
                                                  const http::request_header<>& request);

// Adds Access-Control-Allow-Origin, and outside a preflight Access-Control-Expose-Headers, when
// the request's Origin is exactly one of `allowed_origins`.
// "null" is never allowed. Requests from other origins are served all the same.
void add_cors_headers(http::fields& answer, const http::request_header<>& request,
                      const std::vector<std::string>& allowed_origins);

}  // namespace vantor::media_server
