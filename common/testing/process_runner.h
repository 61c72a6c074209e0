// Real child processes with captured output, temporary folders and small
// file helpers. Used by every test that runs a program, and by the
// end-to-end measurement, which also reads what each child cost.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// A folder under $TMPDIR (or /tmp), removed with everything in it on
// destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A started program. Its standard output and error go to files, so the
// child never blocks on a full pipe. The destructor kills and reaps a child
// that is still running, so nothing is left behind.
class ChildProcess {
 public:
  struct Options {
    std::vector<std::string> environment;  // extra NAME=VALUE entries
    bool ignoreSigterm = false;            // child starts with SIGTERM ignored
    // When set, standard output and error both go to this descriptor (a log
    // file or a pipe) instead of the files output() and errors() read.
    int outputFd = -1;
  };

  ChildProcess(const std::vector<std::string>& argv, const Options& options);
  explicit ChildProcess(const std::vector<std::string>& argv) : ChildProcess(argv, Options{}) {}
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // False when no process could be made (then it also never runs).
  bool started() const { return pid_ > 0; }
  void signal(int signalNumber) const;
  // Waits for the child to end; false on timeout (the child keeps running).
  bool wait(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Waits for the child to end, however long it takes.
  void waitToEnd();
  bool running();
  // Waits until the child is stopped (SIGSTOP, its own or sent); false on
  // timeout or when it ended instead.
  bool waitStopped(std::chrono::milliseconds timeout = std::chrono::seconds(60));
  bool exited() const { return exitCode_.has_value(); }
  // Exit status, or 128 + signal for a child ended by a signal; -1 while running.
  int exitCode() const { return exitCode_.value_or(-1); }
  // CPU seconds of the ended child (user + system).
  double cpuSeconds() const;
  // Context switches of the ended child, voluntary + involuntary.
  long contextSwitches() const { return usage_.ru_nvcsw + usage_.ru_nivcsw; }
  std::string output() const;  // all standard output so far
  std::string errors() const;  // all standard error so far
  // Waits until the standard output contains text; false on timeout.
  bool waitForOutput(const std::string& text,
                     std::chrono::milliseconds timeout = std::chrono::seconds(20));

 private:
  // Reaps the child if it has ended (or, with block, once it ends).
  bool reap(bool block);

  TempDir capture_;
  pid_t pid_ = -1;
  std::optional<int> exitCode_;
  rusage usage_{};
};

std::string readFile(const std::string& path);
// Every regular file under folder, by path relative to it, with its content.
using FileTree = std::map<std::string, std::string>;
FileTree readTree(const std::string& folder);
void writeFile(const std::string& path, const std::string& content);
bool fileExists(const std::string& path);
// Polls the condition every few milliseconds until it holds or time is up.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(20));
// Whether the process or thread is asleep in a kernel function whose name
// holds the part given (its /proc/ID/wchan: "poll", "pipe_write"): the
// observable point where a test knows it is held in a wait.
bool sleepsIn(pid_t id, const std::string& kernelFunction);
// Splits text into lines (without their line feeds).
std::vector<std::string> lines(const std::string& text);

}  // namespace testsupport
