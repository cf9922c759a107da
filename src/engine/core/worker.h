#pragma once
// One background thread that runs jobs in the order they came. A job returns what is to happen
// with its result on the main thread; RunFinished does that, so a result changes nothing the main
// thread sees until a call the main thread makes (a frame's update phase, say).
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace sp {

class Engine;

class Worker {
 public:
  using Finish = std::function<void()>;
  // `stop` rises when the worker stops: a long job ends early and reports that it did.
  using Job = std::function<Finish(const std::atomic<bool>& stop)>;

  Worker() = default;
  ~Worker() { Stop(); }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Main thread. The thread starts with the first job.
  void Post(Job job);
  // The finishes of the jobs done so far, in order.
  void RunFinished();
  // Waits for every job posted, then runs the finishes.
  void Wait();
  // Jobs queued or running, and finishes not yet run.
  std::size_t Pending() const;
  // Ends the thread: the running job sees `stop`, the queued ones then run here with `stop` up,
  // and every finish runs, so no result is left waiting.
  void Stop();

 private:
  void Run();

  mutable std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::deque<Job> queue_;
  std::vector<Finish> finished_;
  bool busy_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The engine's worker for work that no service keeps a worker for (reading a long answer, say):
// what a job hands back runs in a frame's update phase. A Service of the engine.
class EngineWorker : public Worker {
 public:
  explicit EngineWorker(Engine& engine);
};

}  // namespace sp
