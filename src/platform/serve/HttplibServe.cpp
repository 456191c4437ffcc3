#include "platform/serve/HttplibServe.h"

#include <httplib.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <atomic>
#include <csignal>
#include <ctime>
#include <exception>
#include <thread>

namespace kc {

namespace {

// The signals that end the server.
sigset_t StopSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

// As many descriptors as the hard limit allows: every connection waiting for a worker holds one.
void RaiseDescriptorLimit() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

// The reason phrase of the statuses the library answers by itself.
const char* ReasonOf(int status) {
  switch (status) {
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 431:
      return "Request Header Fields Too Large";
    default:
      return status >= 500 ? "Server Error" : "Error";
  }
}

// The library's server, with its listening socket at hand: the library listens with a backlog of
// 5, too short for a household's browsers opening connections at once, and a listen again on the
// socket sets the longest backlog the system allows.
class Server : public httplib::Server {
 public:
  void LongBacklog() { ::listen(svr_sock_, SOMAXCONN); }
};

void Answer(const ServeHandler& handler, const httplib::Request& req, httplib::Response& res) {
  ServeAnswer answer;
  try {
    answer = handler(ServeRequest{req.method, req.target, req.headers.size()});
  } catch (const std::exception&) {
    answer = ServeAnswer{500, "text/plain; charset=utf-8", "500 Internal Server Error\n", {}};
  }
  res.status = answer.status;
  for (const auto& [name, value] : answer.headers) res.set_header(name, value);
  res.set_content(std::move(answer.body), answer.contentType);
}

}  // namespace

bool HttplibServe(const ServeOptions& options, const ServeHandler& handler, std::string& why) {
  const sigset_t stops = StopSignalSet();
  sigset_t before;
  ::pthread_sigmask(SIG_BLOCK, &stops, &before);
  RaiseDescriptorLimit();

  Server server;
  const size_t threads = options.workerThreads == 0 ? 1 : options.workerThreads;
  server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  server.set_read_timeout(options.readTimeoutSeconds, 0);
  server.set_write_timeout(options.writeTimeoutSeconds, 0);
  server.set_keep_alive_timeout(options.keepAliveSeconds);
  server.set_keep_alive_max_count(options.keepAliveRequests);
  server.set_payload_max_length(options.maxBodyBytes);
  // Every request, of any method, is the handler's: it is asked before the library reads a body
  // or looks for a route.
  server.set_pre_routing_handler([&handler](const httplib::Request& req, httplib::Response& res) {
    Answer(handler, req, res);
    return httplib::Server::HandlerResponse::Handled;
  });
  // What the library refuses by itself (a request line or header too long, a body too large, a
  // malformed request) gets a short plain answer of its own.
  server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.body.empty()) {
      res.set_header("X-Content-Type-Options", "nosniff");
      res.set_header("Content-Security-Policy", "default-src 'none'");
      res.set_content(std::to_string(res.status) + " " + ReasonOf(res.status) + "\n",
                      "text/plain; charset=utf-8");
    }
  });

  int port = options.port;
  if (port == 0) {
    port = server.bind_to_any_port(options.host);
    if (port < 0) port = -1;
  } else if (!server.bind_to_port(options.host, port)) {
    port = -1;
  }
  if (port < 0) {
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    why = "cannot listen on " + options.host + ":" + std::to_string(options.port) +
          " (in use, not an address of this machine, or not allowed)";
    return false;
  }
  server.LongBacklog();
  if (options.listening) options.listening(port);

  bool listened = true;
  std::atomic<bool> ended{false};
  std::thread loop([&] {
    listened = server.listen_after_bind();
    ended = true;
  });
  // Wait for a stop signal, looking now and then whether the server ended by itself.
  const timespec tick{0, 200'000'000};
  bool stopped = false;
  while (!ended) {
    if (::sigtimedwait(&stops, nullptr, &tick) > 0) {
      stopped = true;
      break;
    }
  }
  server.stop();
  loop.join();
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (!stopped && !listened) {
    why = "the server on " + options.host + ":" + std::to_string(port) + " failed";
    return false;
  }
  return true;
}

}  // namespace kc
