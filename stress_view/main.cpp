// stress_view: a live view of the results database in the browser, served
// over HTTP while result_recorder writes the database.
#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "common/console_line.h"
#include "common/console_texts.h"
#include "common/exit_status.h"
#include "result_recorder/fatigue_curve.h"
#include "stress_view/live_feed.h"
#include "stress_view/view_arguments.h"
#include "stress_view/view_server.h"

namespace {

void printUsage(const std::string& program) {
  printDiagnosticLine("usage: " + program +
                      " DB [--listen ADDRESS:PORT] [--stale-after S] [--curve FILE]");
  printDiagnosticLine("Serves a live page of the results database DB (default listen address " +
                      std::string(kDefaultListen) + ", loopback only; stale after " +
                      std::to_string(static_cast<int>(kDefaultStaleAfter)) + " s).");
  printDiagnosticLine("--curve shows each node's fatigue usage to date against the curve file.");
}

std::string urlOf(const SListenAddress& listen, int port) {
  const std::string host = listen.ipv6 ? "[" + listen.host + "]" : listen.host;
  return "http://" + host + ":" + std::to_string(port) + "/";
}

}  // namespace

int main(int argc, char** argv) {
  std::string reason;
  const auto arguments =
      parseViewArguments(std::vector<std::string>(argv + 1, argv + argc), reason);
  if (!arguments) {
    printDiagnosticLine("stress_view: " + reason);
    printUsage(argv[0]);
    return kExitFailure;
  }
  // The connection workers each hold little; without a cap every one of them
  // could get an allocation arena of its own, each keeping freed memory.
  mallopt(M_ARENA_MAX, 2);
  // Every thread inherits the blocked signals; main alone takes them.
  sigset_t signals;
  sigemptyset(&signals);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, signal);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  std::optional<SFatigueCurve> curve;
  if (!arguments->curve.empty()) {
    curve.emplace();
    if (!readFatigueCurve(arguments->curve, *curve, reason)) {
      printDiagnosticLine("stress_view: " + reason);
      return kExitFailure;
    }
  }
  CLiveFeed feed(arguments->database, arguments->staleAfter, std::move(curve));
  CViewServer server(arguments->database, arguments->listen, feed);
  std::string error;
  const int port = server.bind(error);
  if (port < 0) {
    printDiagnosticLine("stress_view: " + error);
    return kExitFailure;
  }
  const std::string url = urlOf(arguments->listen, port);
  printLine(kViewServingLine + arguments->database + " at " + url +
            (arguments->listen.loopback() ? "" : " (reachable from the network)"));
  feed.start();
  bool served = true;
  std::atomic<bool> stopping{false};
  std::atomic<bool> endedByItself{false};
  std::thread serving([&] {
    served = server.serve();
    // Having said it serves, the program never waits on without serving:
    // the server's end wakes main as a signal would.
    if (!stopping) {
      endedByItself = true;
      kill(getpid(), SIGTERM);
    }
  });
  int received = 0;
  sigwait(&signals, &received);
  stopping = true;
  feed.stop();  // ends the event streams, so their workers come free
  server.stop();
  serving.join();
  if (endedByItself) {
    printDiagnosticLine("stress_view: the server stopped serving");
    return kExitFailure;
  }
  printLine("stress_view: stopped");
  return served ? kExitSuccess : kExitFailure;
}
