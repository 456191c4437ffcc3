#include "platform/serve/HttplibServe.h"

#include <dirent.h>
#include <httplib.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <map>
#include <memory>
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
  int ListeningSocket() const { return svr_sock_; }
};

// Ends the connections to the server that have been open longer than a limit: the library's
// timeouts bound each read, not a request, so a client sending a byte now and then would keep a
// worker for as long as it liked. Looks at the process's descriptors; a connection is a TCP
// socket on the server's port other than the listening one, known by its inode, so that a
// descriptor number taken again by a new connection starts afresh.
class ConnectionReaper {
 public:
  ConnectionReaper(int listening, int port, int limitSeconds)
      : listening_(listening), port_(port), limit_(limitSeconds) {}

  void Sweep(std::chrono::steady_clock::time_point now) {
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr) return;
    std::map<int, Seen> seen;
    while (const dirent* entry = ::readdir(dir)) {
      const int fd = std::atoi(entry->d_name);
      if (fd <= 2 || fd == listening_ || fd == ::dirfd(dir)) continue;
      struct stat st {};
      if (::fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode) || !OnPort(fd)) continue;
      const auto known = seen_.find(fd);
      Seen now_seen{st.st_ino, now};
      if (known != seen_.end() && known->second.inode == st.st_ino) now_seen = known->second;
      if (now - now_seen.since > std::chrono::seconds(limit_)) {
        ::shutdown(fd, SHUT_RDWR);
      }
      seen.emplace(fd, now_seen);
    }
    ::closedir(dir);
    seen_ = std::move(seen);
  }

 private:
  struct Seen {
    ino_t inode;
    std::chrono::steady_clock::time_point since;
  };

  bool OnPort(int fd) const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return false;
    if (address.ss_family == AF_INET) {
      return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port) == port_;
    }
    if (address.ss_family == AF_INET6) {
      return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port) == port_;
    }
    return false;
  }

  int listening_;
  int port_;
  int limit_;
  std::map<int, Seen> seen_;
};

// A body sent as it is made: its first part, then the parts its rest makes, each handed to the
// library as a chunk. The first failure to make or to send one ends the answer there.
class StreamedBody {
 public:
  StreamedBody(std::string first, ServeBodyRest rest)
      : part_(std::move(first)), rest_(std::move(rest)) {}

  bool Send(httplib::DataSink& sink) {
    ServePart said = ServePart::More;
    if (started_) {
      part_.clear();
      try {
        said = rest_(part_);
      } catch (const std::exception&) {
        said = ServePart::Failed;
      }
      if (said == ServePart::Failed) return false;
    }
    started_ = true;
    if (!part_.empty() && !sink.write(part_.data(), part_.size())) return false;
    if (said == ServePart::Last) sink.done();
    return true;
  }

 private:
  std::string part_;
  ServeBodyRest rest_;
  bool started_ = false;
};

void Answer(const ServeHandler& handler, const httplib::Request& req, httplib::Response& res) {
  ServeAnswer answer;
  try {
    answer = handler(
        ServeRequest{req.method, req.target, req.headers.size(), req.get_header_value("Host")});
  } catch (const std::exception&) {
    answer = ServeAnswer{500, "text/plain; charset=utf-8", "500 Internal Server Error\n", {}, {}};
  }
  res.status = answer.status;
  for (const auto& [name, value] : answer.headers) res.set_header(name, value);
  if (!answer.rest) {
    res.set_header("Content-Type", answer.contentType);
    res.body = std::move(answer.body);
    return;
  }
  // Sent in chunks as it is made. A HEAD answer gets the headers of that (the library sends no
  // body for HEAD), and nothing more of it is made.
  if (req.method == "HEAD") {
    answer.body.clear();
    answer.rest = [](std::string&) { return ServePart::Last; };
  }
  auto body = std::make_shared<StreamedBody>(std::move(answer.body), std::move(answer.rest));
  res.set_chunked_content_provider(
      answer.contentType, [body](size_t, httplib::DataSink& sink) { return body->Send(sink); });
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
  // Wait for a stop signal, looking now and then whether the server ended by itself, and
  // ending connections open too long.
  ConnectionReaper reaper(server.ListeningSocket(), port, options.connectionSeconds);
  const timespec tick{0, 250'000'000};
  bool stopped = false;
  int ticks = 0;
  while (!ended) {
    if (::sigtimedwait(&stops, nullptr, &tick) > 0) {
      stopped = true;
      break;
    }
    if (++ticks % 4 == 0) reaper.Sweep(std::chrono::steady_clock::now());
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
