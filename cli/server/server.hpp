// `kvt-lint server`: a language server over the command's own pipeline. One
// thread reads messages and keeps the documents; one worker lints, one lint at
// a time (the core spreads each run over its own helper threads); one writer
// sends what the other two queue, so a client slow to read never blocks the
// reader. Each lint is computed for a document version and is published only
// while that version is still the document's.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kvt::server {

struct ServerOptions {
  // Everything on the calling thread: each message's work, lints included, is
  // done before handle() returns, and output goes straight to the sink. For
  // the fuzz target, where timing must not change what happens.
  bool synchronous = false;
};

class Server {
 public:
  // `sink` receives each outgoing message, framed.
  Server(std::function<void(std::string)> sink, ServerOptions options = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Bytes from the client, in pieces of any size.
  void receive(std::string_view bytes);
  // The input ended: the client is gone.
  void end_of_input();

  // After the `exit` notification (or the end of input): the process's exit
  // code, 0 when `shutdown` came first.
  bool finished() const;
  int exit_code() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Serves on standard input and output until `exit` or the end of input;
// returns the exit code. Anything else that writes to standard output goes to
// standard error instead, so the protocol stream stays clean.
int run_stdio();

}  // namespace kvt::server
