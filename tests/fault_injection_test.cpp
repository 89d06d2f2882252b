// Every system call of a small run failed in turn, SQLite-style: each
// kind of failure a call can meet, at each position that call takes in
// the run, with the whole run done in this process through the real POSIX
// seam. What must hold: an interrupted call and a short count change
// nothing; a read error names its file on one line, the status is 1 and
// the later logs are still read; a report that cannot be written gets one
// line, status 1, and holds a prefix of the complete report.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/posix_system_calls.hpp"
#include "support/report_text.hpp"
#include "support/run_in_process.hpp"
#include "support/temp_dir.hpp"

namespace trovik {
namespace {

using testing::TempDir;

enum class Call { open, read, write, close, fstat, fcntl, lseek, getrandom, affinity };
constexpr int kShortCount = -1;  // in place of an error: move only half the bytes

struct Fault {
  Call call = Call::open;
  int error = 0;  // an errno value, or kShortCount
};

// What the wrappers count and do. One run at a time, in this process.
struct Injector {
  bool armed = false;
  Fault fault;
  int countdown = 0;  // calls of fault.call still to let through
  bool fired = false;
  std::string firedOn;  // the file the failed call was for
  std::map<Call, int> calls;
  std::map<int, std::string> names;  // descriptor -> name it was opened by
  std::string standardError;
  // Standard error takes no byte and gives no reason, with errno still
  // saying EINTR from before.
  bool standardErrorTakesNothing = false;
  int standardErrorWrites = 0;

  // Whether this call of `call` is the one to fail; counts it either way.
  bool failsNow(Call call) {
    ++calls[call];
    if (!armed || fired || call != fault.call) {
      return false;
    }
    if (countdown-- > 0) {
      return false;
    }
    fired = true;
    return true;
  }
};

Injector injector;

const PosixSystemCalls& real() {
  return realPosixSystemCalls();
}

int failWith(int error) {
  errno = error;
  return -1;
}

int faultyOpen(const char* path, int flags, mode_t mode) {
  if (injector.failsNow(Call::open)) {
    injector.firedOn = path;
    return failWith(injector.fault.error);
  }
  const int handle = real().open(path, flags, mode);
  if (handle != -1) {
    injector.names[handle] = path;
  }
  return handle;
}

ssize_t faultyRead(int descriptor, void* into, std::size_t count) {
  if (injector.failsNow(Call::read)) {
    injector.firedOn = injector.names[descriptor];
    if (injector.fault.error != kShortCount) {
      return failWith(injector.fault.error);
    }
    count = count > 1 ? count / 2 : count;
  }
  return real().read(descriptor, into, count);
}

// Reads at an offset fail and fall short like any other read.
ssize_t faultyPread(int descriptor, void* into, std::size_t count, off_t offset) {
  if (injector.failsNow(Call::read)) {
    injector.firedOn = injector.names[descriptor];
    if (injector.fault.error != kShortCount) {
      return failWith(injector.fault.error);
    }
    count = count > 1 ? count / 2 : count;
  }
  return real().pread(descriptor, into, count, offset);
}

ssize_t faultyWrite(int descriptor, const void* bytes, std::size_t count) {
  if (injector.failsNow(Call::write)) {
    injector.firedOn = descriptor == STDERR_FILENO ? "" : injector.names[descriptor];
    if (injector.fault.error != kShortCount) {
      return failWith(injector.fault.error);
    }
    count = count > 1 ? count / 2 : count;
  }
  if (descriptor == STDERR_FILENO && injector.standardErrorTakesNothing) {
    // A writer that tried again and again would hang the test; this ends it.
    if (++injector.standardErrorWrites > 100) {
      return failWith(EIO);
    }
    errno = EINTR;
    return 0;
  }
  if (descriptor == STDERR_FILENO) {
    injector.standardError.append(static_cast<const char*>(bytes), count);
    return static_cast<ssize_t>(count);
  }
  return real().write(descriptor, bytes, count);
}

int faultyClose(int descriptor) {
  const bool fails = injector.failsNow(Call::close);
  if (fails) {
    injector.firedOn = injector.names[descriptor];
  }
  // The descriptor is released even when close reports a failure.
  const int result = real().close(descriptor);
  return fails ? failWith(injector.fault.error) : result;
}

int faultyFstat(int descriptor, struct stat* status) {
  if (injector.failsNow(Call::fstat)) {
    injector.firedOn = injector.names[descriptor];
    return failWith(injector.fault.error);
  }
  return real().fstat(descriptor, status);
}

int faultyFcntl(int descriptor, int command, int argument) {
  if (injector.failsNow(Call::fcntl)) {
    return failWith(injector.fault.error);
  }
  return real().fcntl(descriptor, command, argument);
}

off_t faultyLseek(int descriptor, off_t offset, int whence) {
  if (injector.failsNow(Call::lseek)) {
    injector.firedOn = injector.names[descriptor];
    errno = injector.fault.error;
    return -1;
  }
  return real().lseek(descriptor, offset, whence);
}

int faultyGetAffinity(pid_t process, std::size_t size, cpu_set_t* usable) {
  if (injector.failsNow(Call::affinity)) {
    return failWith(injector.fault.error);
  }
  return real().getAffinity(process, size, usable);
}

ssize_t faultyGetrandom(void* into, std::size_t count, unsigned flags) {
  if (injector.failsNow(Call::getrandom)) {
    return failWith(injector.fault.error);
  }
  return real().getrandom(into, count, flags);
}

using Outcome = testing::InProcessOutcome;

// A list of four names (one missing), a log of sales with LF ends, one of
// CR LF ends long enough to take three reads, and an empty one.
class FaultInjectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("loglist.txt", "a.log big.log gone.log e.log\n");
    dir.write("a.log",
              "[1] Ann purchased 3 Red Box for ( 12)\n[2] Bob purchased 1 Lamp for ( 5)\n");
    std::string big;
    for (int line = 0; big.size() < 300000; ++line) {
      big += "[3] Cy" + std::string(1, static_cast<char>('a' + line % 26)) +
             " purchased 2 Rope for ( 1)\r\nchat line\r\n";
    }
    dir.write("big.log", big);
    dir.write("e.log", "");
    posixSystemCalls() = {faultyOpen,      faultyRead,          faultyPread,       faultyWrite,
                          faultyClose,     faultyFstat,         faultyFcntl,       faultyLseek,
                          faultyGetrandom, real().threadCreate, faultyGetAffinity, real().mmap,
                          real().madvise};
    clean = runOnce(nullptr);
    ASSERT_EQ(clean.exitStatus, 0);
    ASSERT_EQ(clean.standardError, "");
    cleanCalls = injector.calls;
  }

  void TearDown() override { posixSystemCalls() = realPosixSystemCalls(); }

  Outcome runOnce(const Fault* fault, int position = 0, bool standardErrorTakesNothing = false) {
    injector = Injector{};
    injector.standardErrorTakesNothing = standardErrorTakesNothing;
    if (fault != nullptr) {
      injector.armed = true;
      injector.fault = *fault;
      injector.countdown = position;
    }
    const testing::InProcessRun run = testing::runInProcess(dir);
    return Outcome{run.exitStatus, run.report, injector.standardError};
  }

  // Runs the fault at every position its call takes in the clean run.
  template <typename Check>
  void atEveryPosition(Fault fault, Check check) {
    const int positions = cleanCalls[fault.call];
    ASSERT_GT(positions, 0);
    for (int position = 0; position < positions; ++position) {
      const Outcome outcome = runOnce(&fault, position);
      SCOPED_TRACE(::testing::Message() << "error " << fault.error << " at call " << position
                                        << " (on " << injector.firedOn << ")");
      ASSERT_TRUE(injector.fired);
      check(outcome, injector.firedOn);
    }
  }

  void expectClean(const Outcome& outcome) const {
    EXPECT_EQ(outcome.exitStatus, clean.exitStatus);
    EXPECT_EQ(outcome.standardError, clean.standardError);
    EXPECT_EQ(outcome.report, clean.report);
  }

  // Every log the complete run opened is opened in `outcome` too.
  void expectEveryLogStillRead(const Outcome& outcome) const {
    for (const char* line : {"openning log file: a.log\r\n", "openning log file: big.log\r\n",
                             "openning log file: e.log\r\n"}) {
      EXPECT_NE(outcome.report.find(line), std::string::npos) << line;
    }
  }

  TempDir dir;
  Outcome clean;
  std::map<Call, int> cleanCalls;
};

std::string problemLine(const std::string& action, const std::string& name, int error) {
  return "trovik-log-parser: " + action + " " + name + ": " + std::strerror(error) + "\n";
}

// The name hash's key comes from the system, once per run: without it, a
// log prepared against the one fixed key could crowd the tables' index.
TEST_F(FaultInjectionTest, EachRunDrawsOneHashKeyFromTheSystem) {
  EXPECT_EQ(cleanCalls[Call::getrandom], 1);
}

TEST_F(FaultInjectionTest, InterruptedCallsAndShortCountsChangeNothing) {
  for (const Fault fault : {Fault{Call::open, EINTR}, Fault{Call::read, EINTR},
                            Fault{Call::write, EINTR}, Fault{Call::close, EINTR},
                            Fault{Call::read, kShortCount}, Fault{Call::write, kShortCount}}) {
    atEveryPosition(fault,
                    [this](const Outcome& outcome, const std::string&) { expectClean(outcome); });
  }
}

// A log that cannot be read at an offset is read straight; a run that
// cannot learn its processors reads on one.
TEST_F(FaultInjectionTest, CallsWhoseFailureHasAFallbackChangeNothing) {
  for (const Fault fault :
       {Fault{Call::fcntl, EBADF}, Fault{Call::fcntl, EINVAL}, Fault{Call::getrandom, ENOSYS},
        Fault{Call::getrandom, EAGAIN}, Fault{Call::lseek, ESPIPE}, Fault{Call::lseek, EINVAL},
        Fault{Call::affinity, EINVAL}, Fault{Call::affinity, EPERM}}) {
    atEveryPosition(fault,
                    [this](const Outcome& outcome, const std::string&) { expectClean(outcome); });
  }
}

TEST_F(FaultInjectionTest, AReadErrorNamesItsFileAndTheRunGoesOn) {
  for (const int error : {EIO, EAGAIN, EISDIR}) {
    atEveryPosition(Fault{Call::read, error},
                    [this, error](const Outcome& outcome, const std::string& name) {
                      EXPECT_EQ(outcome.exitStatus, 1);
                      EXPECT_EQ(outcome.standardError, problemLine("cannot read", name, error));
                      if (name != "loglist.txt") {
                        expectEveryLogStillRead(outcome);
                      }
                    });
  }
}

// Where standard error takes nothing, the problem line is given up, not
// written again and again: the run ends, with the status it owes.
TEST_F(FaultInjectionTest, AStandardErrorThatTakesNothingIsGivenUpOn) {
  const Fault fault{Call::read, EIO};
  const Outcome outcome = runOnce(&fault, 0, true);
  ASSERT_TRUE(injector.fired);
  EXPECT_EQ(outcome.exitStatus, 1);
  EXPECT_EQ(outcome.standardError, "");
  EXPECT_EQ(injector.standardErrorWrites, 1);
}

TEST_F(FaultInjectionTest, AnInputThatFailsToOpenIsReportedAsNotOpened) {
  for (const Fault fault : {Fault{Call::open, ENOENT}, Fault{Call::open, EACCES},
                            Fault{Call::open, EMFILE}, Fault{Call::fstat, EIO}}) {
    atEveryPosition(fault, [fault](const Outcome& outcome, const std::string& name) {
      if (name == "output.txt") {
        EXPECT_EQ(outcome.exitStatus, 1);
        EXPECT_EQ(outcome.standardError, problemLine("cannot create", name, fault.error));
        return;
      }
      EXPECT_EQ(outcome.exitStatus, 0);
      EXPECT_EQ(outcome.standardError, "");
      const std::string line = name == "loglist.txt" ? "failed to open list file\r\n"
                                                     : "failed to open log file: " + name + "\r\n";
      EXPECT_NE(outcome.report.find(line), std::string::npos) << line;
    });
  }
}

TEST_F(FaultInjectionTest, AReportWriteErrorGivesOneLineAndAPrefixOfTheReport) {
  for (const int error : {ENOSPC, EIO, EAGAIN, EFBIG}) {
    atEveryPosition(Fault{Call::write, error},
                    [this, error](const Outcome& outcome, const std::string& name) {
                      ASSERT_EQ(name, "output.txt");
                      EXPECT_EQ(outcome.exitStatus, 1);
                      EXPECT_EQ(outcome.standardError, problemLine("cannot write", name, error));
                      EXPECT_TRUE(clean.report.starts_with(outcome.report));
                      EXPECT_LT(outcome.report.size(), clean.report.size());
                    });
  }
}

TEST_F(FaultInjectionTest, AFailedCloseOfTheReportIsAWriteErrorAndOfALogNothing) {
  atEveryPosition(Fault{Call::close, EIO}, [this](const Outcome& outcome, const std::string& name) {
    EXPECT_EQ(outcome.report, clean.report);
    if (name == "output.txt") {
      EXPECT_EQ(outcome.exitStatus, 1);
      EXPECT_EQ(outcome.standardError, problemLine("cannot write", name, EIO));
    } else {
      EXPECT_EQ(outcome.exitStatus, 0);
      EXPECT_EQ(outcome.standardError, "");
    }
  });
}

}  // namespace
}  // namespace trovik
