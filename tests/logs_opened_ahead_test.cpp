// The next log is opened while the one before it is read on the threads,
// so that the workers go straight on to it. Here in this process, through
// the real POSIX seam, on three workers in chunks of 61 bytes
// (tests/CMakeLists.txt), each report is held against the one the same
// run gives on a single thread, where every log opens at its turn: that
// early open is the log's one open, and its failure is the log's, but for
// a want of free handles that the log still open causes; a log that may
// be the report waits for its turn; and a log's last chunk reads on to
// wherever its text ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <system_error>

#include "platform/posix_system_calls.hpp"
#include "support/run_in_process.hpp"
#include "support/temp_dir.hpp"

namespace trovik {
namespace {

using testing::TempDir;

// What the wrappers do. Opens and thread starts happen on the run's own
// thread; reads happen on the workers too, so what they share is atomic.
struct Injector {
  bool threadsRefused = false;
  std::string failingName;  // the name whose opens fail
  int failingError = 0;
  int failsLeft = 0;  // how many of its opens fail, from its first
  // Instead: its every open fails while another log is open, as under a
  // limit on open files that the other log reaches.
  bool failsWhileALogIsOpen = false;
  int failuresMade = 0;  // opens failed so far
  bool reportIdentityRefused = false;
  std::atomic<int> reportDescriptor = -1;
  std::atomic<int> growingDescriptor = -1;
  std::atomic<bool> grown = false;
  std::string growingPath;
  std::string growth;
  // The descriptors open now, and the reads made on one that was not.
  std::mutex descriptorsLock;
  std::set<int> openDescriptors;
  std::set<int> openLogs;
  std::atomic<int> readsOfClosed = 0;
};

Injector injector;

const PosixSystemCalls& real() {
  return realPosixSystemCalls();
}

int refusingThreadCreate(pthread_t* thread, const pthread_attr_t* attributes, void* (*body)(void*),
                         void* context) {
  if (injector.threadsRefused) {
    return EAGAIN;
  }
  return real().threadCreate(thread, attributes, body, context);
}

bool isLog(const std::string& path) {
  return path.size() > 4 && path.compare(path.size() - 4, 4, ".log") == 0;
}

bool opensFail(const char* path) {
  if (path != injector.failingName) {
    return false;
  }
  if (injector.failsWhileALogIsOpen) {
    const std::lock_guard<std::mutex> guard(injector.descriptorsLock);
    return !injector.openLogs.empty();
  }
  if (injector.failsLeft > 0) {
    --injector.failsLeft;
    return true;
  }
  return false;
}

int failingOpen(const char* path, int flags, mode_t mode) {
  if (opensFail(path)) {
    ++injector.failuresMade;
    errno = injector.failingError;
    return -1;
  }
  const int descriptor = real().open(path, flags, mode);
  if (descriptor != -1) {
    const std::lock_guard<std::mutex> guard(injector.descriptorsLock);
    injector.openDescriptors.insert(descriptor);
    if (isLog(path)) {
      injector.openLogs.insert(descriptor);
    }
  }
  if (std::strcmp(path, "output.txt") == 0) {
    injector.reportDescriptor = descriptor;
  } else if (!injector.growingPath.empty() && path == std::string("grows.log")) {
    injector.growingDescriptor = descriptor;
  }
  return descriptor;
}

// The run fetches the report's identity with the one fstat it makes on
// the report.
int refusingFstat(int descriptor, struct stat* status) {
  if (injector.reportIdentityRefused && descriptor == injector.reportDescriptor) {
    errno = EIO;
    return -1;
  }
  return real().fstat(descriptor, status);
}

// At the first read of grows.log, by whichever thread makes it, the log
// grows by `growth`: after it opened, before any of it is read.
void growOnFirstRead(int descriptor) {
  if (descriptor != injector.growingDescriptor || injector.grown.exchange(true)) {
    return;
  }
  const int appender = real().open(injector.growingPath.c_str(), O_WRONLY | O_APPEND, 0);
  ASSERT_NE(appender, -1);
  ASSERT_EQ(real().write(appender, injector.growth.data(), injector.growth.size()),
            static_cast<ssize_t>(injector.growth.size()));
  real().close(appender);
}

ssize_t growingRead(int descriptor, void* into, std::size_t count) {
  growOnFirstRead(descriptor);
  return real().read(descriptor, into, count);
}

int trackingClose(int descriptor) {
  {
    const std::lock_guard<std::mutex> guard(injector.descriptorsLock);
    injector.openDescriptors.erase(descriptor);
    injector.openLogs.erase(descriptor);
  }
  return real().close(descriptor);
}

// The workers read logs at offsets; each such read is checked against the
// descriptors open now.
ssize_t growingPread(int descriptor, void* into, std::size_t count, off_t offset) {
  {
    const std::lock_guard<std::mutex> guard(injector.descriptorsLock);
    if (injector.openDescriptors.count(descriptor) == 0) {
      ++injector.readsOfClosed;
    }
  }
  growOnFirstRead(descriptor);
  return real().pread(descriptor, into, count, offset);
}

using Outcome = testing::InProcessOutcome;

// The first open of the log `name` fails with `error`; or, while another
// log is open, its every open.
struct OpenFault {
  std::string name;
  int error = 0;
  bool whileALogIsOpen = false;
};

// Logs of many chunks each, one that a Ctrl-Z ends early, one missing.
class LogsOpenedAheadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string many = testing::linesCarryingBuyers(300);
    dir.write("loglist.txt", "a.log b.log missing.log c.log d.log\n");
    dir.write("a.log", many);
    dir.write("b.log", many.substr(0, 3000) + '\x1A' + many);
    dir.write("c.log", "[2] Bo purchased 5 Oak for ( 9)\n");
    dir.write("d.log", many);
    PosixSystemCalls& calls = posixSystemCalls();
    calls.threadCreate = refusingThreadCreate;
    calls.open = failingOpen;
    calls.fstat = refusingFstat;
    calls.read = growingRead;
    calls.pread = growingPread;
    calls.close = trackingClose;
  }

  void TearDown() override { posixSystemCalls() = realPosixSystemCalls(); }

  // The run on the threads, or on one thread with every log opened at its
  // turn; with `fault`, if it names a log.
  Outcome runOnce(bool straight, const OpenFault& fault = {}, bool reportIdentityRefused = false) {
    injector.threadsRefused = straight;
    injector.failingName = fault.name;
    injector.failingError = fault.error;
    injector.failsLeft = fault.name.empty() || fault.whileALogIsOpen ? 0 : 1;
    injector.failsWhileALogIsOpen = fault.whileALogIsOpen;
    injector.failuresMade = 0;
    injector.reportIdentityRefused = reportIdentityRefused;
    injector.reportDescriptor = -1;
    injector.growingDescriptor = -1;
    injector.grown = false;
    injector.readsOfClosed = 0;
    injector.openDescriptors.clear();
    injector.openLogs.clear();
    const Outcome done = testing::runInProcessCatchingStandardError(dir);
    // Every file the run opened, it closed again, a log opened only to
    // try the open once more included.
    EXPECT_TRUE(injector.openDescriptors.empty()) << "files left open";
    return done;
  }

  TempDir dir;
};

TEST_F(LogsOpenedAheadTest, TheReportIsTheOneOfAStraightRead) {
  const Outcome straight = runOnce(true);
  ASSERT_EQ(straight.exitStatus, 0);
  ASSERT_NE(straight.report.find("failed to open log file: missing.log\r\n"), std::string::npos);
  EXPECT_EQ(runOnce(false), straight);
}

// A log's file is closed only once no worker reads it: b.log's Ctrl-Z
// ends its text while workers still read the chunks after it, which are
// dropped, and the log is not done until they are in.
TEST_F(LogsOpenedAheadTest, NoLogIsClosedWhileAWorkerStillReadsIt) {
  for (int run = 0; run < 20; ++run) {
    runOnce(false);
    ASSERT_EQ(injector.readsOfClosed, 0) << "run " << run;
  }
}

// b.log and d.log open while the log before them is read; a.log, the
// first, and c.log, after a log that failed to open, open at their turn.
// Where the log still open is what leaves no free handle, the log opens
// at its turn, once the one before it is closed, as on one thread.
TEST_F(LogsOpenedAheadTest, AnOpenAheadThatTheLogStillOpenLeavesNoHandleIsMadeAtTheLogsTurn) {
  const Outcome straight = runOnce(true);
  for (const char* name : {"b.log", "d.log"}) {
    for (const int error : {EMFILE, ENFILE}) {
      SCOPED_TRACE(::testing::Message() << name << ", error " << error);
      const OpenFault limit{name, error, true};
      EXPECT_EQ(runOnce(false, limit), straight);
      // The open ahead met the limit, and its second try too.
      EXPECT_EQ(injector.failuresMade, 2);
      EXPECT_EQ(runOnce(true, limit), straight);
      EXPECT_EQ(injector.failuresMade, 0);
    }
  }
}

// Any other failure stands, and so does a want of handles that a second
// try at once does not meet, which was not the open log's doing: the log
// failed to open, as a straight run that met the same failure at the
// log's turn says.
TEST_F(LogsOpenedAheadTest, AFailureOfAnOpenThatIsNotTheOpenLogsDoingIsTheLogsFailureToOpen) {
  for (const char* name : {"a.log", "b.log", "c.log", "d.log"}) {
    for (const int error : {ENOENT, EACCES, EIO, EMFILE, ENFILE}) {
      SCOPED_TRACE(::testing::Message() << name << ", error " << error);
      const Outcome onThreads = runOnce(false, {name, error});
      EXPECT_EQ(injector.failuresMade, 1);
      EXPECT_EQ(onThreads, runOnce(true, {name, error}));
      EXPECT_EQ(injector.failuresMade, 1);
      EXPECT_NE(onThreads.report.find("failed to open log file: " + std::string(name) + "\r\n"),
                std::string::npos);
    }
  }
}

// A link named as a sale line's marker makes the report's own "openning"
// line a sale, which a read any earlier than the log's turn would miss.
TEST_F(LogsOpenedAheadTest, ALinkToTheReportIsReadAtItsTurnWhetherOrNotTheReportsIdentityIsKnown) {
  dir.write("loglist.txt", "a.log purchased) d.log");
  std::error_code failure;
  std::filesystem::create_symlink("output.txt", dir.pathOf("purchased)"), failure);
  ASSERT_FALSE(failure) << failure.message();
  const Outcome straight = runOnce(true);
  ASSERT_NE(straight.report.find("openning log file: purchased)\r\n"), std::string::npos);
  for (const bool identityRefused : {false, true}) {
    SCOPED_TRACE(::testing::Message() << "report's identity refused: " << identityRefused);
    EXPECT_EQ(runOnce(false, {}, identityRefused), straight);
  }
}

// The log opened ahead grows before any of it is read: its last chunk,
// the one that reaches the size it had when it opened, reads on to its
// new end, as a straight read does.
TEST_F(LogsOpenedAheadTest, ALogThatGrowsAfterItOpenedIsReadToItsNewEnd) {
  dir.write("loglist.txt", "a.log grows.log c.log");
  dir.write("grows.log", "[3] Cy purchased 1 Cup for ( 4)\n");
  injector.growingPath = dir.pathOf("grows.log");
  injector.growth.clear();
  for (int line = 0; line < 40; ++line) {
    injector.growth += "[4] Di purchased 2 Jar for ( " + std::to_string(line) + ")\n";
  }
  const Outcome straight = runOnce(true);
  ASSERT_NE(straight.report.find(" Jar 80\r\n"), std::string::npos);
  dir.write("grows.log", "[3] Cy purchased 1 Cup for ( 4)\n");
  EXPECT_EQ(runOnce(false), straight);
}

}  // namespace
}  // namespace trovik
