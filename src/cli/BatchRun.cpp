/*
 * Spreads numbered jobs over a pool of threads and hands the results over in index order. Workers
 * draw indices from an atomic counter and store results under a mutex, while the calling thread
 * waits for each index in turn. A slow early job therefore holds back the reports of later ones,
 * but not their work.
 */
#include "cli/BatchRun.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace quillon {

void runBatch(size_t count, unsigned concurrent, const std::function<BatchResult(size_t)>& convert,
              const std::function<void(size_t, const BatchResult&)>& report) {
  const size_t threads = std::min<size_t>(concurrent, count);
  if (threads <= 1) {
    for (size_t i = 0; i < count; ++i) report(i, convert(i));
    return;
  }
  std::vector<BatchResult> results(count);
  std::vector<char> done(count, 0);
  std::mutex mutex;
  std::condition_variable finished;
  std::atomic<size_t> next{0};
  const auto work = [&] {
    for (size_t i = next++; i < count; i = next++) {
      BatchResult result = convert(i);
      std::lock_guard lock(mutex);
      results[i] = std::move(result);
      done[i] = 1;
      finished.notify_one();
    }
  };
  std::vector<std::thread> pool;
  try {
    for (size_t t = 0; t < threads; ++t) pool.emplace_back(work);
  } catch (const std::system_error&) {
    // The threads that started share the inputs; with none, this thread converts them all.
  }
  // Here all the conversions finish before the first report.
  if (pool.empty()) work();
  for (size_t i = 0; i < count; ++i) {
    std::unique_lock lock(mutex);
    finished.wait(lock, [&] { return done[i] != 0; });
    BatchResult result = std::move(results[i]);
    // Unlocked first, so that workers can store results while a report is printing.
    lock.unlock();
    report(i, result);
  }
  for (std::thread& t : pool) t.join();
}

}  // namespace quillon
