// `file://` URIs and the canonical paths documents are compared by.
#pragma once

#include <string>
#include <string_view>

namespace kvt::server {

// The canonical absolute path of a `file:` URI (percent-decoding, a
// `localhost` host allowed); any other URI is returned as it is.
std::string path_from_uri(std::string_view uri);

// `file://` and the path, with everything but unreserved characters and `/`
// percent-encoded.
std::string uri_from_path(std::string_view path);

// The path with symbolic links and `.`/`..` resolved as far as it exists.
std::string canonical_path(const std::string& path);

}  // namespace kvt::server
