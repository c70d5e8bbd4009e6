/*
 * Keeps a stream's bytes in fixed-size pages, with FSize as the logical length and FPosition as a
 * cursor that may lie past FSize after a Seek. SetSize is the only place pages are added or freed.
 * Write grows the stream through SetSize, which zero-fills the part of the last page that the new
 * size exposes, so gaps and regrown bytes read as zero.
 */
#include "images/map_stream.h"

#include "base/error.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace orlenza {

TMapStream::TMapStream(int64_t PageSize) : FPageSize(PageSize) {
    // Every offset is split by division by the page size, so a size of zero or below must never
    // exist.
    if (PageSize <= 0) RaiseError("Memory map page size is zero");
}

void TMapStream::SetSize(int64_t NewSize) {
    if (NewSize < 0) NewSize = 0;
    // Rounded up: with a page size of 16, a size of 40 needs 3 pages.
    const int64_t pages = (NewSize + FPageSize - 1) / FPageSize;
    if (NewSize > FSize && !FPages.empty()) {
        // Bytes past the old end inside the last page may hold stale data of
        // an earlier, longer content: they must read as zero.
        const int64_t lastEnd = int64_t(FPages.size()) * FPageSize;
        // Example, page size 16: growing from 10 to 40 zeroes bytes 10..15 of page 0; pages 1 and
        // 2 are new and already zero.
        const int64_t zeroTo = std::min(NewSize, lastEnd);
        if (zeroTo > FSize) {
            uint8_t* page = FPages[size_t(FSize / FPageSize)].get();
            std::memset(page + FSize % FPageSize, 0, size_t(zeroTo - FSize));
        }
    }
    if (pages < int64_t(FPages.size())) {
        // Shrinking frees whole pages; stale bytes left in the kept last page are zeroed on the
        // next growth.
        FPages.resize(size_t(pages));
    } else {
        while (int64_t(FPages.size()) < pages) {
            // The () value-initialises the page to zero, so bytes past the old end read as zero.
            uint8_t* p = new (std::nothrow) uint8_t[size_t(FPageSize)]();
            if (!p) RaiseError("Cannot allocate a memory page");
            FPages.emplace_back(p);
        }
    }
    FSize = NewSize;
    // After a shrink the cursor is clamped; a Seek alone may still leave it past the end.
    if (FPosition > FSize) FPosition = FSize;
}

int64_t TMapStream::Seek(int64_t Offset, TSeekOrigin Origin) {
    int64_t base = Origin == soCurrent ? FPosition : Origin == soEnd ? FSize : 0;
    int64_t p = base + Offset;
    // Seeking past FSize is allowed and changes nothing until a Write.
    if (p < 0) RaiseError("Seek before the start of the stream");
    FPosition = p;
    return p;
}

int64_t TMapStream::Read(void* Buffer, int64_t Count) {
    if (Count <= 0 || FPosition >= FSize) return 0;
    Count = std::min(Count, FSize - FPosition);
    auto* out = static_cast<uint8_t*>(Buffer);
    int64_t done = 0;
    while (done < Count) {
        const int64_t page = FPosition / FPageSize, off = FPosition % FPageSize;
        // Copies stop at page boundaries: from position 14 with page size 16, a read of 5 takes 2
        // bytes from page 0, then 3 from page 1.
        const int64_t n = std::min(Count - done, FPageSize - off);
        std::memcpy(out + done, FPages[size_t(page)].get() + off, size_t(n));
        done += n;
        FPosition += n;
    }
    return Count;
}

int64_t TMapStream::Write(const void* Buffer, int64_t Count) {
    if (Count <= 0) return 0;
    // Grows before copying, so every page the loop touches exists.
    if (FPosition + Count > FSize) SetSize(FPosition + Count);
    auto* in = static_cast<const uint8_t*>(Buffer);
    int64_t done = 0;
    while (done < Count) {
        const int64_t page = FPosition / FPageSize, off = FPosition % FPageSize;
        const int64_t n = std::min(Count - done, FPageSize - off);
        std::memcpy(FPages[size_t(page)].get() + off, in + done, size_t(n));
        done += n;
        FPosition += n;
    }
    return Count;
}

void TMapStream::Assign(const uint8_t* Data, int64_t Count) {
    // Emptying first frees every page, so no stale content survives the new data.
    SetSize(0);
    FPosition = 0;
    if (Count > 0) WriteBuffer(Data, Count);
    // The cursor is put back at the start so the new content reads from its beginning.
    FPosition = 0;
}

std::vector<uint8_t> TMapStream::ToBytes() const {
    std::vector<uint8_t> out(static_cast<size_t>(FSize));
    int64_t done = 0;
    for (size_t i = 0; done < FSize; ++i) {
        // Every page but the last is full; the last supplies only the remaining FSize bytes.
        int64_t n = std::min(FPageSize, FSize - done);
        std::memcpy(out.data() + done, FPages[i].get(), size_t(n));
        done += n;
    }
    return out;
}

} // namespace orlenza
