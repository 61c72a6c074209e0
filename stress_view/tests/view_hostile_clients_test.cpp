// stress_view against clients that do not play fair, over real sockets:
// heads dripped a byte at a time, heads too large to store, requests with a
// body, and a second view started on the same port.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/file_descriptor.h"
#include "common/testing/scoped_time_zone.h"
#include "stress_view/tests/view_fixture.h"

namespace {

using testsupport::TempDir;
using namespace viewtest;

constexpr std::int64_t kStart = 1700000000;

// A raw connection to the view from a chosen loopback address (every
// 127.x.y.z is this machine), so that clients can differ by address.
class RawClient {
 public:
  RawClient(int port, const char* from, int readTimeoutSeconds = 30)
      : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in source{};
    source.sin_family = AF_INET;
    inet_pton(AF_INET, from, &source.sin_addr);
    if (::bind(socket_.get(), reinterpret_cast<sockaddr*>(&source), sizeof source) != 0) return;
    timeval timeout{readTimeoutSeconds, 0};
    setsockopt(socket_.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(socket_.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ =
        ::connect(socket_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  bool connected() const { return connected_; }
  bool send(const std::string& text) {
    std::size_t sent = 0;
    while (sent < text.size()) {
      const ssize_t wrote =
          ::send(socket_.get(), text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
      if (wrote <= 0) return false;
      sent += static_cast<std::size_t>(wrote);
    }
    return true;
  }
  // Everything until the view closes (or the read timeout passes: then
  // closedByView() is false).
  std::string readToEnd() {
    std::string received;
    char buffer[4096];
    for (;;) {
      const ssize_t got = ::read(socket_.get(), buffer, sizeof buffer);
      if (got <= 0) {
        closedByView_ = got == 0 || errno == ECONNRESET;
        return received;
      }
      received.append(buffer, static_cast<std::size_t>(got));
    }
  }
  bool closedByView() const { return closedByView_; }
  // Open, and the view sent nothing yet.
  bool quietlyOpen() {
    char byte = 0;
    const ssize_t got = ::recv(socket_.get(), &byte, 1, MSG_DONTWAIT | MSG_PEEK);
    return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }

 private:
  CFileDescriptor socket_;
  bool connected_ = false;
  bool closedByView_ = false;
};

std::string statusOf(const std::string& answer) {
  return answer.rfind("HTTP/1.1 ", 0) == 0 ? answer.substr(9, 3) : "none";
}

class ViewHostile : public ::testing::Test {
 protected:
  void SetUp() override {
    writeRecords(dir_ / "r.db", kStart, kStart + 60);
    view_ = std::make_unique<RunningView>(dir_ / "r.db");
    ASSERT_GT(view_->port(), 0) << view_->process().output() << view_->process().errors();
    host_ = "Host: 127.0.0.1:" + std::to_string(view_->port()) + "\r\n";
  }
  testsupport::ScopedTimeZone zone_{"UTC"};
  TempDir dir_;
  std::unique_ptr<RunningView> view_;
  std::string host_;
};

TEST_F(ViewHostile, ClientsDrippingTheirHeadsNeitherHoldThePagesNorStayForever) {
  // A hundred connections from one address send a request line and then
  // one byte of a header line every second, never ending it.
  std::vector<std::unique_ptr<RawClient>> drippers;
  for (int i = 0; i < 100; ++i) {
    drippers.push_back(std::make_unique<RawClient>(view_->port(), "127.0.0.1"));
    ASSERT_TRUE(drippers.back()->connected());
    drippers.back()->send("GET / HTTP/1.1\r\n" + host_);
  }
  std::mutex mutex;
  std::atomic<bool> dripping{true};
  std::thread drip;
  // Ends the dripping however the test ends.
  struct SStop {
    std::atomic<bool>& dripping;
    std::thread& drip;
    ~SStop() {
      dripping = false;
      if (drip.joinable()) drip.join();
    }
  } stop{dripping, drip};
  drip = std::thread([&] {
    while (dripping) {
      {
        std::lock_guard lock(mutex);
        // Not into an answer: a byte sent after the view closed would reset
        // the connection, and the answer with it.
        for (auto& dripper : drippers) {
          if (dripper->quietlyOpen()) dripper->send("X");
        }
      }
      std::this_thread::sleep_for(std::chrono::seconds(1));  // the client's pace, not a wait
    }
  });
  // Another client is answered while the drippers are still connected.
  RawClient other(view_->port(), "127.0.0.2");
  ASSERT_TRUE(other.send("GET /api/now HTTP/1.1\r\n" + host_ + "Connection: close\r\n\r\n"));
  const std::string answer = other.readToEnd();
  int stillOpen = 0;
  {
    std::lock_guard lock(mutex);
    for (auto& dripper : drippers) stillOpen += dripper->quietlyOpen() ? 1 : 0;
  }
  ASSERT_EQ(statusOf(answer), "200") << answer;
  EXPECT_GT(stillOpen, 0);
  // Every dripper is answered and closed though it goes on dripping: the
  // few the address may keep when their head's time is up, the others at once.
  int timedOut = 0;
  int refused = 0;
  int closed = 0;
  for (auto& dripper : drippers) {
    const std::string status = statusOf(dripper->readToEnd());
    timedOut += status == "408" ? 1 : 0;
    refused += status == "503" ? 1 : 0;
    closed += dripper->closedByView() ? 1 : 0;
  }
  EXPECT_GT(timedOut, 0);
  EXPECT_GT(refused, 0);
  EXPECT_EQ(closed, 100);
}

TEST_F(ViewHostile, RefusesAHeadTooLargeBeforeStoringIt) {
  const std::string line(98, 'a');
  auto lines = [&](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "X-L" + std::to_string(i) + ": " + line + "\r\n";
    return text;
  };
  struct SCase {
    const char* what;
    std::string head;  // after the request line, Host and Connection
    std::string status;
  };
  for (const SCase& c : std::vector<SCase>{
           {"64 header lines, ended", lines(62) + "\r\n", "200"},
           {"65 header lines, ended", lines(63) + "\r\n", "431"},
           {"65 header lines, not ended", lines(63), "431"},
           {"one line of 70 KiB", "X-Big: " + std::string(70 * 1024, 'b'), "431"},
       }) {
    RawClient client(view_->port(), "127.0.0.3");
    client.send("GET /api/now HTTP/1.1\r\n" + host_ + "Connection: close\r\n" + c.head);
    EXPECT_EQ(statusOf(client.readToEnd()), c.status) << c.what;
  }
  // A client sending header lines without end gets its answer and the
  // connection closed while it still sends: the view read no more than the
  // limit of them.
  RawClient flood(view_->port(), "127.0.0.4");
  std::atomic<bool> sendFailed{false};
  std::thread sender([&] {
    flood.send("GET /api/now HTTP/1.1\r\n" + host_);
    const std::string block = lines(1000);
    for (int i = 0; i < 1000 && !sendFailed; ++i) sendFailed = !flood.send(block);
  });
  const std::string answer = flood.readToEnd();
  sender.join();
  EXPECT_EQ(statusOf(answer), "431") << answer.substr(0, 200);
  EXPECT_TRUE(sendFailed);
  EXPECT_EQ(get(view_->port(), "/api/now").status, 200);
}

TEST_F(ViewHostile, RefusesARequestWithABodyByItsHeader) {
  struct SCase {
    std::string headers;
    std::string status;
  };
  for (const SCase& c : std::vector<SCase>{
           {"Content-Length: 5\r\n\r\nhello", "400"},
           {"content-length:  12 \r\n\r\nGET / HTTP/1", "400"},
           {"Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", "400"},
           {"Content-Length: 0\r\nConnection: close\r\n\r\n", "200"},
       }) {
    RawClient client(view_->port(), "127.0.0.5");
    client.send("GET /api/now HTTP/1.1\r\n" + host_ + c.headers);
    // One answer, and the connection closed: the body is never taken for a
    // request of its own.
    const std::string answer = client.readToEnd();
    EXPECT_EQ(statusOf(answer), c.status) << c.headers;
    if (c.status == "400") {
      EXPECT_NE(answer.find("a request to the view has no body"), std::string::npos) << answer;
      EXPECT_EQ(answer.find("HTTP/1.1", 1), std::string::npos) << answer;
    }
  }
}

TEST_F(ViewHostile, ASecondViewOnTheSamePortFails) {
  testsupport::ChildProcess second(
      {STRESS_VIEW_BIN, dir_ / "r.db", "--listen", "127.0.0.1:" + std::to_string(view_->port())});
  ASSERT_TRUE(second.wait());
  EXPECT_EQ(second.exitCode(), 1);
  EXPECT_NE(second.errors().find("address already in use"), std::string::npos) << second.errors();
  EXPECT_EQ(second.output().find(kViewServingLine), std::string::npos);
}

}  // namespace
