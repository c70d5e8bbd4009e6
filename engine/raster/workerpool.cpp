/*
 * Runs row jobs on one shared pool. The pool is created lazily under a global mutex. Worker
 * threads sleep on a condition variable until the job generation changes. A caller publishes the
 * row function and a counter that packs the generation with the next row, works on rows itself,
 * then closes the counter and waits until no thread is inside a row. Rows are claimed by
 * compare-and-swap, so a worker holding an older generation cannot take rows of a newer job. A
 * thread-local flag makes nested jobs run inline, and the first row exception is kept and rethrown
 * in the caller.
 */
#include "raster/workerpool.h"

#include "raster/scratch.h"

#include <algorithm>
#include <cstdlib>
#include <memory>


namespace orlenza {

namespace {
// Set for a worker's whole life and for a caller while it runs rows; it sends nested ParallelRows
// inline and makes SetThreadCount do nothing.
thread_local bool tInJob = false;

int ReadProcessorCount() {
    // The variable counts only as a whole decimal of at least 1: "8" gives 8, while "8x" or "0"
    // fall back to the hardware count; both are capped at 256.
    if (const char* env = std::getenv("ORLENZA_THREADS")) {
        char* end = nullptr;
        long v = std::strtol(env, &end, 10);
        if (end != env && *end == 0 && v >= 1) return int(std::min<long>(v, 256));
    }
    unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : int(std::min(n, 256u));
}

std::mutex gPoolLock;
std::unique_ptr<TWorkerPool> gPool;

// Saves and restores the flag rather than clearing it, so an inline job nested inside another
// leaves the outer state set.
struct TJobFlag {
    bool FOld;
    TJobFlag() : FOld(tInJob) { tInJob = true; }
    ~TJobFlag() { tInJob = FOld; }
};
} // namespace

int ProcessorCount() {
    static const int n = ReadProcessorCount();
    return n;
}

TWorkerPool& TWorkerPool::Instance() {
    std::lock_guard<std::mutex> g(gPoolLock);
    if (!gPool) gPool = std::make_unique<TWorkerPool>(ProcessorCount());
    return *gPool;
}

void TWorkerPool::Startup() { (void)Instance(); }

void TWorkerPool::Shutdown() {
    std::lock_guard<std::mutex> g(gPoolLock);
    gPool.reset();
    ReleaseScratchCache();
}

bool TWorkerPool::InJob() { return tInJob; }

TWorkerPool::TWorkerPool(int threadCount) { StartThreads(std::max(1, threadCount)); }

TWorkerPool::~TWorkerPool() { StopThreads(); }

void TWorkerPool::SetThreadCount(int n) {
    n = std::max(1, n);
    // A worker must not take FJobLock: the job's caller holds it while waiting for that worker, so
    // both would block.
    if (tInJob) return; // from inside a job the pool cannot be rebuilt
    std::lock_guard<std::mutex> job(FJobLock);
    if (n == FThreadCount) return;
    StopThreads();
    StartThreads(n);
}

void TWorkerPool::StartThreads(int n) {
    FThreadCount = n;
    FStop = false;
    // The caller is the last participant, so n threads in total need n-1 workers; n == 1 starts
    // none.
    FThreads.reserve(size_t(n - 1));
    for (int i = 1; i < n; ++i) FThreads.emplace_back([this] { WorkerMain(); });
}

void TWorkerPool::StopThreads() {
    {
        std::lock_guard<std::mutex> g(FMutex);
        FStop = true;
    }
    FWake.notify_all();
    for (auto& t : FThreads) t.join();
    FThreads.clear();
}

namespace {
constexpr uint64_t kRowBias = uint64_t(1) << 31;
constexpr uint64_t kClosed = 0xFFFFFFFFull; // low half of a closed job
// The row is biased by 2^31 so negative rows fit the unsigned low half: generation 3, row -5 packs
// to high 3, low 0x7FFFFFFB.
inline uint64_t Pack(uint32_t gen, int row) { return (uint64_t(gen) << 32) | (uint64_t(int64_t(row) + int64_t(kRowBias)) & 0xFFFFFFFFull); }
inline int RowOf(uint64_t v) { return int(int64_t(v & 0xFFFFFFFFull) - int64_t(kRowBias)); }
} // namespace

void TWorkerPool::RunRows(uint32_t gen) {
    // A thread counts as busy only from its attempt to take a row until that
    // row is done, so a worker descheduled between rows never holds up the
    // caller.
    for (;;) {
        FBusy.fetch_add(1);
        bool got = false;
        int row = 0;
        // A failed compare-and-swap just retries; the loop ends on a recorded failure, a changed
        // or closed generation, or rows used up.
        while (!FFailed.load(std::memory_order_acquire)) {
            uint64_t v = FCounter.load();
            if (uint32_t(v >> 32) != gen || (v & 0xFFFFFFFFull) == kClosed) break;
            row = RowOf(v);
            if (row >= FLast) break;
            if (FCounter.compare_exchange_weak(v, v + 1)) {
                got = true;
                break;
            }
        }
        if (got) {
            try {
                (*FFunc)(row);
            } catch (...) {
                std::lock_guard<std::mutex> g(FErrorLock);
                if (!FError) FError = std::current_exception();
                FFailed.store(true, std::memory_order_release);
            }
        }
        // The last thread to leave notifies under FMutex, so the caller's wait on FIdle cannot
        // miss it.
        if (FBusy.fetch_sub(1) == 1) {
            std::lock_guard<std::mutex> g(FMutex);
            FIdle.notify_all();
        }
        // A thread that found no row leaves; one that ran a row goes back for another.
        if (!got) return;
    }
}

void TWorkerPool::WorkerMain() {
    tInJob = true;
    uint32_t seen = 0;
    for (;;) {
        uint32_t gen;
        {
            std::unique_lock<std::mutex> lk(FMutex);
            // A worker that slept through several jobs wakes once and joins only the current
            // generation.
            FWake.wait(lk, [&] { return FStop || FGeneration != seen; });
            if (FStop) return;
            seen = gen = FGeneration;
        }
        RunRows(gen);
    }
}

void TWorkerPool::ParallelRows(int first, int last, const TRowFunc& fn) {
    auto inline_run = [&] {
        TJobFlag flag;
        for (int y = first; y < last; ++y) fn(y);
    };
    if (tInJob || FThreadCount <= 1 || last - first <= 1) {
        inline_run();
        return;
    }
    // A busy pool makes the caller run its rows itself rather than queue behind the other job.
    std::unique_lock<std::mutex> job(FJobLock, std::try_to_lock);
    if (!job.owns_lock()) { // another thread's job is running: do not wait for it
        inline_run();
        return;
    }
    uint32_t gen;
    {
        std::lock_guard<std::mutex> g(FMutex);
        gen = ++FGeneration;
        FFunc = &fn;
        FLast = last;
        FFailed.store(false, std::memory_order_relaxed);
        FError = nullptr;
        FCounter.store(Pack(gen, first), std::memory_order_release);
    }
    FWake.notify_all();
    {
        TJobFlag flag;
        RunRows(gen);
    }
    // Close the job: no row can be taken any more. Then wait only for the
    // workers still inside it (a row in progress), not for sleeping ones.
    // Sequentially consistent with the workers' FBusy increments and claims:
    // a worker that took a row before the close is seen as busy below.
    FCounter.store((uint64_t(gen) << 32) | kClosed);
    {
        std::unique_lock<std::mutex> lk(FMutex);
        FIdle.wait(lk, [&] { return FBusy.load() == 0; });
        // FFunc is cleared only once FBusy is zero, so no row still reads it.
        FFunc = nullptr;
    }
    // FError is read without FErrorLock because every row has finished by now.
    if (FError) {
        std::exception_ptr e = FError;
        FError = nullptr;
        std::rethrow_exception(e);
    }
}

void ParallelRows(int first, int last, const TWorkerPool::TRowFunc& fn) {
    TWorkerPool::Instance().ParallelRows(first, last, fn);
}

void ParallelChunks(int64_t count, int64_t chunk, const std::function<void(int64_t, int64_t)>& fn) {
    if (count <= 0) return;
    chunk = std::max<int64_t>(chunk, 1);
    // n rounds up; above 2^30 chunks the chunk is widened so n fits an int: count 3e9 with chunk 1
    // becomes chunk 3, n 1e9.
    int64_t n = (count + chunk - 1) / chunk;
    if (n > 1 << 30) {
        chunk = (count + (1 << 30) - 1) >> 30;
        n = (count + chunk - 1) / chunk;
    }
    ParallelRows(0, int(n), [&](int i) {
        int64_t b = int64_t(i) * chunk;
        fn(b, std::min(count, b + chunk));
    });
}

// The old count is restored on destruction; both calls do nothing from inside a job.
TThreadCountScope::TThreadCountScope(int n) : FOld(TWorkerPool::Instance().ThreadCount()) {
    TWorkerPool::Instance().SetThreadCount(n);
}
TThreadCountScope::~TThreadCountScope() { TWorkerPool::Instance().SetThreadCount(FOld); }

} // namespace orlenza
