/*
 * Converts between file URIs and local paths. path_from_uri drops the scheme, any host, query and
 * fragment, percent-decodes the rest, then passes it through canonical_path so different spellings
 * of one file yield one string. uri_from_path goes the other way, percent-encoding each byte that
 * is not alphanumeric or one of "/-._~".
 */
#include "server/uri.hpp"

#include <cctype>
#include <filesystem>
#include <system_error>

namespace kvt::server {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Never fails. If the path cannot be made absolute, it is used as given. If weakly_canonical
// fails, a lexically normalized form is used. The result always uses forward slashes.
std::string canonical_path(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  if (ec) absolute = path;
  const fs::path canonical = fs::weakly_canonical(absolute, ec);
  return (ec ? absolute.lexically_normal() : canonical).generic_string();
}

std::string path_from_uri(std::string_view uri) {
  constexpr std::string_view kScheme = "file://";
  if (uri.size() < kScheme.size() || uri.substr(0, 4) != "file" || uri.substr(4, 3) != "://") {
    return std::string(uri);
  }
  std::string_view rest = uri.substr(kScheme.size());
  if (!rest.starts_with('/')) {
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return std::string(uri);
    rest.remove_prefix(slash);  // a host: only the local machine is served
  }
  const std::size_t query = rest.find_first_of("?#");
  if (query != std::string_view::npos) rest = rest.substr(0, query);
  std::string path;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    // A '%' is decoded only when two hex digits follow it; otherwise it is copied literally.
    if (rest[i] == '%' && i + 2 < rest.size() && hex_value(rest[i + 1]) >= 0 &&
        hex_value(rest[i + 2]) >= 0) {
      const char decoded = static_cast<char>(hex_value(rest[i + 1]) * 16 + hex_value(rest[i + 2]));
      // "%00" is left as its three characters rather than putting a NUL into the path.
      if (decoded != '\0') {
        path += decoded;
        i += 2;
        continue;
      }
    }
    path += rest[i];
  }
  return canonical_path(path);
}

std::string uri_from_path(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const char c : path) {
    // The unsigned byte keeps isalnum's argument in range and the shifts non-negative; a space
    // (0x20) becomes "%20".
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) != 0 || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      uri += c;
    } else {
      uri += '%';
      uri += kHex[u >> 4];
      uri += kHex[u & 15];
    }
  }
  return uri;
}

}  // namespace kvt::server
