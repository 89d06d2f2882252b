// POSIX form of the platform seam: the file system and the process.
//
// Opening with O_NONBLOCK is what keeps a FIFO or a device from stalling the
// run: a FIFO with no writer opens at once and is then refused by the
// regular-file check; an output FIFO with no reader fails with ENXIO. Inputs
// stay non-blocking for the whole read, since some files pass the check
// and still block in read() (on FUSE or network mounts, or kernel files
// such as /proc/kmsg): such a read fails with EAGAIN instead of waiting.
// The report is switched back to blocking writes once it is open.
//
// No file ever takes descriptor 0, 1 or 2: a log there would be where
// problem lines go, or the report where something else writes.
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include "platform/file_system.hpp"
#include "platform/posix_system_calls.hpp"
#include "platform/process.hpp"
#include "platform/threads.hpp"

namespace trovik {
namespace {

int systemOpen(const char* path, int flags, mode_t mode) {
  return open(path, flags, mode);
}
int systemFcntl(int descriptor, int command, int argument) {
  return fcntl(descriptor, command, argument);
}
ssize_t systemGetrandom(void* into, std::size_t count, unsigned flags) {
  return getrandom(into, count, flags);
}

constexpr PosixSystemCalls kRealCalls{systemOpen,
                                      read,
                                      pread,
                                      write,
                                      close,
                                      fstat,
                                      systemFcntl,
                                      lseek,
                                      systemGetrandom,
                                      pthread_create,
                                      sched_getaffinity,
                                      mmap,
                                      madvise};
PosixSystemCalls calls = kRealCalls;

// Opens `path`, retrying a call that a signal interrupted.
int openRetrying(const char* path, int flags, mode_t mode) {
  while (true) {
    const int handle = calls.open(path, flags, mode);
    if (handle != -1 || errno != EINTR) {
      return handle;
    }
  }
}

constexpr int kInputFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
constexpr int kOutputFlags = O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
constexpr mode_t kOutputMode = 0666;  // ordinary attributes; the umask applies
constexpr int kFirstFileDescriptor = STDERR_FILENO + 1;

void clearNonBlocking(int handle) {
  const int flags = calls.fcntl(handle, F_GETFL, 0);
  if (flags != -1) {
    // A failure only leaves O_NONBLOCK set, which regular files ignore.
    static_cast<void>(calls.fcntl(handle, F_SETFL, flags & ~O_NONBLOCK));
  }
}

FileIdentity identityIn(const struct stat& status) {
  return FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                      static_cast<std::uint64_t>(status.st_ino), true};
}

bool isRegularFile(int handle, InputFile& file, SystemError& error) {
  struct stat status {};
  if (calls.fstat(handle, &status) != 0) {
    error = errno;
    return false;
  }
  if (S_ISREG(status.st_mode)) {
    file.sizeAtOpen = status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
    file.identity = identityIn(status);
    return true;
  }
  error = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
  return false;
}

int descriptorOf(NativeFile handle) {
  return static_cast<int>(handle);
}

// Makes the read `read` (a call that returns a count or -1 with errno),
// again when a signal interrupted it.
template <typename Read>
ReadOutcome readRetrying(Read read) {
  while (true) {
    const ssize_t got = read();
    if (got >= 0) {
      return ReadOutcome{static_cast<std::size_t>(got), 0};
    }
    if (errno != EINTR) {
      return ReadOutcome{0, errno};
    }
  }
}

// Moves a file that took a standard descriptor (possible only where
// prepareProcess could not fill them) above them. Returns the descriptor
// to use, or -1 with errno set (a failed open passes through as it is; a
// failed move closes the file).
int aboveStandardDescriptors(int handle) {
  if (handle == -1 || handle >= kFirstFileDescriptor) {
    return handle;
  }
  const int moved = calls.fcntl(handle, F_DUPFD_CLOEXEC, kFirstFileDescriptor);
  const int saved = errno;
  calls.close(handle);
  errno = saved;
  return moved;
}

// Opens a file for the run: retried when interrupted, and never on a
// standard descriptor.
int openFile(const char* name, int flags, mode_t mode) {
  return aboveStandardDescriptors(openRetrying(name, flags, mode));
}

// Opens a closed standard descriptor on the null device; one that cannot
// be opened stays closed, and then no file takes it either.
void fillStandardDescriptor(int descriptor) {
  if (calls.fcntl(descriptor, F_GETFD, 0) != -1 || errno != EBADF) {
    return;
  }
  const int opened = openRetrying("/dev/null", O_RDWR | O_NOCTTY, 0);
  if (opened != -1 && opened != descriptor) {
    calls.close(opened);  // a lower one could not be filled: leave this one closed too
  }
}

}  // namespace

PosixSystemCalls& posixSystemCalls() {
  return calls;
}

const PosixSystemCalls& realPosixSystemCalls() {
  return kRealCalls;
}

bool openInputFile(const char* name, InputFile& file, SystemError& error) {
  file.handle = kNoFile;
  const int handle = openFile(name, kInputFlags, 0);
  if (handle == -1) {
    error = errno;
    return false;
  }
  if (!isRegularFile(handle, file, error)) {
    calls.close(handle);
    return false;
  }
  file.handle = handle;
  // Some files that pass as regular cannot be read at an offset (kernel
  // pipes such as trace_pipe, some FUSE files); those are read straight.
  file.readsAtOffsets = calls.lseek(handle, 0, SEEK_CUR) != -1;
  error = 0;
  return true;
}

bool isOutOfFileHandles(SystemError error) {
  return error == EMFILE || error == ENFILE;
}

ReadOutcome readInputFile(InputFile& file, char* into, std::size_t capacity) {
  return readRetrying([&] { return calls.read(descriptorOf(file.handle), into, capacity); });
}

ReadOutcome readInputFileAt(const InputFile& file, std::uint64_t offset, char* into,
                            std::size_t capacity) {
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
    return ReadOutcome{0, EOVERFLOW};
  }
  return readRetrying([&] {
    return calls.pread(descriptorOf(file.handle), into, capacity, static_cast<off_t>(offset));
  });
}

void closeInputFile(InputFile& file) {
  if (file.handle != kNoFile) {
    calls.close(descriptorOf(file.handle));
    file.handle = kNoFile;
  }
}

bool createOutputFile(const char* name, OutputFile& file, SystemError& error) {
  file.handle = kNoFile;
  const int handle = openFile(name, kOutputFlags, kOutputMode);
  if (handle == -1) {
    error = errno;
    return false;
  }
  clearNonBlocking(handle);
  file.handle = handle;
  error = 0;
  return true;
}

FileIdentity identityOf(const OutputFile& file) {
  struct stat status {};
  if (calls.fstat(descriptorOf(file.handle), &status) != 0) {
    return FileIdentity{};
  }
  return identityIn(status);
}

SystemError writeOutputFile(OutputFile& file, const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t put = calls.write(descriptorOf(file.handle), bytes, count);
    if (put < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    if (put == 0) {
      return EIO;  // no progress and no reason given: never spin on it
    }
    bytes += put;
    count -= static_cast<std::size_t>(put);
  }
  return 0;
}

SystemError closeOutputFile(OutputFile& file) {
  if (file.handle == kNoFile) {
    return 0;
  }
  const int result = calls.close(descriptorOf(file.handle));
  file.handle = kNoFile;
  // Interrupted, the descriptor is released all the same, and every byte
  // was written before: not a failure of the report.
  return result == 0 || errno == EINTR ? 0 : errno;
}

void prepareProcess() {
  for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
    fillStandardDescriptor(descriptor);
  }
  static_cast<void>(std::signal(SIGPIPE, SIG_IGN));
  static_cast<void>(std::signal(SIGXFSZ, SIG_IGN));
}

std::uint64_t unpredictableSeed() {
  std::uint64_t seed = 0;
  if (calls.getrandom(&seed, sizeof seed, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof seed)) {
    return seed;
  }
  timespec now{};
  static_cast<void>(clock_gettime(CLOCK_MONOTONIC, &now));
  const auto stack = reinterpret_cast<std::uintptr_t>(&now);
  return (static_cast<std::uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15U) ^
         (static_cast<std::uint64_t>(now.tv_sec) << 32U) ^
         (static_cast<std::uint64_t>(getpid()) << 16U) ^ stack;
}

const char* describeSystemError(SystemError error, char* /*scratch*/, std::size_t /*size*/) {
  return std::strerror(error);
}

void writeToStandardError(const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t put = calls.write(STDERR_FILENO, bytes, count);
    if (put < 0 && errno == EINTR) {
      continue;
    }
    if (put <= 0) {
      return;  // nowhere left to say it; a write that takes nothing would take nothing again
    }
    bytes += put;
    count -= static_cast<std::size_t>(put);
  }
}

// A thread's work is a loop over fixed buffers with little on the stack;
// a small stack keeps the address space a run needs small.
constexpr std::size_t kThreadStackBytes = std::size_t{256} * 1024;

namespace {

pthread_mutex_t* mutexIn(unsigned char* storage) {
  return std::launder(reinterpret_cast<pthread_mutex_t*>(storage));
}
pthread_cond_t* conditionIn(unsigned char* storage) {
  return std::launder(reinterpret_cast<pthread_cond_t*>(storage));
}

}  // namespace

// Default attributes: a normal mutex and a condition on the realtime
// clock, neither of which can fail to initialise, be taken or be waited on
// once made (the errors POSIX lists are for misuse and for other kinds).
Lock::Lock() {
  static_assert(sizeof(pthread_mutex_t) <= sizeof native && alignof(pthread_mutex_t) <= 16);
  static_cast<void>(pthread_mutex_init(new (native) pthread_mutex_t, nullptr));
}
Lock::~Lock() {
  static_cast<void>(pthread_mutex_destroy(mutexIn(native)));
}
void Lock::acquire() {
  static_cast<void>(pthread_mutex_lock(mutexIn(native)));
}
void Lock::release() {
  static_cast<void>(pthread_mutex_unlock(mutexIn(native)));
}

Condition::Condition() {
  static_assert(sizeof(pthread_cond_t) <= sizeof native && alignof(pthread_cond_t) <= 16);
  static_cast<void>(pthread_cond_init(new (native) pthread_cond_t, nullptr));
}
Condition::~Condition() {
  static_cast<void>(pthread_cond_destroy(conditionIn(native)));
}
void Condition::wait(LockHolder& holder) {
  static_cast<void>(pthread_cond_wait(conditionIn(native), mutexIn(holder.lock().native)));
}
void Condition::wakeOne() {
  static_cast<void>(pthread_cond_signal(conditionIn(native)));
}
void Condition::wakeAll() {
  static_cast<void>(pthread_cond_broadcast(conditionIn(native)));
}

static void* runThreadBody(void* handle) {
  const ThreadHandle& thread = *static_cast<const ThreadHandle*>(handle);
  thread.body(thread.context);
  return nullptr;
}

bool startThread(ThreadHandle& thread, ThreadBody body, void* context) {
  static_assert(sizeof(pthread_t) <= sizeof thread.native);
  thread.body = body;
  thread.context = context;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) {
    return false;
  }
  static_cast<void>(pthread_attr_setstacksize(&attributes, kThreadStackBytes));
  pthread_t started{};
  const int result = calls.threadCreate(&started, &attributes, runThreadBody, &thread);
  pthread_attr_destroy(&attributes);
  if (result != 0) {
    return false;
  }
  thread.native = static_cast<std::uintptr_t>(started);
  thread.running = true;
  return true;
}

void joinThread(ThreadHandle& thread) {
  if (thread.running) {
    static_cast<void>(pthread_join(static_cast<pthread_t>(thread.native), nullptr));
    thread.running = false;
  }
}

int usableProcessorCount() {
  cpu_set_t usable;
  CPU_ZERO(&usable);
  if (calls.getAffinity(0, sizeof usable, &usable) != 0) {
    return 1;
  }
  const int count = CPU_COUNT(&usable);
  return count > 0 ? count : 1;
}

// Anonymous private pages are zeroed and given memory only when touched.
// Where huge pages are the system's default, one touch would take a whole
// huge page; the advice against them is only that, and a refusal leaves
// the pages as they are.
void* mapZeroedPages(std::size_t bytes) {
  void* const pages =
      calls.mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) {
    return nullptr;
  }
#ifdef MADV_NOHUGEPAGE
  static_cast<void>(calls.madvise(pages, bytes, MADV_NOHUGEPAGE));
#endif
  return pages;
}

}  // namespace trovik
