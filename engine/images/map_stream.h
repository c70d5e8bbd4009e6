#pragma once
// TMapStream: the stream of every resource. Its bytes live in separately
// allocated pages (64 KiB by default), so a large image never needs one
// contiguous block; pages are allocated as the stream grows and released as
// it shrinks. Sizes and positions are 64-bit. Seeking past the end never
// grows the stream; a later Write there fills the gap with zero bytes.
#include "base/streams.h"

#include <memory>
#include <vector>

namespace orlenza {

class TMapStream : public TStream {
public:
    static constexpr int64_t cDefaultPageSize = 65536;
    // Raises "Memory map page size is zero" for a page size of 0 or less.
    explicit TMapStream(int64_t PageSize = cDefaultPageSize);
    TMapStream(const TMapStream&) = delete;
    TMapStream& operator=(const TMapStream&) = delete;

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    int64_t Size() override { return FSize; }
    void SetSize(int64_t NewSize) override;

    int64_t PageSize() const { return FPageSize; }
    int64_t PageCount() const { return int64_t(FPages.size()); }
    void Clear() { SetSize(0); }
    // Replaces the content with bytes / copies the whole content out.
    void Assign(const uint8_t* Data, int64_t Count);
    std::vector<uint8_t> ToBytes() const;

private:
    int64_t FPosition = 0;
    int64_t FPageSize;
    std::vector<std::unique_ptr<uint8_t[]>> FPages;
    int64_t FSize = 0;
};

} // namespace orlenza
