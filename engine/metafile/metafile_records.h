#pragma once
// Reading inside one metafile record: little-endian fields at byte offsets,
// each checked against the record's size (a field outside it ends the
// playback through TBadRecord), device-independent bitmaps and region
// rectangles. Shared by the enhanced and the Windows metafile players.
#include "metafile/metafile_canvas.h"
#include "raster/bitmap32.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace orlenza {

static_assert(std::endian::native == std::endian::little, "metafile fields are read in the host's byte order");

// A record whose fields do not fit it.
struct TBadRecord {};

struct TRec {
    const uint8_t* P = nullptr;
    size_t N = 0;

    bool Has(size_t off, size_t n) const { return off <= N && n <= N - off; }
    void Need(size_t off, size_t n) const {
        if (!Has(off, n)) throw TBadRecord{};
    }
    template <class T>
    T Get(size_t off) const {
        Need(off, sizeof(T));
        T v;
        std::memcpy(&v, P + off, sizeof(T));
        return v;
    }
    int32_t I32(size_t off) const { return Get<int32_t>(off); }
    uint32_t U32(size_t off) const { return Get<uint32_t>(off); }
    int16_t I16(size_t off) const { return Get<int16_t>(off); }
    uint16_t U16(size_t off) const { return Get<uint16_t>(off); }
    uint8_t U8(size_t off) const { return Get<uint8_t>(off); }
    float F32(size_t off) const { return Get<float>(off); }
    // count elements of size bytes from off fit the record.
    void NeedArray(size_t off, uint64_t count, size_t size) const {
        if (size && count > (N / size) + 1) throw TBadRecord{};
        Need(off, size_t(count) * size);
    }
};

// COLORREF (0x00BBGGRR) as an opaque pixel.
inline TColor32 ColorRefTo32(uint32_t c) {
    return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// Most pixels of one bitmap inside a metafile (4096 x 4096), and of all the
// pattern brushes one playback keeps in its object table.
constexpr int64_t kMaxDibPixels = int64_t(1) << 24;
constexpr int64_t kMaxPatternPixels = int64_t(1) << 22;

// A DIB: header and colour table at bmi (bmiSize bytes), pixels at bits
// (bitsSize bytes), both inside the record. The result's rows run from the
// top; bottomUp tells how the file stored them. 32-bit pixels keep their
// alpha byte (hasAlpha: the format says it is meaningful, as with
// bit-field masks that name one). Colour-table indexes beyond the table
// read as black. False for a format we do not draw (JPEG and PNG inside,
// palette-relative colours) or a broken one; the canvas is charged the
// pixels decoded.
bool DecodeDib(const TRec& rec, size_t bmi, size_t bmiSize, size_t bits, size_t bitsSize, bool paletteIndexes,
               TMetafileCanvas& canvas, TBitmap32& out, bool& bottomUp, bool& hasAlpha);

// One entry of a metafile's object table.
struct TMfObject {
    enum TKind : uint8_t { okNone, okPen, okBrush, okFont, okOther } Kind = okNone;
    TMfPen Pen;
    TMfBrush Brush;
    TMfFont Font;
};

// The stock objects' pens, brushes and fonts (index without the stock bit);
// false for an index that is none of them.
bool StockObject(uint32_t index, TMfObject& out);

// Rectangles of a region's data block (RGNDATA) at off, size bytes.
std::vector<TRect> ReadRegionRects(const TRec& rec, size_t off, size_t size);

struct TMetafileInfo;
struct TMetafilePlayOptions;
// The players: records from the header's end on, onto the canvas. Return
// the records played.
int64_t PlayEnhancedRecords(const std::vector<uint8_t>& bytes, const TMetafileInfo& info, TMetafileCanvas& canvas,
                            const TMetafilePlayOptions& options);
int64_t PlayWindowsRecords(const std::vector<uint8_t>& bytes, const TMetafileInfo& info, TMetafileCanvas& canvas,
                           const TMetafilePlayOptions& options);
// Walks every record once, checking its size (and for enhanced metafiles
// libuemf's checks of its contents); false for a broken file.
bool CheckEnhancedRecords(const std::vector<uint8_t>& bytes, const TMetafileInfo& info);
bool CheckWindowsRecords(const std::vector<uint8_t>& bytes, const TMetafileInfo& info);

} // namespace orlenza
