#pragma once
// Keeps a worker busy with a job that waits until Open(), or until the hold goes: a test shows
// that some work waits for that worker, so it is not done in a frame.
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "engine/core/worker.h"

namespace sp::testing {

class WorkerHold {
 public:
  explicit WorkerHold(Worker& worker) {
    worker.Post([this](const std::atomic<bool>&) -> Worker::Finish {
      std::unique_lock lock(mutex_);
      cv_.wait(lock, [this] { return open_; });
      return nullptr;
    });
  }
  // Open at the latest here, before the worker's owner waits for it.
  ~WorkerHold() { Open(); }
  WorkerHold(const WorkerHold&) = delete;
  WorkerHold& operator=(const WorkerHold&) = delete;

  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
};

}  // namespace sp::testing
