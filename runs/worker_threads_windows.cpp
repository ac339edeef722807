#include <windows.h>

#include <cfenv>
#include <climits>

#include "runs/worker_threads.h"

namespace quorvane::runs {

std::vector<std::thread> StartWorkerThreads(unsigned count, const std::function<void()>& work,
                                            const std::vector<int>& /*blocked_signals*/) {
  // The x87 control word (precision and rounding) and SSE's, as the calling
  // thread has them: MinGW-w64's start-up code sets the 64-bit precision on
  // the main thread, while Windows starts a thread at 53 bits.
  std::fenv_t environment;
  std::fegetenv(&environment);
  std::vector<std::thread> threads;
  threads.reserve(count);
  for (unsigned i = 0; i < count; ++i) {
    threads.emplace_back([environment, work] {
      std::fesetenv(&environment);
      work();
    });
  }
  return threads;
}

struct WorkerPermits::System {
  HANDLE semaphore;
};

WorkerPermits::WorkerPermits(std::ptrdiff_t count)
    : system_(std::make_unique<System>(
          System{CreateSemaphoreW(nullptr, static_cast<LONG>(count), LONG_MAX, nullptr)})) {}
WorkerPermits::~WorkerPermits() { CloseHandle(system_->semaphore); }
void WorkerPermits::acquire() { WaitForSingleObject(system_->semaphore, INFINITE); }
void WorkerPermits::release() { ReleaseSemaphore(system_->semaphore, 1, nullptr); }

}  // namespace quorvane::runs
