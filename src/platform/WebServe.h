// Serving pages over HTTP for kelvcook serve, through the serve module (kelvcook-serve.so, on
// cpp-httplib), which is opened only by that command, so that nothing else loads the HTTP
// library and the TLS and compression libraries it brings. The module only carries requests and
// answers: what a request is answered with is the program's (ServeHandler), and no file is read
// by the module.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kc {

// A request as it came: the method and the request target as sent (path and query, still
// percent-encoded).
struct ServeRequest {
  std::string method;
  std::string target;
  size_t headerCount = 0;
  std::string host;  // the Host header, empty when there was none
};

// What a body made as it is sent says after each part: more follows, that was the last, or it
// failed (the answer is then cut short: the connection closes before the body's end, so that
// the client sees it incomplete).
enum class ServePart : uint8_t { More, Last, Failed };
// Appends the next part of a body to out (which it finds empty); called on one worker thread,
// again and again until it says Last or Failed, and not again once the client has gone.
using ServeBodyRest = std::function<ServePart(std::string& out)>;

// The answer to one request. A whole body goes out with its length, and for HEAD the body is
// left out on the wire and its length kept. With rest the body is body and then rest's parts,
// sent as they are made (chunked, without a length), so that a long page is never held whole;
// for HEAD rest is never called.
struct ServeAnswer {
  int status = 200;
  std::string contentType;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  ServeBodyRest rest;  // empty: body is the whole body
};

// Answers a request; called on the server's worker threads, several at once.
using ServeHandler = std::function<ServeAnswer(const ServeRequest&)>;

// Where and how the server listens, and what it takes.
struct ServeOptions {
  std::string host = "127.0.0.1";
  int port = 8437;  // 0: any free port
  size_t workerThreads = 16;
  int readTimeoutSeconds = 5;   // for each read of a request; a client this slow is dropped
  int writeTimeoutSeconds = 5;  // for each write of an answer
  int keepAliveSeconds = 5;     // an idle connection is closed after this long
  size_t keepAliveRequests = 100;
  int connectionSeconds = 20;  // a connection open longer is ended, whatever it is doing
  size_t maxBodyBytes = 1024;  // a request body beyond this is refused (413)
  // Called once the socket listens, with the port it listens on (the one chosen for port 0).
  std::function<void(int port)> listening;
};

// What the serve module offers (platform/serve/HttplibServe.h).
struct ServeEntryPoints {
  // Serves until SIGINT, SIGTERM or SIGHUP; true when it ended so, false with why when it could
  // not listen or the server failed.
  bool (*serve)(const ServeOptions& options, const ServeHandler& handler, std::string& why);
};

constexpr const char* kServeModuleFile = "kelvcook-serve.so";
constexpr const char* kServeEntrySymbol = "kelvcook_serve_entry_points";
using ServeEntryFunction = const ServeEntryPoints* (*)();
// The version of what crosses between the program and the serve module: ServeEntryPoints,
// ServeOptions, ServeRequest, ServeAnswer and ServeHandler. Raised with every change to any.
constexpr uint32_t kServeModuleVersion = 2;

// Serves through the serve module, opened on this call. false with why when the module cannot be
// opened or the server cannot listen.
bool ServePages(const ServeOptions& options, const ServeHandler& handler, std::string& why);

}  // namespace kc
