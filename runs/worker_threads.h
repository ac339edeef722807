#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace quorvane::runs {

// Starts `count` threads that each run `work`, set up as the system needs it
// for an ensemble's workers (worker_threads_posix.cpp,
// worker_threads_windows.cpp):
//  - on POSIX systems each blocks `blocked_signals` from its start, so that
//    these reach the calling thread and interrupt what it waits for;
//  - on Windows, where a new thread's x87 unit may start at another
//    precision than the 64-bit significand the runs need, each takes the
//    calling thread's floating-point environment first. Windows has no
//    signals to block.
std::vector<std::thread> StartWorkerThreads(unsigned count, const std::function<void()>& work,
                                            const std::vector<int>& blocked_signals);

// A counting semaphore for the workers: std::counting_semaphore on POSIX
// systems; on Windows the system's own, since MinGW-w64's
// std::counting_semaphore (GCC 12, which waits without futexes there) can
// miss a release and leave a thread waiting for good.
class WorkerPermits {
 public:
  explicit WorkerPermits(std::ptrdiff_t count);
  ~WorkerPermits();
  WorkerPermits(const WorkerPermits&) = delete;
  WorkerPermits& operator=(const WorkerPermits&) = delete;

  // Takes a permit, waiting for one as long as it takes.
  void acquire();
  // Gives one back, waking a thread that waits for it.
  void release();

 private:
  struct System;
  std::unique_ptr<System> system_;
};

}  // namespace quorvane::runs
