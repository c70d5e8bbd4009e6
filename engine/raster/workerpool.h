#pragma once
// The process-wide pool of raster worker threads. Threads are created once
// and kept; a job hands out rows one at a time from an atomic counter, the
// calling thread works on the job too, and the caller returns only when
// every row is done. The first exception thrown by a row is rethrown in the
// caller (remaining rows are skipped). A job started from inside a job, or
// while another thread's job is running, runs inline on the calling thread.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace orlenza {

// Number of threads per job: ORLENZA_THREADS when it is a positive integer,
// otherwise the processor count (1 when unknown). Read once.
int ProcessorCount();

class TWorkerPool {
public:
    using TRowFunc = std::function<void(int row)>;

    // The pool, started on first use with ProcessorCount() threads.
    static TWorkerPool& Instance();
    // Explicit start and shut-down of the process-wide pool (idempotent);
    // shutting down also frees the cached scratch buffers.
    static void Startup();
    static void Shutdown();

    explicit TWorkerPool(int threadCount);
    ~TWorkerPool();
    TWorkerPool(const TWorkerPool&) = delete;
    TWorkerPool& operator=(const TWorkerPool&) = delete;

    // Threads taking part in a job, the caller included.
    int ThreadCount() const { return FThreadCount; }
    // Changes the number of threads (stops and restarts the workers); for
    // tests and settings. Values below 1 become 1; ignored when called from
    // inside a job.
    void SetThreadCount(int n);

    // Runs fn(row) for every row in [first, last), rows taken in increasing
    // order from a shared counter by whichever thread asks first.
    void ParallelRows(int first, int last, const TRowFunc& fn);

    // True on a pool worker or while the calling thread runs a job.
    static bool InJob();

private:
    void StartThreads(int n);
    void StopThreads();
    void WorkerMain();
    void RunRows(uint32_t gen);

    int FThreadCount = 1;
    std::vector<std::thread> FThreads;
    std::mutex FJobLock; // one job at a time
    std::mutex FMutex;
    std::condition_variable FWake, FIdle;
    uint32_t FGeneration = 0;
    bool FStop = false;
    // The row counter of the current job: generation in the high 32 bits,
    // next row in the low 32 (offset by 2^31). A row is taken by one
    // compare-and-swap, which fails once the job is closed or replaced, so a
    // worker that wakes late never touches a finished job.
    std::atomic<uint64_t> FCounter{0};
    // Threads taking or running a row; the caller waits for it to reach 0
    // after closing the job, never for workers asleep or between rows.
    std::atomic<int> FBusy{0};
    const TRowFunc* FFunc = nullptr;
    int FLast = 0;
    std::atomic<bool> FFailed{false};
    std::exception_ptr FError;
    std::mutex FErrorLock;
};

// Shorthand for TWorkerPool::Instance().ParallelRows.
void ParallelRows(int first, int last, const TWorkerPool::TRowFunc& fn);

// Splits [0, count) into chunks of about `chunk` items and runs them on the
// pool: fn(begin, end). Used by routines that work on the linear pixel array.
void ParallelChunks(int64_t count, int64_t chunk, const std::function<void(int64_t, int64_t)>& fn);

// Sets the pool's thread count for the lifetime of the object (tests).
class TThreadCountScope {
public:
    explicit TThreadCountScope(int n);
    ~TThreadCountScope();

private:
    int FOld;
};

} // namespace orlenza
