// The language server's message handling: a stream of JSON-RPC messages,
// framed as a client frames them, or raw bytes when the input starts with a
// header. Every reply must be a well-formed JSON-RPC message, every request
// the server read before `exit` must be answered, and nothing may answer an
// id no request carried. Positions in the input text must also survive a
// round trip through the editor's encodings.
#include <cstddef>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/text.hpp"
#include "fuzz_checks.hpp"
#include "server/jsonrpc.hpp"
#include "server/positions.hpp"
#include "server/server.hpp"

namespace {

using kvt::fuzz::require;
using json = nlohmann::json;

void check_positions(std::string_view text) {
  if (text.size() > 4096 || !kvt::is_valid_utf8(text)) return;
  for (const auto encoding :
       {kvt::server::Encoding::Utf8, kvt::server::Encoding::Utf16, kvt::server::Encoding::Utf32}) {
    const kvt::server::PositionIndex index(text, encoding);
    for (std::size_t offset = 0; offset <= text.size(); ++offset) {
      if (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80)
        continue;  // inside a character
      if (offset > 0 && offset < text.size() && text[offset - 1] == '\r' && text[offset] == '\n')
        continue;  // inside a line end
      const auto position = index.position_of(offset);
      require(index.offset_of(position) == offset, "a position did not convert back",
              std::to_string(offset));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = kvt::fuzz::as_text(data, size);
  check_positions(input);

  std::string output;
  kvt::server::Server server([&output](std::string framed) { output += framed; },
                             {/*synchronous=*/true});
  std::map<std::string, int> requests;  // id -> requests sent with it
  if (input.starts_with("Content-Length")) {
    server.receive(input);
  } else {
    // One message per line, framed here, so mutations stay inside messages.
    std::string_view rest = input;
    while (!rest.empty() && !server.finished()) {
      const std::size_t end = rest.find('\n');
      const std::string_view body = rest.substr(0, end);
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
      const json message = json::parse(body, nullptr, false);
      // What the server must answer under the message's own id: a request,
      // or an object with an id that is neither a request nor a reply.
      if (message.is_object() && message.contains("id") &&
          (message["id"].is_string() || message["id"].is_number_integer())) {
        const bool request = message.contains("method") && message["method"].is_string();
        const bool stray = !message.contains("method") && !message.contains("result") &&
                           !message.contains("error");
        if (request || stray) ++requests[message["id"].dump()];
      }
      server.receive(kvt::server::frame(body));
    }
  }
  server.end_of_input();

  kvt::server::MessageReader reader;
  reader.feed(output);
  std::map<std::string, int> answers;
  while (auto next = reader.next()) {
    const auto* body = std::get_if<std::string>(&*next);
    require(body != nullptr, "the server's output is badly framed");
    const json message = json::parse(*body, nullptr, false);
    require(message.is_object() && message.value("jsonrpc", "") == "2.0",
            "the server sent something other than a JSON-RPC message", *body);
    if (message.contains("method")) continue;  // a notification or a request of its own
    require(message.contains("id"), "a reply without an id", *body);
    require(message.contains("result") != message.contains("error"),
            "a reply needs exactly one of result and error", *body);
    if (message.contains("error")) {
      require(message["error"].contains("code") && message["error"]["code"].is_number_integer() &&
                  message["error"]["message"].is_string(),
              "an error without code and message", *body);
    }
    if (!message["id"].is_null()) ++answers[message["id"].dump()];
  }
  require(reader.pending() == 0, "the server's output ends inside a message");
  if (!input.starts_with("Content-Length")) {
    for (const auto& [id, count] : answers)
      require(requests.contains(id), "a reply to an id no request carried", id);
    for (const auto& [id, count] : requests)
      require(answers[id] == count, "a request was not answered exactly once", id);
  }
  return 0;
}
