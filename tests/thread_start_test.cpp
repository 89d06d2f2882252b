// Reading on several threads in this process, through the real POSIX seam,
// while the system refuses what the threads need: a thread that will not
// start, pages for the threads' pool that it will not map, a log that
// cannot be read at an offset, processors it will not name. Each has a
// fallback (the threads that did start, or the run's own alone; a
// straight read; one processor),
// and the report, the exit status and standard error are the ones the run
// gives when nothing fails. This program's build reads on three workers
// in chunks of 61 bytes (tests/CMakeLists.txt).
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "platform/posix_system_calls.hpp"
#include "support/case_label.hpp"
#include "support/run_in_process.hpp"
#include "support/temp_dir.hpp"

namespace trovik {
namespace {

using testing::TempDir;

enum class Call { threadCreate, lseek, mmap, madvise };

// Which calls fail.
struct Faults {
  Call failing = Call::threadCreate;
  int failFrom = -1;  // the first call of `failing` to fail; -1: none
  int failCount = 0;  // how many fail from there; -1: all of them
};

// The faults of a run, and its calls: those that may fail counted on the
// run's own thread, which alone makes them (it opens every log and starts
// every worker), the reads at offsets on whichever worker makes them.
struct Injector {
  Faults faults;
  int threadCreates = 0;
  int lseeks = 0;
  int mmaps = 0;
  int madvises = 0;
  int lastAdvice = -1;  // of the last madvise() of the process, refused or not
  std::atomic<int> preads{0};

  bool failsNow(Call call, int& made) {
    const int number = made++;
    return call == faults.failing && faults.failFrom >= 0 && number >= faults.failFrom &&
           (faults.failCount < 0 || number < faults.failFrom + faults.failCount);
  }
};

Injector injector;

int failingThreadCreate(pthread_t* thread, const pthread_attr_t* attributes, void* (*body)(void*),
                        void* context) {
  if (injector.failsNow(Call::threadCreate, injector.threadCreates)) {
    return EAGAIN;
  }
  return realPosixSystemCalls().threadCreate(thread, attributes, body, context);
}

off_t failingLseek(int descriptor, off_t offset, int whence) {
  if (injector.failsNow(Call::lseek, injector.lseeks)) {
    errno = ESPIPE;
    return -1;
  }
  return realPosixSystemCalls().lseek(descriptor, offset, whence);
}

void* failingMmap(void* address, std::size_t length, int protection, int flags, int descriptor,
                  off_t offset) {
  if (injector.failsNow(Call::mmap, injector.mmaps)) {
    errno = ENOMEM;
    return MAP_FAILED;
  }
  return realPosixSystemCalls().mmap(address, length, protection, flags, descriptor, offset);
}

int failingMadvise(void* address, std::size_t length, int advice) {
  injector.lastAdvice = advice;
  if (injector.failsNow(Call::madvise, injector.madvises)) {
    errno = EINVAL;
    return -1;
  }
  return realPosixSystemCalls().madvise(address, length, advice);
}

ssize_t countingPread(int descriptor, void* into, std::size_t count, off_t offset) {
  ++injector.preads;
  return realPosixSystemCalls().pread(descriptor, into, count, offset);
}

using Outcome = testing::InProcessOutcome;

// Logs of many chunks each, with buyers carried across chunk edges and a
// Ctrl-Z that ends one of them early.
class ThreadStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prepare();
    clean = runOnce(Faults{});
    ASSERT_EQ(clean.exitStatus, 0);
    ASSERT_EQ(injector.threadCreates, 3);
    ASSERT_EQ(injector.lseeks, 4);  // the list and the three logs that open
  }

  void prepare() {
    const std::string many = testing::linesCarryingBuyers(400);
    dir.write("loglist.txt", "a.log b.log missing.log c.log\n");
    dir.write("a.log", many);
    dir.write("b.log", many.substr(0, 5000) + '\x1A' + many);
    dir.write("c.log", "[2] Bo purchased 5 Oak for ( 9)\n" + many);
    posixSystemCalls().threadCreate = failingThreadCreate;
    posixSystemCalls().lseek = failingLseek;
    posixSystemCalls().pread = countingPread;
    posixSystemCalls().mmap = failingMmap;
    posixSystemCalls().madvise = failingMadvise;
  }

  void TearDown() override { posixSystemCalls() = realPosixSystemCalls(); }

  Outcome runOnce(const Faults& faults) {
    injector.faults = faults;
    injector.threadCreates = 0;
    injector.lseeks = 0;
    injector.mmaps = 0;
    injector.madvises = 0;
    injector.preads = 0;
    return testing::runInProcessCatchingStandardError(dir);
  }

  static Faults failing(Call call, int from, int count) { return Faults{call, from, count}; }

  TempDir dir;
  Outcome clean;
};

// The first refused start ends the starting: with none started the run
// reads on its own thread, otherwise on the workers that run.
TEST_F(ThreadStartTest, ARunWhoseThreadsDoNotAllStartGoesOnWithThoseThatDidAndTheSameReport) {
  for (int from = 0; from < 3; ++from) {
    for (const int count : {1, -1}) {
      SCOPED_TRACE(::testing::Message() << "thread starts failing from " << from << ", " << count);
      EXPECT_EQ(runOnce(failing(Call::threadCreate, from, count)), clean);
      EXPECT_EQ(injector.threadCreates, from + 1);
      EXPECT_EQ(injector.preads > 0, from > 0) << "read at offsets only on workers";
    }
  }
}

// The pool's pages are mapped by the first run in a process that asks for
// threads, and kept: so each of these tests makes its faulty run first,
// then the clean one, in a process of its own, as ctest runs each test.
struct PagesCase {
  const char* label;
  Call refused;
  int threadCreates;  // in the run whose call was refused
};
TROVIK_PRINT_CASE_AS_LABEL(PagesCase)

class PoolPagesTest : public ThreadStartTest, public ::testing::WithParamInterface<PagesCase> {
 protected:
  void SetUp() override { prepare(); }
};

// Refused pages leave the run on its own thread; a refused advice against
// huge pages, only ever a request, changes nothing. The report, standard
// error and exit status are the next run's, which maps the pages and reads
// on the workers. Either way the pages were advised against huge pages,
// one of which a single touch would make resident whole.
TEST_P(PoolPagesTest, ARunWhosePoolsPagesAreRefusedGivesWhatTheRunOnWorkersGives) {
  const Outcome refused = runOnce(failing(GetParam().refused, 0, -1));
  if (injector.mmaps == 0) {
    GTEST_SKIP() << "an earlier test in this process mapped the pool's pages; run this one alone";
  }
  EXPECT_EQ(injector.threadCreates, GetParam().threadCreates);
  EXPECT_EQ(injector.preads > 0, GetParam().threadCreates > 0) << "read at offsets only on workers";
  clean = runOnce(Faults{});
  EXPECT_EQ(injector.threadCreates, 3);
  EXPECT_EQ(refused, clean);
  EXPECT_EQ(injector.lastAdvice, MADV_NOHUGEPAGE);
}

INSTANTIATE_TEST_SUITE_P(EachCall, PoolPagesTest,
                         ::testing::Values(PagesCase{"Map", Call::mmap, 0},
                                           PagesCase{"Advice", Call::madvise, 3}),
                         testing::labelOf<PagesCase>);

TEST_F(ThreadStartTest, ALogThatCannotBeReadAtOffsetsIsReadStraightWithTheSameReport) {
  for (int from = 0; from < 4; ++from) {
    for (const int count : {1, -1}) {
      SCOPED_TRACE(::testing::Message() << "offsets refused from file " << from << ", " << count);
      EXPECT_EQ(runOnce(failing(Call::lseek, from, count)), clean);
    }
  }
}

}  // namespace
}  // namespace trovik
