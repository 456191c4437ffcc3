// kelvcook serve: the menus as web pages for a phone or a tablet in the kitchen, read-only, on
// 127.0.0.1:8437 unless --listen says otherwise. The menu file is read afresh when it changed,
// so that a menu saved meanwhile shows on the next load.
#include <charconv>

#include "cli/Command.h"
#include "cli/MenuFileOption.h"
#include "cli/WebSite.h"
#include "platform/WebServe.h"

namespace kc::cli {

namespace {

constexpr const char* kDefaultListen = "127.0.0.1:8437";

// "ADDR:PORT" ("[ADDR]:PORT" for an IPv6 address) split; false when it is not one.
bool SplitListen(const std::string& text, std::string& host, int& port) {
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
  host = text.substr(0, colon);
  if (host.front() == '[') {
    if (host.size() < 3 || host.back() != ']') return false;
    host = host.substr(1, host.size() - 2);
  }
  const std::string digits = text.substr(colon + 1);
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  return ec == std::errc{} && end == digits.data() + digits.size() && port >= 0 && port <= 65535;
}

bool IsLoopback(const std::string& host) {
  return host.starts_with("127.") || host == "::1" || host == "localhost";
}

class ServeCommand final : public Command {
 public:
  ServeCommand(CLI::App& app, const CommandOutput& output)
      : Command(app, "serve", "the menus as web pages, read-only (127.0.0.1:8437 by default)",
                output) {
    Declare().Value("--listen", options_.listen,
                    "the address and port to listen on (default 127.0.0.1:8437; another address "
                    "shows the menus to everyone who can reach it; port 0: any free port)",
                    "ADDR:PORT");
    options_.file.Declare(Declare());
  }

  bool NamesItsMenuFile() const override { return true; }

  int Run() const override {
    ServeOptions serve;
    const std::string listen = options_.listen.empty() ? kDefaultListen : options_.listen;
    if (!SplitListen(listen, serve.host, serve.port)) {
      return Output().Fail("--listen: '" + listen + "' is not ADDR:PORT (such as 127.0.0.1:8437)");
    }
    WebSite site(options_.file.Open());
    std::string failure;
    const size_t count = site.MenuCount(failure);
    if (!failure.empty()) return Output().Fail(failure);
    const std::string path = options_.file.Open()->ResolvePath();
    const bool loopback = IsLoopback(serve.host);
    serve.listening = [&](int port) {
      if (loopback) {
        std::string p(1, ':');  // built by appending: GCC 12 warns wrongly of "lit" + string
        p += std::to_string(port);
        site.AllowHosts({"127.0.0.1" + p, "localhost" + p, "[::1]" + p, serve.host + p});
      }
      const std::string host =
          serve.host.find(':') != std::string::npos ? "[" + serve.host + "]" : serve.host;
      Output().Out() << "Serving " << count << (count == 1 ? " menu" : " menus") << " of " << path
                     << " at http://" << host << ":" << port << "/ (Ctrl-C ends)" << std::endl;
      if (!loopback) {
        Output().Err() << "kelvcook: warning: listening on " << serve.host
                       << ": everyone who can reach this address can read every menu" << std::endl;
      }
    };
    std::string why;
    const bool served = ServePages(
        serve, [&site](const ServeRequest& request) { return site.Answer(request); }, why);
    if (!served) return Output().Fail(why);
    return kExitDone;
  }

 private:
  struct Options {
    std::string listen;  // --listen ADDR:PORT
    MenuFileOption file;
  };
  Options options_;
};

}  // namespace

std::unique_ptr<Command> AddServeCommand(CLI::App& app, const CommandOutput& output) {
  return std::make_unique<ServeCommand>(app, output);
}

}  // namespace kc::cli
