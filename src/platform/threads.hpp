// Threads, beside the file system in the platform seam: started with a
// small stack of their own, and able to fail without harm, so that a run
// which cannot have them goes on with one.
#pragma once

#include <cstdint>

namespace trovik {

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

}  // namespace trovik
