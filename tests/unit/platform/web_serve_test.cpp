// The serve module on the wire: a whole answer goes out with its length; an answer made as it is
// sent goes out chunked, part after part, complete; one that fails half way is cut short (no
// last chunk); HEAD of such an answer has its headers, no body, and never asks for the parts.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <string>
#include <thread>

#include "platform/WebServe.h"

namespace kc {
namespace {

// The whole of what the server sends for one request on a connection of its own.
std::string Exchange(int port, const std::string& request) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  timeval timeout{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string got;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
          static_cast<ssize_t>(request.size())) {
    char block[65536];
    ssize_t n = 0;
    while ((n = ::recv(fd, block, sizeof block, 0)) > 0) got.append(block, static_cast<size_t>(n));
  }
  ::close(fd);
  return got;
}

std::string Request(const std::string& method, const std::string& target) {
  return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
}

// The body of a chunked answer put together; complete says whether its last chunk came.
std::string Unchunked(const std::string& body, bool& complete) {
  std::string whole;
  size_t at = 0;
  complete = false;
  for (;;) {
    const size_t line = body.find("\r\n", at);
    if (line == std::string::npos) return whole;
    const size_t size = std::stoul(body.substr(at, line - at), nullptr, 16);
    if (size == 0) {
      complete = body.compare(line, 4, "\r\n\r\n") == 0;
      return whole;
    }
    if (line + 2 + size > body.size()) return whole;
    whole += body.substr(line + 2, size);
    at = line + 2 + size + 2;
  }
}

class WebServeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ServeOptions options;
    options.port = 0;
    options.workerThreads = 2;
    options.listening = [this](int port) {
      const std::lock_guard lock(mutex_);
      port_ = port;
      ready_.notify_all();
    };
    server_ = std::thread([this, options] {
      std::string why;
      served_ = ServePages(
          options, [this](const ServeRequest& r) { return Answer(r); }, why);
      const std::lock_guard lock(mutex_);
      why_ = why;
      ended_ = true;
      ready_.notify_all();
    });
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return port_ != 0 || ended_; });
    ASSERT_NE(port_, 0) << why_;
  }
  void TearDown() override {
    ::pthread_kill(server_.native_handle(), SIGTERM);
    server_.join();
    EXPECT_TRUE(served_);
  }

  // "/whole": one string; "/parts": three parts made as sent; "/failing": a part, then a failure.
  ServeAnswer Answer(const ServeRequest& request) {
    ServeAnswer answer{200, "text/plain; charset=utf-8", "first;", {{"X-Test", "yes"}}, {}};
    if (request.target == "/whole") return answer;
    auto made = std::make_shared<int>(0);
    const bool failing = request.target == "/failing";
    answer.rest = [this, made, failing](std::string& out) {
      ++asked_;
      ++*made;
      if (failing && *made == 2) return ServePart::Failed;
      out = "part " + std::to_string(*made) + ";";
      return *made == 3 ? ServePart::Last : ServePart::More;
    };
    return answer;
  }

  int port_ = 0;
  std::atomic<int> asked_{0};

 private:
  std::thread server_;
  std::mutex mutex_;
  std::condition_variable ready_;
  bool ended_ = false;
  bool served_ = false;
  std::string why_;
};

TEST_F(WebServeTest, AnswersWholeOrAsTheyAreMade) {
  std::string got = Exchange(port_, Request("GET", "/whole"));
  EXPECT_NE(got.find("Content-Length: 6\r\n"), std::string::npos) << got;
  EXPECT_TRUE(got.ends_with("\r\n\r\nfirst;")) << got;

  got = Exchange(port_, Request("GET", "/parts"));
  EXPECT_NE(got.find("Transfer-Encoding: chunked\r\n"), std::string::npos) << got;
  EXPECT_EQ(got.find("Content-Length"), std::string::npos) << got;
  EXPECT_NE(got.find("X-Test: yes\r\n"), std::string::npos) << got;
  EXPECT_NE(got.find("Content-Type: text/plain; charset=utf-8\r\n"), std::string::npos) << got;
  bool complete = false;
  EXPECT_EQ(Unchunked(got.substr(got.find("\r\n\r\n") + 4), complete),
            "first;part 1;part 2;part 3;");
  EXPECT_TRUE(complete) << got;
  EXPECT_EQ(asked_, 3);

  // A failure half way: what was made went out, and no last chunk says the body is whole.
  asked_ = 0;
  got = Exchange(port_, Request("GET", "/failing"));
  EXPECT_EQ(Unchunked(got.substr(got.find("\r\n\r\n") + 4), complete), "first;part 1;");
  EXPECT_FALSE(complete) << got;
  EXPECT_EQ(asked_, 2);

  // HEAD: the headers of GET, no body, and no part made.
  asked_ = 0;
  got = Exchange(port_, Request("HEAD", "/parts"));
  EXPECT_TRUE(got.starts_with("HTTP/1.1 200 OK\r\n")) << got;
  EXPECT_NE(got.find("Transfer-Encoding: chunked\r\n"), std::string::npos) << got;
  EXPECT_NE(got.find("X-Test: yes\r\n"), std::string::npos) << got;
  EXPECT_TRUE(got.ends_with("\r\n\r\n")) << got;
  EXPECT_EQ(asked_, 0);
}

}  // namespace
}  // namespace kc
