#include "engine/core/worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace sp {
namespace {

// Results reach the main thread in the order the jobs came, and only when it asks.
TEST(WorkerTest, FinishesRunOnTheCallersThreadInOrder) {
  Worker worker;
  std::string seen;
  const auto main = std::this_thread::get_id();
  for (char c : std::string("abc"))
    worker.Post([&, c](const std::atomic<bool>&) -> Worker::Finish {
      EXPECT_NE(std::this_thread::get_id(), main);
      return [&, c] {
        EXPECT_EQ(std::this_thread::get_id(), main);
        seen += c;
      };
    });
  EXPECT_EQ(seen, "");
  worker.Wait();
  EXPECT_EQ(seen, "abc");
  EXPECT_EQ(worker.Pending(), 0u);
}

// Stopping ends the running job early and still hands back every job's result, the queued ones
// made with the stop raised.
TEST(WorkerTest, StopEndsTheRunningJobAndAnswersTheQueuedOnes) {
  Worker worker;
  std::atomic<bool> started{false};
  std::string seen;
  worker.Post([&](const std::atomic<bool>& stop) -> Worker::Finish {
    started = true;
    while (!stop) std::this_thread::yield();
    return [&] { seen += "cancelled "; };
  });
  worker.Post([&](const std::atomic<bool>& stop) -> Worker::Finish {
    return [&, stopped = stop.load()] { seen += stopped ? "queued-stopped" : "queued-ran"; };
  });
  while (!started) std::this_thread::yield();
  worker.Stop();
  EXPECT_EQ(seen, "cancelled queued-stopped");
}

}  // namespace
}  // namespace sp
