#pragma once
// The media server's secret: a random value made once per run that every media URL carries in its
// query key `key`. Only the program's own pages are given it, so another local account that finds
// the port still cannot read the files the pages were allowed to load.
#include <string>
#include <string_view>

namespace vantor::media_server {

// 32 random bytes (libsodium's generator) as 64 lower-case hexadecimal digits.
std::string make_media_secret();

// True when `given` is `secret`, compared in a time that does not depend on where they differ.
// An empty secret matches nothing.
bool is_media_secret(std::string_view given, std::string_view secret);

}  // namespace vantor::media_server
