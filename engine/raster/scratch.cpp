#include "raster/scratch.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

namespace orlenza {

namespace {
// Blocks kept for reuse; at most kCacheBytes in all.
constexpr size_t kCacheBytes = size_t(256) << 20;

struct TCache {
    std::mutex Lock;
    std::vector<std::pair<void*, size_t>> Blocks;
    size_t Total = 0;
    ~TCache() {
        for (auto& b : Blocks) std::free(b.first);
    }
};
TCache& Cache() {
    static TCache c;
    return c;
}
} // namespace

TScratchBlock::TScratchBlock(size_t bytes) {
    if (bytes == 0) bytes = 1;
    {
        TCache& c = Cache();
        std::lock_guard<std::mutex> g(c.Lock);
        size_t best = SIZE_MAX;
        for (size_t i = 0; i < c.Blocks.size(); ++i)
            if (c.Blocks[i].second >= bytes && (best == SIZE_MAX || c.Blocks[i].second < c.Blocks[best].second))
                best = i;
        if (best != SIZE_MAX) {
            FData = c.Blocks[best].first;
            FSize = c.Blocks[best].second;
            c.Total -= FSize;
            c.Blocks.erase(c.Blocks.begin() + ptrdiff_t(best));
            return;
        }
    }
    FData = std::malloc(bytes);
    if (!FData) throw std::bad_alloc();
    FSize = bytes;
}

TScratchBlock::~TScratchBlock() {
    TCache& c = Cache();
    std::lock_guard<std::mutex> g(c.Lock);
    if (FSize > kCacheBytes) {
        std::free(FData);
        return;
    }
    // Make room by dropping the smallest blocks first.
    std::sort(c.Blocks.begin(), c.Blocks.end(), [](auto& a, auto& b) { return a.second > b.second; });
    while (!c.Blocks.empty() && c.Total + FSize > kCacheBytes) {
        std::free(c.Blocks.back().first);
        c.Total -= c.Blocks.back().second;
        c.Blocks.pop_back();
    }
    c.Blocks.emplace_back(FData, FSize);
    c.Total += FSize;
}

void ReleaseScratchCache() {
    TCache& c = Cache();
    std::lock_guard<std::mutex> g(c.Lock);
    for (auto& b : c.Blocks) std::free(b.first);
    c.Blocks.clear();
    c.Total = 0;
}

} // namespace orlenza
