/*
 * Starts programs with fork and execv, follows them with wait4, and reads their output back from
 * files in a temporary folder. The exit code doubles as the mark that the child was reaped: once
 * reap() has set it, the pid is neither signalled nor waited on again, as the kernel may give it
 * to another process. The timed waits share one polling loop, waitUntil(), whose condition does
 * the reaping as a side effect.
 */
#include "common/testing/process_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "common/exit_status.h"

namespace testsupport {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/stress_test_XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a writable, null-terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = buffer.data();
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Tests may leave read-only folders behind; make them removable first.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // Done before the iterator steps on, because that step opens the folder to descend into it.
    if (it->is_directory(ignored)) ::chmod(it->path().c_str(), 0700);
  }
  std::filesystem::remove_all(path_, ignored);
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const Options& options) {
  const std::string outPath = capture_ / "stdout";
  const std::string errPath = capture_ / "stderr";
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  // A failed fork leaves pid -1: the child never runs and never ends, which
  // a test sees as a failed wait and the measurement as a failed start.
  pid_ = fork();
  if (pid_ == 0) {
    const bool ownOutput = options.outputFd >= 0;
    const int out =
        ownOutput ? options.outputFd : ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err =
        ownOutput ? options.outputFd : ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in = ::open("/dev/null", O_RDONLY);
    // _exit rather than exit: the child holds copies of the parent's unflushed stdio buffers and
    // exit handlers, and must not run either.
    if (out < 0 || err < 0 || in < 0) _exit(kExitChildSetupFailed);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    for (const auto& entry : options.environment) putenv(const_cast<char*>(entry.c_str()));
    if (options.ignoreSigterm) ::signal(SIGTERM, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    // The signal mask survives execv, so signals the parent keeps blocked would otherwise stay
    // blocked in the program.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Does no PATH search, so argv[0] has to be a path, and returns only when it fails.
    execv(args[0], args.data());
    _exit(kExitExecFailed);
  }
}

ChildProcess::~ChildProcess() {
  if (!exitCode_ && started()) {
    ::kill(pid_, SIGKILL);
    reap(true);
  }
}

void ChildProcess::signal(int signalNumber) const {
  // Both checks matter: kill() on pid -1 would reach every process the caller may signal, and a
  // reaped pid may already belong to another one.
  if (started() && !exitCode_) ::kill(pid_, signalNumber);
}

bool ChildProcess::reap(bool block) {
  int status = 0;
  pid_t done;
  // Without block, wait4 returns 0 while the child still runs, which the comparison with pid_
  // turns into false.
  while ((done = ::wait4(pid_, &status, block ? 0 : WNOHANG, &usage_)) < 0 && errno == EINTR) {
  }
  if (done != pid_) return false;
  // A child ended by SIGTERM (15) gives 128 + 15 = 143, as a shell reports it.
  exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

bool ChildProcess::running() {
  // Without a child, waiting on pid -1 would reap some other child.
  if (exitCode_ || !started()) return false;
  return !reap(false);
}

bool ChildProcess::wait(std::chrono::milliseconds timeout) {
  return waitUntil([this] { return !running(); }, timeout);
}

bool ChildProcess::waitStopped(std::chrono::milliseconds timeout) {
  bool stopped = false;
  waitUntil(
      [&] {
        siginfo_t info{};
        if (!started() || exitCode_) return true;
        // With WNOHANG, waitid also returns 0 when there is no stop to report; si_pid, zeroed
        // above, then stays 0. A stop found here is consumed, so another waitStopped() needs a new
        // stop.
        if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WSTOPPED | WNOHANG) == 0 &&
            info.si_pid == pid_) {
          stopped = true;
        }
        // An ended child can no longer stop, so its end finishes the wait early with stopped still
        // false.
        return stopped || !running();
      },
      timeout);
  return stopped;
}

void ChildProcess::waitToEnd() {
  if (!exitCode_ && started()) reap(true);
}

double ChildProcess::cpuSeconds() const {
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage_.ru_utime) + seconds(usage_.ru_stime);
}

std::string ChildProcess::output() const { return readFile(capture_ / "stdout"); }
std::string ChildProcess::errors() const { return readFile(capture_ / "stderr"); }

bool ChildProcess::waitForOutput(const std::string& text, std::chrono::milliseconds timeout) {
  return waitUntil([&] { return output().find(text) != std::string::npos; }, timeout);
}

// A file that cannot be opened reads as empty text, with no error.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Folders get no entry of their own, so an empty one leaves no trace in the result.
FileTree readTree(const std::string& folder) {
  FileTree tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    tree[std::filesystem::relative(entry.path(), folder).string()] =
        readFile(entry.path().string());
  }
  return tree;
}

void writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path);
}

// stat follows links: a folder counts as existing, a link to nothing does not.
bool fileExists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

// The condition is looked at before the clock, so even a zero timeout checks it once, and it gets
// a last look after the final sleep.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // The interval between looks at the condition, not a wait for an event.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

bool sleepsIn(pid_t id, const std::string& kernelFunction) {
  return readFile("/proc/" + std::to_string(id) + "/wchan").find(kernelFunction) !=
         std::string::npos;
}

// A closing line feed adds no empty line: "a\nb\n" gives two lines, "a\n\nb" three.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

}  // namespace testsupport
