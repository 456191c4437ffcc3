// kelvcook serve under load, beside the same pages as a static copy (export --format html) served
// by python3 -m http.server, in the same run: 200 clients at once for 10 seconds against each,
// over a file of 10,000 menus, first the menu pages (a random menu each request), then the title
// list. Each request is a connection of its own (Connection: close), as plain sockets send it.
// Reports requests per second and the median and 99th-percentile latency of each, and serve's
// peak memory over all of it.
//
// usage: serve_bench [KELVCOOK]   (default: kelvcook beside this program)
// With KC_BENCH_TINY=1 (CTest): 100 menus, 20 clients, one second each.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A pid of -1 means that the pipe or the fork failed; Run and main test for it before they wait
// for or signal the process.
struct Child {
  pid_t pid = -1;
  int out = -1;  // its standard output
};

// Starts argv with its standard output on a pipe (its error output thrown away when quiet).
Child Start(const std::vector<std::string>& args, bool quiet = false) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], 1);
    if (quiet) {
      const int null = ::open("/dev/null", O_WRONLY);
      if (null >= 0) ::dup2(null, 2);
    }
    ::close(fds[0]);
    ::close(fds[1]);
    // execvp wants a null-terminated array of mutable pointers; they point into args, which stays
    // alive until the new program replaces this one.
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  return {pid, fds[0]};
}

// Reads the child's output up to a line that holds `marker`; the port number after it.
int PortAfter(const Child& child, const std::string& marker) {
  std::string text;
  char c = 0;
  // One byte at a time, so the call returns as soon as the line is complete. Waiting for the
  // newline keeps a port from being cut short: without it, 8123 could be read as 8. atoi stops at
  // whatever follows the digits.
  while (::read(child.out, &c, 1) == 1) {
    text += c;
    const size_t at = text.find(marker);
    if (at != std::string::npos && c == '\n') return std::atoi(text.c_str() + at + marker.size());
  }
  // The output ended, or could not be read, before the marker came; main takes any port of 0 or
  // less as a server that did not start.
  return -1;
}

int Run(const std::vector<std::string>& args) {
  const Child child = Start(args);
  if (child.pid < 0) return -1;
  // Draining the pipe keeps the child from blocking on a full one. The loop ends when the last
  // write end closes, which is why Start closes the parent's copy.
  char block[4096];
  while (::read(child.out, block, sizeof block) > 0) {
  }
  ::close(child.out);
  int status = 0;
  ::waitpid(child.pid, &status, 0);
  // A child ended by a signal gives -1, and one that could not be executed gives the 127 from
  // Start.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One request on a connection of its own; true when it was answered 200 in full.
bool Fetch(int port, const std::string& path) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  // A server that stalls for 10 seconds makes recv fail instead of holding the client thread for
  // good.
  timeval timeout{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  const std::string request = "GET " + path +
                              " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\nConnection: close\r\n\r\n";
  // MSG_NOSIGNAL turns a connection already closed by the server into an error return. A partial
  // send counts as a failure.
  ok = ok && ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
                 static_cast<ssize_t>(request.size());
  std::string head;
  char block[65536];
  ssize_t n = 0;
  // The whole answer is read, so the latency covers the body too, but only its first bytes are
  // kept for the status check.
  while (ok && (n = ::recv(fd, block, sizeof block, 0)) > 0) {
    if (head.size() < 16) head.append(block, static_cast<size_t>(std::min<ssize_t>(n, 16)));
  }
  ::close(fd);
  // n is 0 only when the server closed the connection in order; a timeout or a reset leaves -1. In
  // "HTTP/1.1 200 OK" the status starts at offset 9.
  return ok && n == 0 && head.starts_with("HTTP/1.") && head.substr(9, 3) == "200";
}

// requests counts the failed ones as well, and seconds is the time measured, not the time asked
// for.
struct Figures {
  size_t requests = 0;
  size_t failed = 0;
  double seconds = 0;
  double p50Ms = 0;
  double p99Ms = 0;
};

// Each client sends its next request only when the last one has ended, so at most `clients`
// requests are open at once and a slower server receives fewer of them.
Figures Load(int port, const std::vector<std::string>& paths, int clients, double seconds) {
  // One vector per client, all made before the threads start, so each thread appends to its own
  // without a lock; only the failure count is shared.
  std::vector<std::vector<double>> latencies(static_cast<size_t>(clients));
  std::atomic<size_t> failed{0};
  const Clock::time_point start = Clock::now();
  const Clock::time_point end =
      start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  std::vector<std::thread> threads;
  threads.reserve(static_cast<size_t>(clients));
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      // A fixed seed per client gives the same sequence of picks in each load over a list of the
      // same length, so both servers are asked for the same menus in the same order.
      std::mt19937 random(static_cast<unsigned>(c) + 1);
      std::uniform_int_distribution<size_t> pick(0, paths.size() - 1);
      // The deadline is checked between requests only. A request sent just before it still runs to
      // its end, so the elapsed time is taken after the joins.
      while (Clock::now() < end) {
        const Clock::time_point sent = Clock::now();
        if (!Fetch(port, paths[pick(random)])) ++failed;
        latencies[static_cast<size_t>(c)].push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
      }
    });
  }
  for (std::thread& t : threads) t.join();
  Figures figures;
  figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::vector<double> all;
  for (const auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
  std::sort(all.begin(), all.end());
  figures.requests = all.size();
  figures.failed = failed;
  if (!all.empty()) {
    // With 200 sorted samples these are indexes 100 and 198; with a single sample both are index
    // 0.
    figures.p50Ms = all[all.size() / 2];
    figures.p99Ms = all[std::min(all.size() - 1, all.size() * 99 / 100)];
  }
  return figures;
}

// The peak resident memory of process pid so far, in KiB (VmHWM); 0 when it cannot be read.
long PeakKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // atol skips the blanks after the six characters of the label and stops at the unit.
    if (line.starts_with("VmHWM:")) return std::atol(line.c_str() + 6);
  }
  return 0;
}

void Report(const char* what, const Figures& f) {
  std::printf("%-44s %8zu req %9.0f req/s  p50 %7.2f ms  p99 %7.2f ms  failed %zu\n", what,
              f.requests, static_cast<double>(f.requests) / f.seconds, f.p50Ms, f.p99Ms, f.failed);
  // Flushed so that each line shows when its load ends, even when the output goes to a file or a
  // pipe.
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const bool tiny =
      std::getenv("KC_BENCH_TINY") != nullptr && std::string(std::getenv("KC_BENCH_TINY")) != "0";
  const int menus = tiny ? 100 : 10'000;
  const int clients = tiny ? 20 : 200;
  const double seconds = tiny ? 1 : 10;
  // The link names this program's own file, so the default does not depend on the working
  // directory.
  const std::string kelvcook =
      argc > 1 ? argv[1] : (fs::read_symlink("/proc/self/exe").parent_path() / "kelvcook").string();
  ::signal(SIGPIPE, SIG_IGN);

  char pattern[] = "/tmp/kelvcook-serve-bench-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 1;
  const fs::path work = pattern;
  const std::string file = (work / "KelvCook.Txt").string();
  {
    // The inner block closes the stream, and so writes out its buffer, before the export opens the
    // file.
    std::ofstream out(file, std::ios::binary);
    for (int i = 1; i <= menus; ++i) {
      out << "\"Menu " << i
          << " Cr\x8A"
             "me\"\r\n"
          << "\"Yield: 4 servings\"\r\n\"\"\r\n"
          << "\"      2 c     flour\"\r\n\"    1/2 t     salt\"\r\n\"      " << (i % 9 + 1)
          << " lg    eggs\"\r\n\"\"\r\n"
          << "\"Mix the flour and the salt, beat in the eggs one by one and stir well.\"\r\n"
          << "\"\"\r\n\"Bake for 20 minutes at 180 C.\"\r\n\"**\"\r\n";
    }
  }
  const std::string site = (work / "site").string();
  if (Run({kelvcook, "export", "--file", file, "--format", "html", "-o", site}) != 0) {
    std::fprintf(stderr, "serve_bench: export --format html failed\n");
    return 1;
  }
  // A directory is listed in no set order, so each page goes to the slot of its menu number:
  // 12.html would go to slot 11, beside /menu/12 in served. index.html gives 0 and is passed over.
  std::vector<std::string> pages(static_cast<size_t>(menus));
  for (const auto& entry : fs::directory_iterator(site)) {
    const std::string name = entry.path().filename().string();
    const int number = std::atoi(name.c_str());
    if (number >= 1 && number <= menus && name.ends_with(".html")) {
      pages[static_cast<size_t>(number - 1)] = "/" + name;
    }
  }
  std::vector<std::string> served;
  for (int i = 1; i <= menus; ++i) served.push_back("/menu/" + std::to_string(i));

  // Port 0 lets the system choose a free port, which is then read from the line the server prints.
  const Child serve = Start({kelvcook, "serve", "--file", file, "--listen", "127.0.0.1:0"});
  const int servePort = PortAfter(serve, "at http://127.0.0.1:");
  // -u makes python write its port line at once; buffered in the pipe, it would leave PortAfter
  // waiting. Quiet drops the log line it writes to its error output for each request.
  const Child python =
      Start({"python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", site},
            true);
  const int pythonPort = PortAfter(python, " port ");
  int status = 0;
  if (servePort <= 0 || pythonPort <= 0) {
    std::fprintf(stderr, "serve_bench: a server did not start (%d, %d)\n", servePort, pythonPort);
    status = 1;
  } else {
    std::printf("%d menus, %d clients at once, %.0f s each, a connection per request\n", menus,
                clients, seconds);
    // The loads run one after another, so the two servers never compete for the processor under
    // load.
    const Figures a = Load(servePort, served, clients, seconds);
    Report("kelvcook serve: menu pages", a);
    const Figures b = Load(pythonPort, pages, clients, seconds);
    Report("static copy, python3 -m http.server: pages", b);
    const Figures c = Load(servePort, {"/"}, clients, seconds);
    Report("kelvcook serve: title list", c);
    const Figures d = Load(pythonPort, {"/index.html"}, clients, seconds);
    Report("static copy, python3 -m http.server: index", d);
    // Read while serve is still running, since its /proc entry loses these figures once it ends.
    std::printf("kelvcook serve: peak memory %.1f MiB (VmHWM, every load above)\n",
                static_cast<double>(PeakKiB(serve.pid)) / 1024);
    if (a.requests == 0 || b.requests == 0 || c.requests == 0 || d.requests == 0) status = 1;
  }
  for (const Child& child : {serve, python}) {
    // The test matters: kill with a pid of -1 would signal every process this user may signal.
    if (child.pid > 0) ::kill(child.pid, SIGTERM);
  }
  int serveStatus = 0;
  if (serve.pid > 0) ::waitpid(serve.pid, &serveStatus, 0);
  if (python.pid > 0) ::waitpid(python.pid, nullptr, 0);
  // serve must catch SIGTERM and exit with 0; ending by the signal itself counts as a failure. How
  // python ends is not looked at.
  if (!WIFEXITED(serveStatus) || WEXITSTATUS(serveStatus) != 0) {
    std::fprintf(stderr, "serve_bench: serve did not end cleanly on SIGTERM\n");
    status = 1;
  }
  // Only after both servers are gone, since they serve from this directory.
  fs::remove_all(work);
  return status;
}
