// Windows form of the platform seam: the file system and the process.
//
// Names are passed to the ANSI entry points as the bytes they are. Files
// open shared for reading and writing, so other programs may go on using
// them. Only disk files count: CreateFileA also opens devices ("CON",
// "NUL") and pipes, which GetFileType tells apart, and which fail here like
// a missing file so that nothing can make a run wait. No C runtime stream
// is used, so no text-mode translation touches any byte.
#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/file_system.hpp"
#include "platform/process.hpp"
#include "platform/threads.hpp"

namespace trovik {
namespace {

constexpr DWORD kShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;
// One ReadFile or WriteFile call moves at most this much.
constexpr std::size_t kMaxTransfer = std::size_t{1} << 30U;

HANDLE handleOf(NativeFile file) {
  return reinterpret_cast<HANDLE>(file);
}
NativeFile fileOf(HANDLE handle) {
  return reinterpret_cast<NativeFile>(handle);
}

SystemError lastError() {
  return static_cast<SystemError>(GetLastError());
}

FileIdentity identityIn(const BY_HANDLE_FILE_INFORMATION& information) {
  return FileIdentity{
      information.dwVolumeSerialNumber,
      (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32U) | information.nFileIndexLow,
      true};
}

bool isDiskFile(HANDLE handle, InputFile& file, SystemError& error) {
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    error = ERROR_FILE_NOT_FOUND;
    return false;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileInformationByHandle(handle, &information) == 0) {
    error = lastError();
    return false;
  }
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    error = ERROR_DIRECTORY;
    return false;
  }
  file.sizeAtOpen =
      (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32U) | information.nFileSizeLow;
  file.identity = identityIn(information);
  return true;
}

// One ReadFile, where `at` (or nullptr) says; the end of a file or of a
// pipe's writer is a count of 0, not an error.
ReadOutcome readFile(const InputFile& file, char* into, std::size_t capacity, OVERLAPPED* at) {
  DWORD got = 0;
  const auto wanted = static_cast<DWORD>(capacity < kMaxTransfer ? capacity : kMaxTransfer);
  if (ReadFile(handleOf(file.handle), into, wanted, &got, at) == 0) {
    const SystemError error = lastError();
    return ReadOutcome{0, error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE ? 0 : error};
  }
  return ReadOutcome{got, 0};
}

}  // namespace

bool openInputFile(const char* name, InputFile& file, SystemError& error) {
  file.handle = kNoFile;
  const HANDLE handle = CreateFileA(name, GENERIC_READ, kShareReadWrite, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = lastError();
    return false;
  }
  if (!isDiskFile(handle, file, error)) {
    CloseHandle(handle);
    return false;
  }
  file.handle = fileOf(handle);
  file.readsAtOffsets = true;  // every disk file
  error = 0;
  return true;
}

bool isOutOfFileHandles(SystemError error) {
  return error == ERROR_TOO_MANY_OPEN_FILES;
}

ReadOutcome readInputFile(InputFile& file, char* into, std::size_t capacity) {
  return readFile(file, into, capacity, nullptr);
}

// A read with its offset in an OVERLAPPED on a handle opened for ordinary
// (synchronous) reads: Windows's own positioned read. The file's position
// moves, but no read here ever relies on it once reads at offsets begin.
ReadOutcome readInputFileAt(const InputFile& file, std::uint64_t offset, char* into,
                            std::size_t capacity) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFU);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32U);
  return readFile(file, into, capacity, &at);
}

void closeInputFile(InputFile& file) {
  if (file.handle != kNoFile) {
    CloseHandle(handleOf(file.handle));
    file.handle = kNoFile;
  }
}

bool createOutputFile(const char* name, OutputFile& file, SystemError& error) {
  file.handle = kNoFile;
  // The right to read its attributes too, which identityOf() needs of the
  // handle; no sharing rule governs it.
  const HANDLE handle = CreateFileA(name, GENERIC_WRITE | FILE_READ_ATTRIBUTES, kShareReadWrite,
                                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = lastError();
    return false;
  }
  file.handle = fileOf(handle);
  error = 0;
  return true;
}

FileIdentity identityOf(const OutputFile& file) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileInformationByHandle(handleOf(file.handle), &information) == 0) {
    return FileIdentity{};
  }
  return identityIn(information);
}

SystemError writeOutputFile(OutputFile& file, const char* bytes, std::size_t count) {
  while (count > 0) {
    DWORD put = 0;
    const auto wanted = static_cast<DWORD>(count < kMaxTransfer ? count : kMaxTransfer);
    if (WriteFile(handleOf(file.handle), bytes, wanted, &put, nullptr) == 0) {
      return lastError();
    }
    if (put == 0) {
      return ERROR_WRITE_FAULT;  // no progress and no reason given: never spin on it
    }
    bytes += put;
    count -= put;
  }
  return 0;
}

SystemError closeOutputFile(OutputFile& file) {
  if (file.handle == kNoFile) {
    return 0;
  }
  const BOOL closed = CloseHandle(handleOf(file.handle));
  file.handle = kNoFile;
  return closed != 0 ? 0 : lastError();
}

void prepareProcess() {
  // A missing drive or a bad medium must fail a call, not open a dialog
  // box that waits for somebody to click it.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

std::uint64_t unpredictableSeed() {
  std::uint64_t seed = 0;
  if (BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&seed), sizeof seed,
                      BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0) {
    return seed;
  }
  LARGE_INTEGER counter{};
  QueryPerformanceCounter(&counter);
  const auto stack = reinterpret_cast<std::uintptr_t>(&counter);
  return (static_cast<std::uint64_t>(counter.QuadPart) * 0x9E3779B97F4A7C15U) ^
         (static_cast<std::uint64_t>(GetCurrentProcessId()) << 16U) ^ stack;
}

const char* describeSystemError(SystemError error, char* scratch, std::size_t size) {
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     static_cast<DWORD>(error), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), scratch,
                     static_cast<DWORD>(size), nullptr);
  if (length == 0) {
    static_cast<void>(std::snprintf(scratch, size, "error %d", error));
    return scratch;
  }
  // The system's text ends with ".\r\n"; the line supplies its own end.
  std::size_t end = length;
  while (end > 0 && (scratch[end - 1] == '\r' || scratch[end - 1] == '\n' ||
                     scratch[end - 1] == ' ' || scratch[end - 1] == '.')) {
    --end;
  }
  scratch[end] = '\0';
  return scratch;
}

void writeToStandardError(const char* bytes, std::size_t count) {
  const HANDLE standardError = GetStdHandle(STD_ERROR_HANDLE);
  while (count > 0 && standardError != nullptr && standardError != INVALID_HANDLE_VALUE) {
    DWORD put = 0;
    if (WriteFile(standardError, bytes, static_cast<DWORD>(count), &put, nullptr) == 0 ||
        put == 0) {
      return;  // nowhere left to say it
    }
    bytes += put;
    count -= put;
  }
}

namespace {

SRWLOCK* lockIn(unsigned char* storage) {
  return std::launder(reinterpret_cast<SRWLOCK*>(storage));
}
CONDITION_VARIABLE* conditionIn(unsigned char* storage) {
  return std::launder(reinterpret_cast<CONDITION_VARIABLE*>(storage));
}

}  // namespace

// Slim reader/writer locks and condition variables: made by a plain
// initialisation, never failing, with nothing to release.
Lock::Lock() {
  static_assert(sizeof(SRWLOCK) <= sizeof native);
  InitializeSRWLock(new (native) SRWLOCK);
}
Lock::~Lock() = default;
void Lock::acquire() {
  AcquireSRWLockExclusive(lockIn(native));
}
void Lock::release() {
  ReleaseSRWLockExclusive(lockIn(native));
}

Condition::Condition() {
  static_assert(sizeof(CONDITION_VARIABLE) <= sizeof native);
  InitializeConditionVariable(new (native) CONDITION_VARIABLE);
}
Condition::~Condition() = default;
void Condition::wait(LockHolder& holder) {
  static_cast<void>(
      SleepConditionVariableSRW(conditionIn(native), lockIn(holder.lock().native), INFINITE, 0));
}
void Condition::wakeOne() {
  WakeConditionVariable(conditionIn(native));
}
void Condition::wakeAll() {
  WakeAllConditionVariable(conditionIn(native));
}

namespace {

// A thread's work is a loop over fixed buffers with little on the stack;
// a small stack keeps the address space a run needs small.
constexpr SIZE_T kThreadStackBytes = SIZE_T{256} * 1024;

DWORD WINAPI runThreadBody(void* handle) {
  const ThreadHandle& thread = *static_cast<const ThreadHandle*>(handle);
  thread.body(thread.context);
  return 0;
}

}  // namespace

bool startThread(ThreadHandle& thread, ThreadBody body, void* context) {
  thread.body = body;
  thread.context = context;
  const HANDLE started = CreateThread(nullptr, kThreadStackBytes, runThreadBody, &thread,
                                      STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (started == nullptr) {
    return false;
  }
  thread.native = reinterpret_cast<std::uintptr_t>(started);
  thread.running = true;
  return true;
}

void joinThread(ThreadHandle& thread) {
  if (thread.running) {
    const auto handle = reinterpret_cast<HANDLE>(thread.native);
    WaitForSingleObject(handle, INFINITE);
    CloseHandle(handle);
    thread.running = false;
  }
}

// Committed pages are zeroed and given memory only when touched.
void* mapZeroedPages(std::size_t bytes) {
  return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

int usableProcessorCount() {
  DWORD_PTR processMask = 0;
  DWORD_PTR systemMask = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask) == 0) {
    return 1;
  }
  int count = 0;
  for (; processMask != 0; processMask &= processMask - 1) {
    ++count;
  }
  return count > 0 ? count : 1;
}

}  // namespace trovik
