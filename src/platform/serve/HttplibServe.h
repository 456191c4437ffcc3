// The web server on cpp-httplib, built into the module kelvcook-serve.so; the program reaches it
// through ServePages (platform/WebServe.h).
#pragma once

#include <string>

#include "platform/WebServe.h"

namespace kc {

// Listens on options.host:options.port and answers every request with handler, on a bounded
// pool of worker threads, until SIGINT, SIGTERM or SIGHUP. Request targets are bounded by the
// library (414 beyond 8 KiB, 8 KiB a header line), bodies by options.maxBodyBytes, reads and
// writes by their timeouts, and each connection by options.connectionSeconds. The signals are
// blocked in the calling thread and so in every thread the server starts, and waited for here.
// false with why when it cannot listen.
bool HttplibServe(const ServeOptions& options, const ServeHandler& handler, std::string& why);

}  // namespace kc
