#pragma once

#include <functional>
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

}  // namespace quorvane::runs
