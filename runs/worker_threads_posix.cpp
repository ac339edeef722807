/*
 * Starts worker threads with chosen signals blocked, relying on a new POSIX thread inheriting its
 * creator's signal mask. WorkerPermits wraps a std::counting_semaphore.
 */
#include <pthread.h>
#include <signal.h>

#include <semaphore>

#include "runs/worker_threads.h"

namespace quorvane::runs {
namespace {

// Blocks `signals` on the calling thread for its lifetime, so that threads
// started meanwhile inherit the mask.
class BlockSignalsForNewThreads {
 public:
  explicit BlockSignalsForNewThreads(const std::vector<int>& signals) {
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int signal : signals) {
      sigaddset(&blocked, signal);
    }
    // The old mask is saved so that the destructor can restore exactly it.
    pthread_sigmask(SIG_BLOCK, &blocked, &previous_);
  }
  ~BlockSignalsForNewThreads() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  BlockSignalsForNewThreads(const BlockSignalsForNewThreads&) = delete;
  BlockSignalsForNewThreads& operator=(const BlockSignalsForNewThreads&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace

std::vector<std::thread> StartWorkerThreads(unsigned count, const std::function<void()>& work,
                                            const std::vector<int>& blocked_signals) {
  std::vector<std::thread> threads;
  threads.reserve(count);
  // Blocked before the first thread starts and restored at return, after all threads have started.
  // Each worker therefore begins with the signals blocked, while the caller's own mask ends as it
  // was.
  const BlockSignalsForNewThreads block(blocked_signals);
  for (unsigned i = 0; i < count; ++i) {
    threads.emplace_back(work);
  }
  return threads;
}

struct WorkerPermits::System {
  explicit System(std::ptrdiff_t count) : semaphore(count) {}
  // Uses the default maximum, which the initial count must not exceed.
  std::counting_semaphore<> semaphore;
};

WorkerPermits::WorkerPermits(std::ptrdiff_t count) : system_(std::make_unique<System>(count)) {}
WorkerPermits::~WorkerPermits() = default;
void WorkerPermits::acquire() { system_->semaphore.acquire(); }
void WorkerPermits::release() { system_->semaphore.release(); }

}  // namespace quorvane::runs
