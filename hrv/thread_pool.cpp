// The library's own threads: a fixed pool, one fewer than the machine's cores (the caller's thread
// is the last), started on first use and never stopped. Callers hand it jobs of numbered units and
// work on their own job too, so a job finishes even while every pool thread serves other callers,
// or when no thread could be started at all. The pool is never destroyed: a caller still running at
// exit (a daemon thread of an interpreter, say) finds it intact, and its idle threads end with the
// process.
//
// A caller hands its job to idle threads one by one, each watching a slot of its own, so that no
// more threads wake than the job wants; jobs that want more helpers than are idle wait in a queue
// for threads that finish other work. An idle thread watches its slot for kWatchFor before it
// sleeps: waking a sleeping thread takes tens of µs, as long as a short series' whole spectrum, and
// series often come one after another (the segments of a recording).

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "hrv/measures_internal.h"

namespace kep::hrv::internal {
namespace {

// Past this the pool would only add idle threads: no job has more units.
constexpr unsigned kMaxPoolThreads = 63;
constexpr std::chrono::microseconds kWatchFor{200};

struct Worker;

struct Job {
  UnitTask task = nullptr;
  void* context = nullptr;
  std::size_t units = 0;
  std::size_t helpersWanted = 0;
  std::atomic<std::size_t> nextUnit{0};
  // Guarded by the pool's mutex.
  std::size_t helpersJoined = 0;   // handed or taken from the queue
  std::size_t helpersRunning = 0;  // joined and not yet done with the job
  std::array<Worker*, kMaxPoolThreads> handedTo{};
  std::size_t handed = 0;
  bool queued = false;
  Job* next = nullptr;
  std::condition_variable helpersDone;

  [[nodiscard]] bool WantsHelpers() const {
    return helpersJoined < helpersWanted && nextUnit.load(std::memory_order_relaxed) < units;
  }
};

struct Worker {
  std::atomic<Job*> slot{nullptr};  // a job handed to this thread, not yet taken
  // Guarded by the pool's mutex.
  bool sleeping = false;
  Worker* nextIdle = nullptr;
  std::condition_variable wake;
};

// A moment's pause in a loop that watches memory, without giving up the processor.
inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
  __asm__ __volatile__("yield");
#else
  std::this_thread::yield();
#endif
}

// Takes units one at a time until none is left.
void Work(Job& job) noexcept {
  for (std::size_t unit = job.nextUnit.fetch_add(1); unit < job.units;
       unit = job.nextUnit.fetch_add(1)) {
    job.task(job.context, unit);
  }
}

class Pool {
 public:
  explicit Pool(unsigned threads) noexcept {
    try {
      m_workers.reserve(threads);
      m_threads.reserve(threads);
      for (unsigned i = 0; i < threads; ++i) {
        m_workers.push_back(std::make_unique<Worker>());
        Worker* const worker = m_workers.back().get();
        m_threads.emplace_back([this, worker] { Serve(*worker); });
      }
    } catch (...) {
      // The threads started so far serve; the callers do the rest.
    }
    m_size = static_cast<unsigned>(m_threads.size());
  }

  [[nodiscard]] unsigned Size() const { return m_size; }

  // Runs the job's units on the caller's thread and on up to job.helpersWanted pool threads.
  void Run(Job& job) noexcept {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      HandToIdle(job);
      if (job.helpersJoined < job.helpersWanted) {
        Enqueue(job);
      }
    }
    Work(job);
    std::unique_lock<std::mutex> lock(m_mutex);
    Dequeue(job);  // no helper joins from now on
    TakeBackUntaken(job);
    job.helpersDone.wait(lock, [&job] { return job.helpersRunning == 0; });
  }

 private:
  void Serve(Worker& worker) noexcept {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
      Job* job = QueuedJob();
      if (job == nullptr) {
        worker.nextIdle = m_idle;
        m_idle = &worker;
        job = AwaitHanded(worker, lock);
      }
      lock.unlock();
      Work(*job);
      lock.lock();
      // Under the lock, so that the job's owner cannot return and end the job before this.
      if (--job->helpersRunning == 0) {
        job->helpersDone.notify_all();
      }
    }
  }

  // Idle threads each get the job in their slot, as many as it wants.
  void HandToIdle(Job& job) {
    while (m_idle != nullptr && job.helpersJoined < job.helpersWanted) {
      Worker* const worker = m_idle;
      m_idle = worker->nextIdle;
      job.handedTo[job.handed++] = worker;
      ++job.helpersJoined;
      ++job.helpersRunning;
      worker->slot.store(&job, std::memory_order_release);
      if (worker->sleeping) {
        worker->wake.notify_one();
      }
    }
  }

  // Threads that were handed the job but have not taken it yet go back to being idle.
  void TakeBackUntaken(Job& job) {
    for (std::size_t i = 0; i < job.handed; ++i) {
      Worker* const worker = job.handedTo[i];
      Job* expected = &job;
      if (worker->slot.compare_exchange_strong(expected, nullptr)) {
        --job.helpersRunning;
        worker->nextIdle = m_idle;
        m_idle = worker;
      }
    }
  }

  // The job handed to this idle thread: watched for a while, then slept for. Called and returns
  // with the lock held.
  Job* AwaitHanded(Worker& worker, std::unique_lock<std::mutex>& lock) {
    lock.unlock();
    const auto until = std::chrono::steady_clock::now() + kWatchFor;
    while (std::chrono::steady_clock::now() < until) {
      if (Job* const job = worker.slot.exchange(nullptr, std::memory_order_acquire)) {
        lock.lock();
        return job;
      }
      Pause();
    }
    lock.lock();
    for (;;) {
      if (Job* const job = worker.slot.exchange(nullptr, std::memory_order_acquire)) {
        return job;
      }
      worker.sleeping = true;
      worker.wake.wait(lock, [&worker] { return worker.slot.load() != nullptr; });
      worker.sleeping = false;
    }
  }

  // The oldest queued job that wants another helper, joined; drops the jobs that want no more.
  Job* QueuedJob() {
    while (m_first != nullptr && !m_first->WantsHelpers()) {
      Dequeue(*m_first);
    }
    if (m_first == nullptr) {
      return nullptr;
    }
    Job* const job = m_first;
    ++job->helpersJoined;
    ++job->helpersRunning;
    return job;
  }

  void Enqueue(Job& job) {
    job.queued = true;
    job.next = nullptr;
    Job** end = &m_first;
    while (*end != nullptr) {
      end = &(*end)->next;
    }
    *end = &job;
  }

  void Dequeue(Job& job) {
    if (!job.queued) {
      return;
    }
    for (Job** place = &m_first; *place != nullptr; place = &(*place)->next) {
      if (*place == &job) {
        *place = job.next;
        break;
      }
    }
    job.queued = false;
  }

  std::mutex m_mutex;
  Job* m_first = nullptr;    // queued jobs, oldest first
  Worker* m_idle = nullptr;  // threads waiting for a job to be handed to them
  std::vector<std::unique_ptr<Worker>> m_workers;
  std::vector<std::thread> m_threads;
  unsigned m_size = 0;
};

// The pool, started on the first call; none if it could not be made.
Pool* ThePool() noexcept {
  static Pool* const pool = []() noexcept -> Pool* {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    try {
      return new Pool(std::min(cores - 1, kMaxPoolThreads));
    } catch (...) {
      return nullptr;
    }
  }();
  return pool;
}

void RunAlone(std::size_t units, UnitTask task, void* context) noexcept {
  for (std::size_t unit = 0; unit < units; ++unit) {
    task(context, unit);
  }
}

}  // namespace

void RunUnits(std::size_t units, unsigned threads, UnitTask task, void* context) noexcept {
  // Helpers beyond the units after the caller's first would find nothing to do.
  const std::size_t helpersUseful = units > 0 ? units - 1 : 0;
  const std::size_t helpersAsked = threads == 0 ? helpersUseful : threads - 1;
  if (std::min(helpersUseful, helpersAsked) == 0) {
    RunAlone(units, task, context);
    return;
  }
  Pool* const pool = ThePool();
  if (pool == nullptr || pool->Size() == 0) {
    RunAlone(units, task, context);
    return;
  }
  Job job;
  job.task = task;
  job.context = context;
  job.units = units;
  job.helpersWanted = std::min({helpersUseful, helpersAsked, std::size_t{pool->Size()}});
  pool->Run(job);
}

}  // namespace kep::hrv::internal
