#include "engine/core/worker.h"

#include "engine/core/engine.h"

namespace sp {

void Worker::Post(Job job) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(job));
    if (!thread_.joinable() && !stop_) thread_ = std::thread([this] { Run(); });
  }
  wake_.notify_one();
}

void Worker::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
    if (stop_) return;
    Job job = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    lock.unlock();
    Finish finish = job(stop_);
    const bool handBack = static_cast<bool>(finish);
    lock.lock();
    if (handBack) finished_.push_back(std::move(finish));
    busy_ = false;
    if (queue_.empty()) idle_.notify_all();
    if (handBack) {
      // A host that draws only when asked must hear that a result waits for a frame.
      lock.unlock();
      RequestEngineFrame();
      lock.lock();
    }
  }
}

void Worker::RunFinished() {
  std::vector<Finish> finished;
  {
    std::lock_guard lock(mutex_);
    finished.swap(finished_);
  }
  for (Finish& f : finished) f();
}

void Worker::Wait() {
  {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return stop_ || (queue_.empty() && !busy_); });
  }
  RunFinished();
}

std::size_t Worker::Pending() const {
  std::lock_guard lock(mutex_);
  return queue_.size() + (busy_ ? 1 : 0) + finished_.size();
}

void Worker::Stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  idle_.notify_all();
  if (thread_.joinable()) thread_.join();
  std::deque<Job> left;
  {
    std::lock_guard lock(mutex_);
    left.swap(queue_);
  }
  for (Job& job : left)
    if (Finish finish = job(stop_)) finished_.push_back(std::move(finish));
  RunFinished();
}

EngineWorker::EngineWorker(Engine& engine) {
  // The engine drops its hooks before its services.
  engine.AddHook(Engine::Phase::Update, [this] { RunFinished(); });
}

}  // namespace sp
