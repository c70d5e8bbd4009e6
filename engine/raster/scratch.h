#pragma once
// Reusable scratch memory for large temporary buffers. Fresh multi-megabyte
// allocations cost a page fault per 4 KiB on first touch; blurs and
// resamplers that need a page-sized temporary on every call take it from
// here instead. Contents are undefined when taken.
#include <cstddef>
#include <cstdint>

namespace orlenza {

class TScratchBlock {
public:
    explicit TScratchBlock(size_t bytes);
    ~TScratchBlock();
    TScratchBlock(const TScratchBlock&) = delete;
    TScratchBlock& operator=(const TScratchBlock&) = delete;
    void* Data() const { return FData; }
    template <class T>
    T* As() const {
        return static_cast<T*>(FData);
    }

private:
    void* FData = nullptr;
    size_t FSize = 0;
};

// Frees every cached block (tests, shut-down).
void ReleaseScratchCache();

} // namespace orlenza
