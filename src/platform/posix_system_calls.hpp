// The system calls the POSIX form of the platform seam makes, each through
// one pointer, so that a test can fail any of them in turn or cut any read
// or write short, and check what the run promises. Nothing but such tests
// ever changes them; the defaults are the system's own calls.
#pragma once

#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

namespace trovik {

struct PosixSystemCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*read)(int descriptor, void* into, std::size_t count);
  ssize_t (*pread)(int descriptor, void* into, std::size_t count, off_t offset);
  ssize_t (*write)(int descriptor, const void* bytes, std::size_t count);
  int (*close)(int descriptor);
  int (*fstat)(int descriptor, struct stat* status);
  int (*fcntl)(int descriptor, int command, int argument);
  off_t (*lseek)(int descriptor, off_t offset, int whence);
  ssize_t (*getrandom)(void* into, std::size_t count, unsigned flags);
  int (*threadCreate)(pthread_t* thread, const pthread_attr_t* attributes, void* (*body)(void*),
                      void* context);
  int (*getAffinity)(pid_t process, std::size_t size, cpu_set_t* usable);
  void* (*mmap)(void* address, std::size_t length, int protection, int flags, int descriptor,
                off_t offset);
  int (*madvise)(void* address, std::size_t length, int advice);
};

// The calls in use; the system's own unless a test put others in.
PosixSystemCalls& posixSystemCalls();

// The system's own calls, for a test to restore or to pass on to.
const PosixSystemCalls& realPosixSystemCalls();

}  // namespace trovik
