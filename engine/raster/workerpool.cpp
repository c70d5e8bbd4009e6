#include "raster/workerpool.h"

#include <algorithm>
#include <cstdlib>
#include <memory>


namespace orlenza {

namespace {
thread_local bool tInJob = false;

int ReadProcessorCount() {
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
}

bool TWorkerPool::InJob() { return tInJob; }

TWorkerPool::TWorkerPool(int threadCount) { StartThreads(std::max(1, threadCount)); }

TWorkerPool::~TWorkerPool() { StopThreads(); }

void TWorkerPool::SetThreadCount(int n) {
    n = std::max(1, n);
    if (tInJob) return; // from inside a job the pool cannot be rebuilt
    std::lock_guard<std::mutex> job(FJobLock);
    if (n == FThreadCount) return;
    StopThreads();
    StartThreads(n);
}

void TWorkerPool::StartThreads(int n) {
    FThreadCount = n;
    FStop = false;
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

void TWorkerPool::RunRows() {
    for (;;) {
        if (FFailed.load(std::memory_order_relaxed)) return;
        int64_t row = FNext.fetch_add(1, std::memory_order_relaxed);
        if (row >= FLast) return;
        try {
            (*FFunc)(int(row));
        } catch (...) {
            std::lock_guard<std::mutex> g(FErrorLock);
            if (!FError) FError = std::current_exception();
            FFailed.store(true, std::memory_order_relaxed);
            return;
        }
    }
}

void TWorkerPool::WorkerMain() {
    tInJob = true;
    uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lk(FMutex);
            FWake.wait(lk, [&] { return FStop || FGeneration != seen; });
            if (FStop) return;
            seen = FGeneration;
        }
        RunRows();
        {
            std::lock_guard<std::mutex> g(FMutex);
            if (--FActive == 0) FDone.notify_one();
        }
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
    std::unique_lock<std::mutex> job(FJobLock, std::try_to_lock);
    if (!job.owns_lock()) { // another thread's job is running: do not wait for it
        inline_run();
        return;
    }
    {
        std::lock_guard<std::mutex> g(FMutex);
        FFunc = &fn;
        FNext.store(first, std::memory_order_relaxed);
        FLast = last;
        FFailed.store(false, std::memory_order_relaxed);
        FError = nullptr;
        FActive = int(FThreads.size());
        ++FGeneration;
    }
    FWake.notify_all();
    {
        TJobFlag flag;
        RunRows();
    }
    {
        std::unique_lock<std::mutex> lk(FMutex);
        FDone.wait(lk, [&] { return FActive == 0; });
        FFunc = nullptr;
    }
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

TThreadCountScope::TThreadCountScope(int n) : FOld(TWorkerPool::Instance().ThreadCount()) {
    TWorkerPool::Instance().SetThreadCount(n);
}
TThreadCountScope::~TThreadCountScope() { TWorkerPool::Instance().SetThreadCount(FOld); }

} // namespace orlenza
