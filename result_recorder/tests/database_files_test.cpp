// The results database's files as another local user, a FIFO, or read-only
// media leave them: the writer refuses before it creates or writes anything
// and names the cause; the readers never block and read archives.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/testing/process_runner.h"
#include "result_recorder/results_reader.h"
#include "result_recorder/results_writer.h"
#include "result_recorder/tests/result_records.h"

namespace {

using namespace resultstest;
using testsupport::ChildProcess;
using testsupport::TempDir;

// Puts a results database and its side files into awkward states, runs the writer or the recorder
// program on them, and checks error text, exit status and output. The writer's refusals are a
// table of setups, each built in a fresh folder that is compared before and after open(). Most
// reader checks run the program as a child process with a time limit, so that a blocked open() is
// reported instead of waited for. Cases that need root are passed over or skipped without it.
constexpr uid_t kOtherUser = 65534;
const std::string kRecorder = RESULT_RECORDER_BIN;

// Every entry of a folder as lstat sees it: kind, owner, mode and, for a
// regular file, its bytes (a FIFO is never opened).
std::map<std::string, std::string> snapshot(const std::string& folder) {
  std::map<std::string, std::string> entries;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return entries;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat status {};
    lstat((folder + "/" + name).c_str(), &status);
    // st_mode holds the kind of the entry as well as its permissions, so a FIFO replaced by a
    // regular file shows up as a change.
    std::string text = std::to_string(status.st_mode) + " " + std::to_string(status.st_uid);
    if (S_ISREG(status.st_mode)) text += " " + testsupport::readFile(folder + "/" + name);
    entries[name] = text;
  }
  closedir(dir);
  return entries;
}

// The effective user is the one that owns the files this process creates.
std::string uidText() { return std::to_string(geteuid()); }

// One refusal: make builds the state at the path db, and message gives the text the writer's error
// must contain. Both are functions of db because each run has its own temporary folder.
struct SSetup {
  const char* name;
  bool needsRoot;  // gives files to another user
  std::function<void(const std::string& db)> make;
  std::function<std::string(const std::string& db)> message;
};

TEST(DatabaseFiles, WriterRefusesWhatAnotherUserCouldReachAndLeavesNothingBehind) {
  // A database the writer itself made, so that the one change a setup then makes is the only cause
  // for refusal.
  const auto own = [](const std::string& db) { store(db, {makeRecord(1, 0)}); };
  const SSetup setups[] = {
      {"database writable by others", false,
       [&](const std::string& db) {
         own(db);
         chmod(db.c_str(), 0666);
       },
       [](const std::string& db) {
         return db + ": refused: owner uid " + uidText() +
                ", mode 0666 (it must belong to this user or root and not be writable by others)";
       }},
      {"database of another user", true,
       [&](const std::string& db) {
         own(db);
         ASSERT_EQ(0, chown(db.c_str(), kOtherUser, kOtherUser));
       },
       [](const std::string& db) { return db + ": refused: owner uid 65534, mode 0640"; }},
      {"-wal of another user beside no database", true,
       [](const std::string& db) {
         // There is no database here, only the side file. The writer has to look at it before it
         // creates the database, or the snapshot would show a new file.
         testsupport::writeFile(db + "-wal", "");
         ASSERT_EQ(0, chown((db + "-wal").c_str(), kOtherUser, kOtherUser));
       },
       [](const std::string& db) { return db + ": " + db + "-wal refused: owner uid 65534"; }},
      {"-shm writable by others", false,
       [&](const std::string& db) {
         own(db);
         testsupport::writeFile(db + "-shm", "");
         chmod((db + "-shm").c_str(), 0666);
       },
       [](const std::string& db) {
         return db + ": " + db + "-shm refused: owner uid " + uidText();
       }},
      {"database with a second name", false,
       [&](const std::string& db) {
         // Both names lead to one inode, whose link count becomes 2; owner and mode stay
         // acceptable, so only that count can give the refusal.
         own(db);
         ASSERT_EQ(0, link(db.c_str(), (db + ".other").c_str()));
       },
       [](const std::string& db) {
         return db + ": refused: it has 2 names (a hard link to another file)";
       }},
      {"link in the database's place", false,
       [&](const std::string& db) {
         // The target is a good database, so it is the link itself that the writer refuses.
         // Readers differ: they follow such a link.
         own(db + ".target");
         ASSERT_EQ(0, symlink((db + ".target").c_str(), db.c_str()));
       },
       [](const std::string& db) { return db + ": is a symbolic link"; }},
      {"link planted as -shm", false,
       [](const std::string& db) {
         // The target holds a byte so that truncating or writing it through the link would change
         // the snapshot.
         testsupport::writeFile(db + ".target", "x");
         ASSERT_EQ(0, symlink((db + ".target").c_str(), (db + "-shm").c_str()));
       },
       [](const std::string& db) { return db + ": " + db + "-shm is a symbolic link"; }},
      {"FIFO in the database's place", false,
       [](const std::string& db) { ASSERT_EQ(0, mkfifo(db.c_str(), 0600)); },
       [](const std::string& db) { return db + ": is not a regular file"; }},
      {"FIFO as -wal", false,
       [](const std::string& db) { ASSERT_EQ(0, mkfifo((db + "-wal").c_str(), 0600)); },
       [](const std::string& db) { return db + ": " + db + "-wal is not a regular file"; }},
      {"folder in the database's place", false,
       [](const std::string& db) { ASSERT_EQ(0, mkdir(db.c_str(), 0700)); },
       [](const std::string& db) { return db + ": is not a regular file"; }},
  };
  for (const SSetup& setup : setups) {
    SCOPED_TRACE(setup.name);
    // Passes over this setup only; those that need no root still run.
    if (setup.needsRoot && geteuid() != 0) continue;  // only root can give a file away
    TempDir dir;
    const std::string db = dir / "r.sqlite";
    setup.make(db);
    // Taken after make, so it holds what the setup itself created and any later difference comes
    // from open().
    const auto before = snapshot(dir.path());
    CResultsWriter writer;
    std::string error;
    EXPECT_FALSE(writer.open(db, error));
    // A substring is enough, as several setups give only the beginning of the message.
    EXPECT_NE(std::string::npos, error.find(setup.message(db))) << error;
    EXPECT_EQ(before, snapshot(dir.path()));
  }
}

// The counterpart of the refusals: a file made by the writer must pass its own checks when opened
// again, and the second record must join the first.
TEST(DatabaseFiles, WriterStillCreatesAndReopensItsOwnFile) {
  TempDir dir;
  const std::string db = dir / "r.sqlite";
  store(db, {makeRecord(1, 0)});
  struct stat status {};
  ASSERT_EQ(0, stat(db.c_str(), &status));
  EXPECT_EQ(0640u, status.st_mode & 0777);
  store(db, {makeRecord(2, 0)});
  EXPECT_EQ(2u, readAll(db).size());
}

// Look at ended first: the status tells something only about a program that has exited.
struct SRun {
  bool ended;
  int status;
  std::string output, errors;
};

// TZ=UTC fixes the days and times that --list prints, whatever the zone of the machine: second
// 86400 is 1970-01-02 00:00:00.
SRun run(const std::vector<std::string>& argv) {
  ChildProcess::Options options;
  options.environment = {"TZ=UTC"};
  ChildProcess child(argv, options);
  const bool ended = child.wait(std::chrono::seconds(10));
  return {ended, child.exitCode(), child.output(), child.errors()};
}

TEST(DatabaseFiles, ReadersTakeOnlyRegularFilesAndNeverBlock) {
  TempDir dir;
  const std::string good = dir / "good.sqlite";
  // One record at second 86400 makes the expected line below: the day, the number of records, then
  // the first and last time.
  store(good, {makeRecord(86400, 0)});
  // A FIFO would hold a reader in open() until some writer came.
  const std::string fifo = dir / "fifo.sqlite";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  SRun result = run({kRecorder, "--list", fifo});
  ASSERT_TRUE(result.ended) << "--list blocked on a FIFO";
  EXPECT_EQ(1, result.status);
  EXPECT_NE(std::string::npos, result.errors.find(fifo + ": is not a regular file"))
      << result.errors;

  // The operator's link to a database is followed; a FIFO or a link as a
  // side file is refused, whoever reads.
  ASSERT_EQ(0, symlink(good.c_str(), (dir / "link.sqlite").c_str()));
  result = run({kRecorder, "--list", dir / "link.sqlite"});
  EXPECT_EQ(0, result.status) << result.errors;
  EXPECT_EQ("1970-01-02 1 00:00:00 00:00:00\n", result.output);
  // A reader leaves the side files behind (it cannot checkpoint).
  unlink((good + "-wal").c_str());
  // The results go unchecked because the files may not exist. They have to be gone, since mkfifo
  // and symlink fail on a name already taken.
  unlink((good + "-shm").c_str());
  ASSERT_EQ(0, mkfifo((good + "-wal").c_str(), 0600));
  result = run({kRecorder, "--list", good});
  ASSERT_TRUE(result.ended) << "--list blocked on a FIFO as -wal";
  EXPECT_NE(std::string::npos,
            result.errors.find(good + ": " + good + "-wal is not a regular file"))
      << result.errors;
  // With the FIFO removed, the link as -shm is the only thing left to refuse.
  ASSERT_EQ(0, unlink((good + "-wal").c_str()));
  ASSERT_EQ(0, symlink("/dev/null", (good + "-shm").c_str()));
  CResultsReader reader;
  std::string error;
  EXPECT_FALSE(reader.open(good, error));
  EXPECT_NE(std::string::npos, error.find(good + ": " + good + "-shm is a symbolic link")) << error;
}

// Runs `command` in a private mount namespace after binding `folder`
// read-only over itself; empty when no such namespace can be made here.
std::optional<SRun> runOnReadOnlyFolder(const std::string& folder,
                                        const std::vector<std::string>& command) {
  if (geteuid() != 0) return std::nullopt;
  // sh takes the first argument after the script as $0, here the folder, and the rest as "$@", the
  // command. The bind mount is made read-only by a second mount call; if either fails the shell
  // exits with 99. exec puts the command in the shell's place, so its own exit status comes back.
  const std::string script =
      "PATH=/usr/sbin:/usr/bin:/sbin:/bin; mount --bind \"$0\" \"$0\" && "
      "mount -o remount,bind,ro \"$0\" || exit 99; exec \"$@\"";
  // Private propagation keeps the read-only mount inside the new namespace: the rest of the
  // system, this test included, still sees the folder as writable.
  std::vector<std::string> argv = {"/usr/bin/unshare", "--mount", "--propagation", "private",
                                   "/bin/sh",          "-c",      script,          folder};
  argv.insert(argv.end(), command.begin(), command.end());
  SRun result = run(argv);
  // find() == 0 asks that the errors begin with "unshare:", so that the same word further on in a
  // message does not count.
  if (!result.ended || result.status == 99 || result.errors.find("unshare:") == 0) {
    return std::nullopt;
  }
  return result;
}

TEST(DatabaseFiles, ReadOnlyMediaAreReadOrRefusedSayingWhy) {
  TempDir dir;
  const std::string archive = dir / "archive";
  ASSERT_EQ(0, mkdir(archive.c_str(), 0755));
  const std::string clean = archive + "/clean.sqlite";
  store(clean, {makeRecord(86400, 0), makeRecord(86401, 0)});
  // The clean case is about a database without side files, so the writer must have left none when
  // it closed.
  ASSERT_FALSE(testsupport::fileExists(clean + "-shm"));
  // A copy taken while the recorder wrote: its last records are in the -wal
  // only, and the -shm was not copied.
  {
    // The writer stays open while the files are copied. Closing the last connection would normally
    // move the -wal into the database and delete it, and the copy would then lack nothing.
    CResultsWriter writer;
    std::string error;
    ASSERT_TRUE(writer.open(dir / "live.sqlite", error)) << error;
    ASSERT_TRUE(writer.append(makeRecord(86400, 0), error)) << error;
    ASSERT_TRUE(writer.commit(error)) << error;
    testsupport::writeFile(archive + "/copy.sqlite", testsupport::readFile(dir / "live.sqlite"));
    testsupport::writeFile(archive + "/copy.sqlite-wal",
                           testsupport::readFile(dir / "live.sqlite-wal"));
  }
  const auto result = runOnReadOnlyFolder(archive, {kRecorder, "--list", clean});
  if (!result) GTEST_SKIP() << "no private mount namespace here (needs root)";
  EXPECT_EQ(0, result->status) << result->errors;
  EXPECT_EQ("1970-01-02 2 00:00:00 00:00:01\n", result->output);

  // The first run has shown that the namespace can be made, so an empty result here is a failure
  // and not a reason to skip.
  const auto copy = runOnReadOnlyFolder(archive, {kRecorder, "--list", archive + "/copy.sqlite"});
  ASSERT_TRUE(copy);
  // Refusing is the point: listing the database file alone would silently leave out the records in
  // the -wal.
  EXPECT_EQ(1, copy->status);
  EXPECT_NE(std::string::npos,
            copy->errors.find(archive +
                              "/copy.sqlite-wal holds records not yet in the database "
                              "file, and " +
                              archive +
                              "/copy.sqlite-shm, which reading them needs, cannot be "
                              "made in " +
                              archive + " (Read-only file system)"))
      << copy->errors;
}

// A folder the reader may not write (another user's archive) is read the
// same way.
TEST(DatabaseFiles, ReaderReadsAFolderItMayNotWrite) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the reader as another user";
  TempDir dir;
  // Others may enter and read the folder but not create files in it, so the reader cannot make a
  // -shm there.
  ASSERT_EQ(0, chmod(dir.path().c_str(), 0755));
  const std::string db = dir / "r.sqlite";
  store(db, {makeRecord(86400, 0)});
  // The writer creates the file with mode 0640, which would keep the other user from reading it at
  // all.
  ASSERT_EQ(0, chmod(db.c_str(), 0644));
  // User, group and supplementary groups are all dropped; a group kept from root could still give
  // access that the test means to rule out.
  const SRun result = run({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                           kRecorder, "--list", db});
  ASSERT_TRUE(result.ended);
  EXPECT_EQ(0, result.status) << result.errors;
  EXPECT_EQ("1970-01-02 1 00:00:00 00:00:00\n", result.output);
  EXPECT_FALSE(testsupport::fileExists(db + "-shm"));
}

}  // namespace
