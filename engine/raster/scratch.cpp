#include "raster/scratch.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

// Under the address sanitizer every block comes from the C library, whose
// blocks it watches for reads and writes past their ends (fuzzing relies on
// that); the mappings and the cache would hide such faults.
#if defined(__SANITIZE_ADDRESS__)
#define ORLENZA_PLAIN_PIXEL_MEMORY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORLENZA_PLAIN_PIXEL_MEMORY 1
#endif
#endif

namespace orlenza {

namespace {

constexpr size_t kHugePage = size_t(2) << 20;
// Blocks from this size on are mapped as huge pages and cached when freed;
// smaller ones go to the C library as usual.
#if defined(ORLENZA_PLAIN_PIXEL_MEMORY)
constexpr size_t kLargeBlock = SIZE_MAX;
#else
constexpr size_t kLargeBlock = size_t(1) << 20;
#endif
// Freed large blocks kept for reuse; at most this much in all, unless the
// program sets its own limit.
constexpr size_t kCacheBytes = size_t(384) << 20;
std::atomic<size_t> gCacheLimit{kCacheBytes};

size_t MappedSize(size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }

// A zeroed block of len bytes (a multiple of kHugePage), aligned to a huge
// page, or nullptr.
void* MapLarge(size_t len) {
#if defined(__linux__)
    const size_t total = len + kHugePage;
    void* raw = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const uintptr_t r = uintptr_t(raw), a = (r + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
    if (a > r) munmap(raw, a - r);
    if (r + total > a + len) munmap(reinterpret_cast<void*>(a + len), r + total - (a + len));
    void* p = reinterpret_cast<void*>(a);
#if defined(MADV_HUGEPAGE)
    madvise(p, len, MADV_HUGEPAGE); // only advice: without it the block works with small pages
#endif
    return p;
#else
    return std::calloc(len, 1);
#endif
}

void UnmapLarge(void* p, size_t len) noexcept {
#if defined(__linux__)
    munmap(p, len);
#else
    (void)len;
    std::free(p);
#endif
}

// Freed large blocks, oldest first; every size a multiple of kHugePage.
//
// Only sizes that come round again are kept: the editing loop frees and asks
// for the same cache sizes over and over, and an export its strips, but a
// command that decodes a dozen photos of a dozen sizes would otherwise fill
// the cache with blocks nobody asks for again (on placing twelve photos,
// about a fifth of the process's peak). A size is kept from its second free
// on; the last few sizes freed are remembered for that.
struct TCache {
    std::mutex Lock;
    std::vector<std::pair<void*, size_t>> Blocks;
    size_t Total = 0;
    static constexpr size_t kSizesRemembered = 16;
    size_t FreedSizes[kSizesRemembered] = {};
    size_t NextFreed = 0;
    // Whether a block of len was freed before (remembering it when not).
    bool Repeats(size_t len) {
        for (size_t s : FreedSizes)
            if (s == len) return true;
        FreedSizes[NextFreed] = len;
        NextFreed = (NextFreed + 1) % kSizesRemembered;
        return false;
    }
    ~TCache() {
        for (auto& b : Blocks) UnmapLarge(b.first, b.second);
    }
    // The cached block that fits best (exact: only one of exactly len bytes),
    // taken out of the cache; nullptr when none.
    void* Take(size_t len, bool exact, size_t& size) {
        std::lock_guard<std::mutex> g(Lock);
        size_t best = SIZE_MAX;
        for (size_t i = 0; i < Blocks.size(); ++i) {
            const size_t s = Blocks[i].second;
            if (exact ? s == len : s >= len) {
                if (best == SIZE_MAX || s < Blocks[best].second) best = i;
            }
        }
        if (best == SIZE_MAX) return nullptr;
        void* p = Blocks[best].first;
        size = Blocks[best].second;
        Total -= size;
        Blocks.erase(Blocks.begin() + ptrdiff_t(best));
        return p;
    }
    void Put(void* p, size_t len) noexcept {
        std::vector<std::pair<void*, size_t>> dropped;
        {
            std::lock_guard<std::mutex> g(Lock);
            const size_t limit = gCacheLimit.load(std::memory_order_relaxed);
            if (len > limit || !Repeats(len)) {
                dropped.emplace_back(p, len);
            } else {
                size_t k = 0;
                while (k < Blocks.size() && Total + len > limit) {
                    Total -= Blocks[k].second;
                    dropped.push_back(Blocks[k++]);
                }
                Blocks.erase(Blocks.begin(), Blocks.begin() + ptrdiff_t(k));
                try {
                    Blocks.emplace_back(p, len);
                    Total += len;
                } catch (...) {
                    dropped.emplace_back(p, len);
                }
            }
        }
        // Unmapping is slow: outside the lock.
        for (auto& b : dropped) UnmapLarge(b.first, b.second);
    }
};

TCache& Cache() {
    static TCache c;
    return c;
}

} // namespace

TScratchBlock::TScratchBlock(size_t bytes) {
    if (bytes == 0) bytes = 1;
    if (bytes >= kLargeBlock) {
        const size_t len = MappedSize(bytes);
        FData = Cache().Take(len, false, FSize);
        if (!FData) {
            FData = MapLarge(len);
            FSize = len;
        }
    } else {
        FData = std::malloc(bytes);
        FSize = bytes;
    }
    if (!FData) throw std::bad_alloc();
}

TScratchBlock::~TScratchBlock() {
    if (FSize >= kLargeBlock) Cache().Put(FData, FSize);
    else std::free(FData);
}

void* AllocPixelMemory(size_t bytes) {
    if (bytes < kLargeBlock) {
        void* p = std::calloc(bytes ? bytes : 1, 1);
        if (!p) throw std::bad_alloc();
        return p;
    }
    const size_t len = MappedSize(bytes);
    size_t size = 0;
    if (void* p = Cache().Take(len, true, size)) {
        std::memset(p, 0, bytes);
        return p;
    }
    void* p = MapLarge(len);
    if (!p) throw std::bad_alloc();
    return p;
}

void FreePixelMemory(void* p, size_t bytes) noexcept {
    if (!p) return;
    if (bytes < kLargeBlock) std::free(p);
    else Cache().Put(p, MappedSize(bytes));
}

void SetScratchCacheLimit(size_t bytes) {
    gCacheLimit.store(bytes, std::memory_order_relaxed);
    TCache& c = Cache();
    std::vector<std::pair<void*, size_t>> dropped;
    {
        std::lock_guard<std::mutex> g(c.Lock);
        size_t k = 0;
        while (k < c.Blocks.size() && c.Total > bytes) {
            c.Total -= c.Blocks[k].second;
            dropped.push_back(c.Blocks[k++]);
        }
        c.Blocks.erase(c.Blocks.begin(), c.Blocks.begin() + ptrdiff_t(k));
    }
    for (auto& b : dropped) UnmapLarge(b.first, b.second);
}

size_t ScratchCacheBytes() {
    TCache& c = Cache();
    std::lock_guard<std::mutex> g(c.Lock);
    return c.Total;
}

void ReleaseScratchCache() {
    TCache& c = Cache();
    std::vector<std::pair<void*, size_t>> blocks;
    {
        std::lock_guard<std::mutex> g(c.Lock);
        blocks.swap(c.Blocks);
        c.Total = 0;
        std::fill(std::begin(c.FreedSizes), std::end(c.FreedSizes), size_t(0));
    }
    for (auto& b : blocks) UnmapLarge(b.first, b.second);
}

} // namespace orlenza
