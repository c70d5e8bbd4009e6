#pragma once
// Reusable memory for large pixel buffers and temporaries.
//
// A fresh multi-megabyte block costs a page fault per 4 KiB on first touch,
// and on a virtual machine each fault is dear (tens of microseconds): a
// freshly allocated A4 cache at 300 dpi spends longer in faults than in any
// filter run over it. So large blocks are mapped in whole, aligned 2 MiB
// units with the kernel asked for huge pages (a fault per 2 MiB), and freed
// ones are kept in a bounded cache for the next bitmap or temporary of the
// size, which the editing loop (the same cache rebuilt after each change)
// asks for again and again.
#include <cstddef>
#include <cstdint>

namespace orlenza {

// Scratch memory: contents undefined when taken, any block at least as large
// as asked for.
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

// Zeroed memory for the pixels of a bitmap or byte map, given back with
// FreePixelMemory and the same byte count. Throws std::bad_alloc.
void* AllocPixelMemory(size_t bytes);
void FreePixelMemory(void* p, size_t bytes) noexcept;

// The most freed blocks kept for reuse may hold (384 MiB unless set): the
// window's editing loop gains from a large cache, a one-shot command that
// decodes, renders and exits mostly holds blocks it never asks for again.
// Oldest blocks beyond a lowered limit are freed at once.
void SetScratchCacheLimit(size_t bytes);
// Bytes of freed blocks kept for reuse.
size_t ScratchCacheBytes();
// Frees every cached block (tests, shut-down) and forgets the sizes seen.
void ReleaseScratchCache();

} // namespace orlenza
