// What scripts/emulate.sh refuses before it builds or starts anything, and
// the scripts' immunity to a caller's CDPATH.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "emulation_control/tests/emulate_script.h"

namespace {

using emulatetest::contains;
using emulatetest::kScript;
using emulatetest::kSourceDir;
using testsupport::ChildProcess;
using testsupport::fileExists;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;
using namespace std::chrono_literals;

// A recorded day needs only its two file names to pass the checks.
void recordDay(const TempDir& folder, const std::string& day, const std::string& files = "MT") {
  for (char kind : files) writeFile(folder / ("qbx1_" + day + kind + ".stress"), "0\n");
}

// No build tree where the programs would be: every refusal below must come
// before the script looks for them (or builds them on a fresh clone).
ChildProcess::Options withoutPrograms() {
  ChildProcess::Options options;
  options.environment = {"EMULATE_BIN_DIR=/nonexistent/build", "TZ=UTC"};
  return options;
}

// Another run holding a folder: a process that holds the lock itself, so
// that ending it frees the folder.
class CLockHolder {
 public:
  explicit CLockHolder(const std::string& folder)
      : process_({"/bin/bash", "-c", "exec 9<\"$0\" && flock 9 && exec /bin/sleep 60", folder}) {
    EXPECT_TRUE(testsupport::waitUntil([&] {
      ChildProcess probe({"/usr/bin/flock", "-n", folder, "/bin/true"});
      return probe.wait() && probe.exitCode() != 0;
    }));
  }
  void release() {
    process_.signal(SIGKILL);
    process_.wait();
  }

 private:
  ChildProcess process_;
};

struct SRefusal {
  std::vector<std::string> arguments;
  std::string errors;  // the whole standard error
};

void expectRefusals(const std::vector<SRefusal>& cases, const ChildProcess::Options& options) {
  for (const SRefusal& c : cases) {
    SCOPED_TRACE(c.errors);
    std::vector<std::string> argv{kScript};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    ChildProcess script(argv, options);
    ASSERT_TRUE(script.wait(30s));
    EXPECT_EQ(1, script.exitCode());
    EXPECT_EQ(c.errors, script.errors());
    EXPECT_FALSE(contains(script.output(), "building")) << script.output();
  }
}

// Wrong words and folders cost no build: refused before the programs are
// looked for.
TEST(EmulateChecks, RefusesABadStartBeforeBuildingAnything) {
  TempDir empty, whole, plain;
  recordDay(whole, "2024_03_07");
  testsupport::writeFile(plain / "file", "");
  const std::string usage =
      "usage: " + kScript +
      " [--overwrite] [--tz ZONE] [--view [--rate N] [--keep-view]] [RECORDING_DIR] [OUTPUT_DIR]\n";
  expectRefusals(
      {
          {{"a", "b", "c"}, usage},
          {{"--colour"}, usage},
          {{"--tz"}, usage},
          {{empty / "missing"}, "emulate: " + (empty / "missing") + " is not a folder\n"},
          {{whole.path(), plain / "file/reports"},
           "emulate: cannot create the output folder " + (plain / "file/reports") + "\n"},
      },
      withoutPrograms());
}

// What the replay's own checks find (the recording, the zone), and the days
// already there: refused before anything is started, nothing of the earlier
// run touched.
TEST(EmulateChecks, RefusesARecordingTheReplayWouldReadInPart) {
  TempDir empty, unpaired, whole, used, zoneOutput;
  recordDay(unpaired, "2024_03_07");
  recordDay(unpaired, "2024_03_08", "M");
  recordDay(unpaired, "2024_03_09", "T");
  recordDay(whole, "2024_03_07");
  recordDay(whole, "2024_03_08");
  const std::string report = used / "qbx1_2024_03/qbx1_2024_03_08_TirelS.trl";
  ASSERT_EQ(0, ::system(("mkdir -p " + used / "qbx1_2024_03").c_str()));
  writeFile(report, "an earlier run's report\n");
  ChildProcess::Options options;
  options.environment = {"EMULATE_BIN_DIR=" EMULATE_BIN_DIR, "TZ=UTC"};
  expectRefusals(
      {
          {{empty.path()},
           "emulate: no recorded days (qbx1_YYYY_MM_DDM.stress with its T file) in " +
               empty.path() + "\n"},
          {{unpaired.path()},
           "emulate: " + (unpaired / "qbx1_2024_03_08M.stress") +
               " has no T file qbx1_2024_03_08T.stress\n"
               "emulate: " +
               (unpaired / "qbx1_2024_03_09T.stress") +
               " has no M file qbx1_2024_03_09M.stress\n"
               "emulate: the recording in " +
               unpaired.path() + " is incomplete: every day needs its M and its T file\n"},
          {{"--tz", "Mars/Olympus", whole.path(), zoneOutput.path()},
           "emulate: unknown time zone Mars/Olympus (a name under /usr/share/zoneinfo, e.g. "
           "Europe/Berlin)\n"},
          {{whole.path(), used.path()},
           "emulate: already there: " + report + "\nemulate: " + used.path() +
               " already holds results of the days in this recording; give --overwrite to "
               "replace them, or choose another output folder\n"},
      },
      options);
  EXPECT_EQ("an earlier run's report\n", readFile(report));
}

// The stored results of the recorded days are counted by the recorder, with
// its own checks of the file: a FIFO there never holds the script, and a
// root run never reads or clears another user's file.
TEST(EmulateChecks, RefusesAResultsDatabaseItMustNotOpen) {
  TempDir recording;
  recordDay(recording, "2024_03_07");
  ChildProcess::Options options;
  options.environment = {"EMULATE_BIN_DIR=" EMULATE_BIN_DIR, "TZ=UTC"};
  struct Case {
    const char* name;
    std::function<void(const std::string& database)> make;
    std::string cause;  // in the message, after the database's path
  };
  const Case cases[] = {
      {"FIFO", [](const std::string& db) { ASSERT_EQ(0, mkfifo(db.c_str(), 0600)); },
       "is not a regular file"},
      {"link", [](const std::string& db) { ASSERT_EQ(0, symlink("/etc/passwd", db.c_str())); },
       "is a symbolic link"},
      {"FIFO as -wal",
       [](const std::string& db) {
         writeFile(db, "");
         ASSERT_EQ(0, mkfifo((db + "-wal").c_str(), 0600));
       },
       "-wal is not a regular file"},
      {"writable by others",
       [](const std::string& db) {
         writeFile(db, "");
         ASSERT_EQ(0, chmod(db.c_str(), 0666));
       },
       "refused: owner uid " + std::to_string(geteuid()) + ", mode 0666"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir output;
    const std::string database = output / "results.sqlite";
    c.make(database);
    ChildProcess script({kScript, recording.path(), output.path()}, options);
    ASSERT_TRUE(script.wait(30s)) << "the script blocked";
    EXPECT_EQ(1, script.exitCode());
    EXPECT_EQ(0u, script.errors().find("emulate: " + database)) << script.errors();
    EXPECT_TRUE(contains(script.errors(), c.cause)) << script.errors();
    EXPECT_FALSE(contains(script.output(), "time zone:")) << "the run started";
  }
}

TEST(EmulateChecks, HelpNamesTheOptions) {
  ChildProcess script({kScript, "--help"}, withoutPrograms());
  ASSERT_TRUE(script.wait(30s));
  EXPECT_EQ(0, script.exitCode());
  for (const char* part : {"usage: ", "--overwrite", "--tz ZONE", "default UTC"}) {
    EXPECT_TRUE(contains(script.output(), part)) << part;
  }
}

// Two runs into one output folder at once would mix reports and results.
TEST(EmulateChecks, RefusesAnOutputFolderInUse) {
  TempDir recording, output;
  recordDay(recording, "2024_03_07");
  CLockHolder holder(output.path());
  ChildProcess script({kScript, recording.path(), output.path()}, withoutPrograms());
  ASSERT_TRUE(script.wait(30s));
  EXPECT_EQ(1, script.exitCode());
  EXPECT_EQ("emulate: " + output.path() + " is in use by another emulation run\n", script.errors());
}

// A CDPATH naming a decoy tree must not choose the folder a script works in:
// test.sh would run the decoy's scripts/install_deps.sh as root. Each script
// runs here from a copy of the tree whose next step is a stub that leaves a
// marker and stops the script.
TEST(EmulateChecks, CdpathNeverChoosesTheFolder) {
  TempDir tree, decoy;
  ASSERT_EQ(0, ::system(("mkdir -p " + tree / "scripts " + tree / ".ci " + decoy / "scripts " +
                         decoy / ".ci")
                            .c_str()));
  for (const TempDir* root : {&tree, &decoy}) {
    for (const char* name :
         {"scripts/install_deps.sh", "scripts/test.sh", "scripts/check_format.sh"}) {
      writeFile(*root / name, "#!/bin/sh\necho \"$0\" >> " + (*root / "ran") + "\nexit 3\n");
      ASSERT_EQ(0, ::chmod((*root / name).c_str(), 0755));
    }
  }
  struct Case {
    std::string script;   // copied from the source tree
    std::string stubbed;  // the stub it must reach
  };
  const Case cases[] = {
      {".ci/run", "scripts/check_format.sh"},  // its first step
      {"scripts/test.sh", "scripts/install_deps.sh"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    writeFile(tree / c.script, readFile(kSourceDir + "/" + c.script));
    ASSERT_EQ(0, ::chmod((tree / c.script).c_str(), 0755));
    writeFile(tree / "ran", "");
    ChildProcess run({"/bin/bash", "-c", "cd \"$1\" && CDPATH=\"$2\" " + c.script + "; exit $?",
                      "-", tree.path(), decoy.path()});
    ASSERT_TRUE(run.wait(30s));
    EXPECT_EQ(3, run.exitCode()) << run.output() << run.errors();
    EXPECT_EQ(c.stubbed + "\n", readFile(tree / "ran"))
        << "the stub of the decoy or none ran instead";
  }
  EXPECT_FALSE(fileExists(decoy / "ran"));
}

// Two runs at once never both build in one build folder: a run that finds
// the folder held by another waits for it and runs the programs as they are.
TEST(EmulateChecks, LeavesTheBuildToTheRunHoldingTheBuildFolder) {
  TempDir tree, recording, output;
  ASSERT_EQ(0, ::system(("mkdir -p " + tree / "scripts " + tree / "build-emulate").c_str()));
  for (const char* name : {"emulate.sh", "emulation_run.sh", "emulation_summary.sh"}) {
    const std::string copy = tree / ("scripts/" + std::string(name));
    writeFile(copy, readFile(kSourceDir + "/scripts/" + name));
    ASSERT_EQ(0, ::chmod(copy.c_str(), 0755));
  }
  recordDay(recording, "2024_03_07");
  CLockHolder holder(tree / "build-emulate");
  ChildProcess::Options options;
  options.environment = {"TZ=UTC"};
  ChildProcess script({tree / "scripts/emulate.sh", recording.path(), output.path()}, options);
  ASSERT_TRUE(script.waitForOutput("another emulation run is using " + tree.path() +
                                   "/build-emulate; running its programs as they are\n"));
  EXPECT_FALSE(script.wait(500ms)) << "did not wait for the other run's build";
  holder.release();
  ASSERT_TRUE(script.wait(30s));
  EXPECT_EQ(1, script.exitCode());
  EXPECT_EQ("emulate: stress_service is missing in " + tree.path() + "/build-emulate\n",
            script.errors());
  EXPECT_FALSE(contains(script.output(), "building")) << script.output();
}

}  // namespace
