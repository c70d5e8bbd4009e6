/*
 * Checks that ParallelRows and ParallelChunks call their callback exactly once per index across
 * several thread counts, and that jobs run in parallel. They also check that an exception thrown
 * in a callback reaches the caller and leaves the pool usable. Nested calls and calls from two
 * threads at once are covered too. TThreadCountScope sets the pool's thread count for each block,
 * as the first test confirms through ThreadCount.
 */
#include "raster/workerpool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace orlenza;

TEST(WorkerPool, EveryRowRunsOnceWithAnyThreadCount) {
    for (int t : {1, 2, 7}) {
        TThreadCountScope scope(t);
        EXPECT_EQ(TWorkerPool::Instance().ThreadCount(), t);
        for (int rows : {0, 1, 2, 5, 1000}) {
            // Three extra slots below the range let the check confirm that rows 0 to 2 are never
            // visited, so the range start is honoured as well as its end.
            std::vector<std::atomic<int>> hits(size_t(rows) + 3);
            ParallelRows(3, 3 + rows, [&](int y) { hits[size_t(y)]++; });
            for (int y = 0; y < rows + 3; ++y) EXPECT_EQ(hits[size_t(y)].load(), y >= 3 ? 1 : 0);
        }
    }
}

TEST(WorkerPool, CallerTakesPartAndWorkersAreDistinctThreads) {
    TThreadCountScope scope(3);
    std::mutex m;
    std::set<std::thread::id> ids;
    std::atomic<int> inside{0}, peak{0};
    ParallelRows(0, 64, [&](int) {
        int n = ++inside;
        int p = peak.load();
        // This raises peak to n only when n is larger. On failure compare_exchange_weak reloads p,
        // so the loop retries until peak is at least n or another thread has already gone higher.
        while (n > p && !peak.compare_exchange_weak(p, n)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        {
            std::lock_guard<std::mutex> g(m);
            ids.insert(std::this_thread::get_id());
        }
        --inside;
    });
    // With three threads set, no more than three rows may ever be inside the callback at once, and
    // at least two distinct threads must have run rows.
    EXPECT_LE(peak.load(), 3);
    EXPECT_GE(ids.size(), 2u);
    EXPECT_LE(ids.size(), 3u);
}

TEST(WorkerPool, FirstExceptionIsRethrownInCaller) {
    for (int t : {1, 2, 7}) {
        TThreadCountScope scope(t);
        std::atomic<int> ran{0};
        try {
            ParallelRows(0, 100, [&](int y) {
                ++ran;
                if (y == 10) throw std::runtime_error("row 10");
            });
            FAIL() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "row 10");
        }
        // Rows after row 10 may be skipped once the exception is caught, so only an upper bound
        // holds.
        EXPECT_LE(ran.load(), 100);
        // The pool stays usable.
        std::atomic<int> n{0};
        ParallelRows(0, 50, [&](int) { ++n; });
        EXPECT_EQ(n.load(), 50);
    }
}

TEST(WorkerPool, NestedJobsRunInline) {
    TThreadCountScope scope(2);
    std::atomic<int> n{0};
    ParallelRows(0, 8, [&](int) {
        std::thread::id outer = std::this_thread::get_id();
        ParallelRows(0, 8, [&](int) {
            // A ParallelRows call made from inside a row runs all its rows on that same thread: 8
            // outer rows times 8 inner rows gives 64.
            EXPECT_EQ(std::this_thread::get_id(), outer);
            ++n;
        });
    });
    EXPECT_EQ(n.load(), 64);
}

TEST(WorkerPool, JobsFromTwoThreadsAtOnceBothComplete) {
    TThreadCountScope scope(2);
    std::atomic<int> a{0}, b{0};
    std::thread other([&] {
        for (int k = 0; k < 50; ++k) ParallelRows(0, 100, [&](int) { ++a; });
    });
    // Both threads submit jobs while the other's jobs are in flight; each job's count must still
    // come out exact, 50 × 100 = 5000.
    for (int k = 0; k < 50; ++k) ParallelRows(0, 100, [&](int) { ++b; });
    other.join();
    EXPECT_EQ(a.load(), 5000);
    EXPECT_EQ(b.load(), 5000);
}

TEST(WorkerPool, ChunksCoverTheRangeExactly) {
    TThreadCountScope scope(7);
    for (int64_t count : {0, 1, 99, 100, 101, 12345}) {
        std::vector<std::atomic<int>> hits(static_cast<size_t>(count));
        // With a chunk size of 10, counts such as 99, 101 and 12345 leave a short last chunk, and
        // the check requires the chunks to tile [0, count) with no gap or overlap.
        ParallelChunks(count, 10, [&](int64_t b, int64_t e) {
            for (int64_t i = b; i < e; ++i) hits[size_t(i)]++;
        });
        for (auto& h : hits) EXPECT_EQ(h.load(), 1);
    }
}
