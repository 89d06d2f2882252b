// Threads, beside the file system in the platform seam: started with a
// small stack of their own, and able to fail without harm, so that a run
// goes on with the threads it could start, or with its own alone.
#pragma once

#include <cstddef>
#include <cstdint>

namespace trovik {

// A lock between threads. Neither making, taking nor releasing one can
// fail, so nothing that uses it needs a way out.
class Lock {
 public:
  Lock();
  ~Lock();
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

  void acquire();
  void release();

 private:
  friend class Condition;
  alignas(16) unsigned char native[64];
};

// Holds a lock for a scope; may let go of it and take it again inside.
class LockHolder {
 public:
  explicit LockHolder(Lock& lock) : held(lock) { held.acquire(); }
  ~LockHolder() {
    if (holding) {
      held.release();
    }
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  void release() {
    holding = false;
    held.release();
  }
  void acquire() {
    held.acquire();
    holding = true;
  }
  Lock& lock() { return held; }

 private:
  Lock& held;
  bool holding = true;
};

// A condition that threads wait for under a lock. A wait may end without
// a wake (spuriously): waiters test what they wait for again.
class Condition {
 public:
  Condition();
  ~Condition();
  Condition(const Condition&) = delete;
  Condition& operator=(const Condition&) = delete;

  // Releases the holder's lock, waits for a wake, and takes it again.
  void wait(LockHolder& holder);
  void wakeOne();
  void wakeAll();

 private:
  alignas(16) unsigned char native[64];
};

using ThreadBody = void (*)(void* context);

// Must stay where it is from startThread() until joinThread(): the new
// thread reads its body and context from it.
struct ThreadHandle {
  ThreadBody body = nullptr;
  void* context = nullptr;
  std::uintptr_t native = 0;
  bool running = false;
};

// Starts `body(context)` on a new thread. False, with nothing started, when
// the system will not start one (no memory, a limit on threads).
bool startThread(ThreadHandle& thread, ThreadBody body, void* context);

// Waits for a started thread to end; does nothing for one never started.
void joinThread(ThreadHandle& thread);

// How many processors this process may run on: its affinity, not the
// machine's count; at least 1.
int usableProcessorCount();

// `bytes` of zeroed memory for what a pool of threads shares, mapped when
// a run asks for it rather than held from the start: a program whose
// static storage held the pool could not even be started under a limit on
// address space that the run on its own thread fits in. The pages take no
// memory until first touched, and none is asked to be a huge page, so a
// run holds only the pages it touches; they stay mapped until the process
// ends. nullptr when the system gives no such room.
void* mapZeroedPages(std::size_t bytes);

}  // namespace trovik
