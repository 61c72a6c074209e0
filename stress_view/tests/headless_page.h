// A page in headless Chromium, driven through the browser's remote debugging
// pipe (commands on its descriptor 3, answers on 4, each a JSON text ended by
// a NUL): the test loads a page, asks the page's own state until it holds
// what the test waits for, and reads the DOM as the page's script left it.
// One browser serves every load of a test, so a look costs no browser start.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "common/testing/process_runner.h"

namespace viewtest {

class CHeadlessPage {
 public:
  using Clock = std::chrono::steady_clock;

  CHeadlessPage(const std::string& browser, const std::string& profileDir) {
    // A browser that ended fails the next command instead of ending the test.
    ::signal(SIGPIPE, SIG_IGN);
    int commands[2];
    int answers[2];
    if (::pipe2(commands, O_CLOEXEC) != 0) return;
    if (::pipe2(answers, O_CLOEXEC) != 0) {
      ::close(commands[0]);
      ::close(commands[1]);
      return;
    }
    // The browser's ends are inherited under numbers above 3 and 4 (a
    // copy is made without close-on-exec) and moved there by the shell
    // that becomes the browser.
    const int inherited[2] = {::fcntl(commands[0], F_DUPFD, 10), ::fcntl(answers[1], F_DUPFD, 10)};
    ::close(commands[0]);
    ::close(answers[1]);
    const std::string in = std::to_string(inherited[0]);
    const std::string out = std::to_string(inherited[1]);
    browser_ = std::make_unique<testsupport::ChildProcess>(std::vector<std::string>{
        "/bin/bash", "-c",
        "exec 3<&" + in + " 4>&" + out + " " + in + "<&- " + out + ">&-; exec \"$0\" \"$@\"",
        browser, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
        "--disable-dev-shm-usage", "--user-data-dir=" + profileDir, "--remote-debugging-pipe"});
    for (const int end : inherited) ::close(end);
    commands_ = commands[1];
    answers_ = answers[0];
  }
  ~CHeadlessPage() {
    if (commands_ >= 0) ::close(commands_);
    if (answers_ >= 0) ::close(answers_);
  }
  CHeadlessPage(const CHeadlessPage&) = delete;
  CHeadlessPage& operator=(const CHeadlessPage&) = delete;

  // Loads url in a new tab (closing the one before); false when the browser
  // does not answer. The browser's own messages are in `log()`.
  bool open(const std::string& url) {
    if (!target_.empty()) call("Target.closeTarget", "{\"targetId\":\"" + target_ + "\"}", false);
    session_.clear();
    target_ =
        field(call("Target.createTarget", "{\"url\":" + quoted(url) + "}", false), "targetId");
    if (target_.empty()) return false;
    session_ = field(
        call("Target.attachToTarget", "{\"targetId\":\"" + target_ + "\",\"flatten\":true}", false),
        "sessionId");
    return !session_.empty();
  }

  // The value of a JavaScript expression in the page, as a string; "" when
  // it is none (null, undefined) or the browser does not answer.
  std::string evaluate(const std::string& expression) {
    return field(
        call("Runtime.evaluate",
             "{\"expression\":" + quoted("String(" + expression + ")") + ",\"returnByValue\":true}",
             true),
        "value");
  }

  // Asks the page until the expression is true; false at the deadline.
  bool waitUntilTrue(const std::string& expression,
                     std::chrono::milliseconds timeout = std::chrono::seconds(120)) {
    return testsupport::waitUntil([&] { return evaluate(expression) == "true"; }, timeout);
  }

  std::string dom() { return evaluate("document.documentElement.outerHTML"); }
  std::string log() const { return browser_ ? browser_->output() + browser_->errors() : ""; }

 private:
  static std::string quoted(const std::string& text) {
    std::string json = "\"";
    for (const char c : text) {
      if (c == '"' || c == '\\') json += '\\';
      json += c;
    }
    return json + "\"";
  }

  // The string field `name` of a JSON answer, unescaped; "" when absent.
  static std::string field(const std::string& json, const std::string& name) {
    const std::string key = "\"" + name + "\":\"";
    std::size_t at = json.find(key);
    if (at == std::string::npos) return {};
    std::string text;
    for (at += key.size(); at < json.size() && json[at] != '"'; ++at) {
      if (json[at] != '\\' || at + 1 >= json.size()) {
        text += json[at];
        continue;
      }
      const char escaped = json[++at];
      switch (escaped) {
        case 'n':
          text += '\n';
          break;
        case 't':
          text += '\t';
          break;
        case 'r':
          text += '\r';
          break;
        case 'b':
          text += '\b';
          break;
        case 'f':
          text += '\f';
          break;
        case 'u': {
          unsigned code = std::stoul(json.substr(at + 1, 4), nullptr, 16);
          at += 4;
          if (code >= 0xD800 && code < 0xDC00 && json.compare(at + 1, 2, "\\u") == 0) {
            const unsigned low = std::stoul(json.substr(at + 3, 4), nullptr, 16);
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            at += 6;
          }
          appendUtf8(text, code);
          break;
        }
        default:
          text += escaped;  // " \ /
      }
    }
    return text;
  }

  static void appendUtf8(std::string& text, unsigned code) {
    if (code < 0x80) {
      text += static_cast<char>(code);
    } else if (code < 0x800) {
      text += static_cast<char>(0xC0 | (code >> 6));
      text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      text += static_cast<char>(0xE0 | (code >> 12));
      text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      text += static_cast<char>(0xF0 | (code >> 18));
      text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  // Sends a command and returns its answer; "" when none came in a minute.
  std::string call(const std::string& method, const std::string& params, bool inPage) {
    if (commands_ < 0) return {};
    const int id = ++lastId_;
    std::string message = "{\"id\":" + std::to_string(id) + ",";
    if (inPage) message += "\"sessionId\":\"" + session_ + "\",";
    message += "\"method\":\"" + method + "\",\"params\":" + params + "}";
    message += '\0';
    for (std::size_t sent = 0; sent < message.size();) {
      const ssize_t now = ::write(commands_, message.data() + sent, message.size() - sent);
      if (now <= 0) return {};
      sent += static_cast<std::size_t>(now);
    }
    // Answers start with their id; the browser's events in between are
    // passed over.
    const std::string prefix = "{\"id\":" + std::to_string(id) + ",";
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < deadline) {
      std::size_t end;
      while ((end = received_.find('\0')) != std::string::npos) {
        std::string answer = received_.substr(0, end);
        received_.erase(0, end + 1);
        if (answer.rfind(prefix, 0) == 0) return answer;
      }
      pollfd wait{answers_, POLLIN, 0};
      if (::poll(&wait, 1, 1000) <= 0) continue;
      char buffer[65536];
      const ssize_t got = ::read(answers_, buffer, sizeof buffer);
      if (got <= 0) return {};
      received_.append(buffer, static_cast<std::size_t>(got));
    }
    return {};
  }

  std::unique_ptr<testsupport::ChildProcess> browser_;
  int commands_ = -1;
  int answers_ = -1;
  int lastId_ = 0;
  std::string received_;
  std::string target_;
  std::string session_;
};

}  // namespace viewtest
