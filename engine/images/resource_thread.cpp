// The process-wide resource list, the global resource lock and the
// low-priority thread that keeps decoded resources within the memory budget.
#include "images/resource.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace orlenza {

namespace {

// All state of the list, the lock and the thread lives in this one object; its destructor sets
// Stop and joins, so a thread still running at process exit ends before the members it reads are
// destroyed.
struct TState {
    std::recursive_mutex Lock;
    std::vector<TdtpResource*> List; // front = most recently used
    std::mutex StartStop;
    std::thread Thread;
    std::atomic<bool> Stop{false};
    std::atomic<bool> Running{false};
    std::atomic<int> Updates{0};
    std::atomic<int> IntervalMs{2000}, UpdateThreshold{20};
    std::atomic<int64_t> Trims{0};
    ~TState() {
        Stop = true;
        if (Thread.joinable()) Thread.join();
    }
};

// A function-local static, built on the first call from any thread, so the lock and the list exist
// before any resource registers.
TState& S() {
    static TState s;
    return s;
}

// Polls every 10 ms, so Stop waits about one sleep plus any trim in progress. It trims only when
// both limits are passed: with the defaults, 30 moves in the first second still wait until 2000 ms
// have gone by, and the clock restarts after each trim.
void Loop() {
    TState& s = S();
    // "lower" priority: a nicer value for this thread only.
    setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), 5);
    auto last = std::chrono::steady_clock::now();
    while (!s.Stop) {
        auto now = std::chrono::steady_clock::now();
        if (now - last > std::chrono::milliseconds(s.IntervalMs.load()) && s.Updates > s.UpdateThreshold) {
            TdtpResourceThread::TrimResources();
            s.Updates = 0;
            last = std::chrono::steady_clock::now();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace

// Stop is cleared before the thread starts, so a flag left by an earlier Stop does not end the new
// loop at once; under StartStop a second Start returns without starting another thread.
void TdtpResourceThread::Start() {
    TState& s = S();
    std::lock_guard<std::mutex> g(s.StartStop);
    if (s.Running) return;
    s.Stop = false;
    s.Thread = std::thread(Loop);
    s.Running = true;
}

void TdtpResourceThread::Stop() {
    TState& s = S();
    std::lock_guard<std::mutex> g(s.StartStop);
    if (!s.Running) return;
    s.Stop = true;
    s.Thread.join();
    s.Running = false;
}

bool TdtpResourceThread::Running() { return S().Running; }

// Both are atomics read on every poll, so new values apply within about 10 ms without a restart.
void TdtpResourceThread::SetTrimPolicy(int intervalMs, int updates) {
    S().IntervalMs = intervalMs;
    S().UpdateThreshold = updates;
}

std::recursive_mutex& TdtpResourceThread::Lock() { return S().Lock; }

// A pointer already listed is not added twice; a new one goes to the front as the most recently
// used.
void TdtpResourceThread::ResourceAdd(TdtpResource* R) {
    TState& s = S();
    std::lock_guard<std::recursive_mutex> g(s.Lock);
    if (std::find(s.List.begin(), s.List.end(), R) == s.List.end()) s.List.insert(s.List.begin(), R);
}

void TdtpResourceThread::ResourceRemove(TdtpResource* R) {
    TState& s = S();
    std::lock_guard<std::recursive_mutex> g(s.Lock);
    s.List.erase(std::remove(s.List.begin(), s.List.end(), R), s.List.end());
}

// Rotating moves R to the front and shifts those before it back one place, keeping their order:
// [A, B, C] with C updated becomes [C, A, B]. Only real moves count toward the trim threshold.
void TdtpResourceThread::ResourceUpdate(TdtpResource* R) {
    TState& s = S();
    std::lock_guard<std::recursive_mutex> g(s.Lock);
    if (!s.List.empty() && s.List.front() == R) return;
    auto it = std::find(s.List.begin(), s.List.end(), R);
    if (it == s.List.end()) return;
    std::rotate(s.List.begin(), it, it + 1);
    ++s.Updates;
}

// Walks from the most recent. The first ten are kept while the sum before them is at most the
// budget; the one that pushes the sum over is still kept, and every later one, and each from index
// 10 on, is dropped. Sizes 60, 50 and 10 MiB keep the first two and drop the third.
void TdtpResourceThread::TrimResources() {
    TState& s = S();
    std::lock_guard<std::recursive_mutex> g(s.Lock);
    if (s.List.size() <= size_t(cKeepCount)) return;
    ++s.Trims;
    int64_t sum = 0;
    // Drop does not reorder the list, so indices stay valid.
    for (size_t i = 0; i < s.List.size(); ++i) {
        TdtpResource* r = s.List[i];
        if (sum > cMemoryBudget || i >= size_t(cKeepCount)) {
            try {
                r->Drop();
            } catch (...) {
                // A resource that cannot be stored now keeps its memory; the
                // next trim tries again.
            }
        } else {
            sum += r->MemorySize();
        }
    }
}

// A copy taken under the lock, so the caller may walk it while the thread reorders the list.
std::vector<TdtpResource*> TdtpResourceThread::List() {
    std::lock_guard<std::recursive_mutex> g(S().Lock);
    return S().List;
}

int64_t TdtpResourceThread::TrimCount() { return S().Trims; }

} // namespace orlenza
