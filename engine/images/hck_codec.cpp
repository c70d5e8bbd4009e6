/*
 * Implements a layered byte compressor in which HckPack applies delta coding, rank coding,
 * run-length coding and rank coding again, and HckUnpack undoes the stages in reverse order. Rank
 * coding replaces each byte with its frequency rank and stores a 2-bit class per byte, plus
 * separate streams of 1-bit, 4-bit and 8-bit rank codes. HckUnpack derives a size cap for each
 * inner stage from expectedSize through RankBound and RleBound, so corrupt input cannot force
 * large allocations. PlanesSplit and PlanesJoin are an independent pair that transposes fixed-size
 * records into byte planes and back.
 */
#include "images/hck_codec.h"

#include "base/error.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace orlenza {
namespace hck {

namespace {

// Every decode failure in this file raises the same error.
[[noreturn]] void Corrupt() { RaiseError("Unable to decompress"); }

inline void PutU32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

inline uint32_t GetU32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The header holds n, the bit-stream offset and the nibble-stream offset as little-endian 32-bit
// values at 0, 4 and 8, then T at 12.
constexpr size_t kRankHeader = 13; // n, bit offset, nibble offset, T

} // namespace

// Stores each byte's difference from the previous one modulo 256, so 10, 12, 11 becomes 10, 2,
// 255; DeltaDecode restores it with a running sum.
void DeltaEncode(uint8_t* data, size_t n) {
    uint8_t prev = 0;
    for (size_t i = 0; i < n; ++i) {
        uint8_t cur = data[i];
        data[i] = uint8_t(cur - prev);
        prev = cur;
    }
}

void DeltaDecode(uint8_t* data, size_t n) {
    uint8_t sum = 0;
    for (size_t i = 0; i < n; ++i) {
        sum = uint8_t(sum + data[i]);
        data[i] = sum;
    }
}

// HckUnpack uses this as the output cap for the run-length stage.
size_t RankBound(size_t n) {
    // header + full rank table + class array + the worst mix of codes
    // (every byte a class-3 code costs most).
    return kRankHeader + 256 + (n / 4 + 1) + n + 1 + 1;
}

TBytes RankEncode(TByteSpan in) {
    const size_t n = in.size();
    if (n > 0xFFFFFFFFu) RaiseError("Unable to compress");
    uint32_t count[256] = {};
    for (uint8_t b : in) ++count[b];

    // Exchange sort by descending count; the exact exchange order decides the
    // ranks of equal counts, which the file layout depends on.
    uint8_t order[256];
    for (int i = 0; i < 256; ++i) order[i] = uint8_t(i);
    for (int i = 0; i < 255; ++i)
        for (int j = 255; j > i; --j)
            if (count[order[i]] < count[order[j]]) std::swap(order[i], order[j]);
    uint8_t rank[256];
    for (int r = 0; r < 256; ++r) rank[order[r]] = uint8_t(r);

    // After the descending sort every rank from the first empty one upward is empty, so T ends at
    // the lowest empty rank of 19 or above; 5 distinct bytes give T = 19, and T stays 255 when no
    // rank is empty.
    int T = 255;
    for (int r = 255; r >= 19; --r)
        if (count[order[r]] == 0) T = r;

    size_t n1 = 0, n2 = 0, n3 = 0;
    for (int r = 1; r < 256; ++r) {
        uint32_t c = count[order[r]];
        if (r <= 2) n1 += c;
        else if (r <= 18) n2 += c;
        else n3 += c;
    }
    // The layout is header, rank table for ranks 0 to T, class array at 2 bits per byte, 8-bit
    // codes, nibbles, then bits; each stream gets one spare byte.
    const size_t classOff = kRankHeader + size_t(T) + 1;
    const size_t codeOff = classOff + n / 4 + 1;
    const size_t nibOff = codeOff + n3;
    const size_t bitOff = nibOff + n2 / 2 + 1;
    const size_t total = bitOff + n1 / 8 + 1;
    if (total > 0xFFFFFFFFu) RaiseError("Unable to compress");

    TBytes out(total, 0);
    uint8_t* o = out.data();
    PutU32(o, uint32_t(n));
    PutU32(o + 4, uint32_t(bitOff));
    PutU32(o + 8, uint32_t(nibOff));
    o[12] = uint8_t(T);
    for (int r = 0; r <= T; ++r) o[kRankHeader + r] = order[r];

    uint8_t* cls = o + classOff;
    uint8_t* code = o + codeOff;
    uint8_t* nib = o + nibOff;
    uint8_t* bit = o + bitOff;
    size_t k2 = 0, k1 = 0;
    for (size_t k = 0; k < n; ++k) {
        unsigned r = rank[in[k]];
        unsigned c;
        // Rank 0 costs only its class bits, ranks 1 and 2 add one bit, ranks 3 to 18 add a nibble,
        // and higher ranks add a byte.
        if (r == 0) {
            c = 0;
        } else if (r <= 2) {
            c = 1;
            bit[k1 >> 3] |= uint8_t((r - 1) << (k1 & 7));
            ++k1;
        } else if (r <= 18) {
            c = 2;
            nib[k2 >> 1] |= uint8_t((r - 3) << ((k2 & 1) * 4));
            ++k2;
        } else {
            c = 3;
            *code++ = uint8_t(r - 19);
        }
        // Four classes share each byte, with the first byte's class in the low two bits.
        cls[k >> 2] |= uint8_t(c << ((k & 3) * 2));
    }
    return out;
}

TBytes RankDecode(TByteSpan in, size_t maxOut) {
    const size_t size = in.size();
    if (size < kRankHeader + 1) Corrupt();
    const uint8_t* p = in.data();
    const uint64_t n = GetU32(p);
    const uint64_t bitOff = GetU32(p + 4);
    const uint64_t nibOff = GetU32(p + 8);
    const unsigned T = p[12];
    const uint64_t classOff = kRankHeader + uint64_t(T) + 1;
    const uint64_t codeOff = classOff + n / 4 + 1;
    // The class array must be present in full: this also bounds n by the
    // bytes given, so a tiny block cannot make us allocate much.
    if (n > maxOut || codeOff > size || nibOff > size || bitOff > size) Corrupt();

    // Entries past T stay zero but are never read, because any rank above T is rejected.
    uint8_t table[256] = {};
    for (unsigned r = 0; r <= T; ++r) table[r] = p[kRankHeader + r];

    TBytes out(static_cast<size_t>(n));
    const uint8_t* cls = p + classOff;
    size_t code = size_t(codeOff);
    size_t k1 = 0, k2 = 0;
    // Both subtractions are safe because the offsets were already checked against size.
    const size_t nibAvail = size - size_t(nibOff);
    const size_t bitAvail = size - size_t(bitOff);
    const uint8_t* nib = p + nibOff;
    const uint8_t* bit = p + bitOff;
    for (size_t k = 0; k < n; ++k) {
        unsigned c = (cls[k >> 2] >> ((k & 3) * 2)) & 3u;
        unsigned r;
        switch (c) {
        case 0: r = 0; break;
        case 1:
            if ((k1 >> 3) >= bitAvail) Corrupt();
            r = 1 + ((bit[k1 >> 3] >> (k1 & 7)) & 1u);
            ++k1;
            break;
        case 2:
            if ((k2 >> 1) >= nibAvail) Corrupt();
            r = 3 + ((nib[k2 >> 1] >> ((k2 & 1) * 4)) & 15u);
            ++k2;
            break;
        default:
            if (code >= size) Corrupt();
            r = 19u + p[code++];
            break;
        }
        if (r > T) Corrupt();
        out[k] = table[r];
    }
    return out;
}

size_t RleBound(size_t n) {
    // A one-byte literal chunk costs two bytes; nothing costs more.
    return 2 * n + 2;
}

namespace {

// o is the output cursor; the caller must supply room for RleBound bytes.
struct RleWriter {
    uint8_t* o;
    // Emits chunks with a header of 1 to 127 followed by that many raw bytes.
    void Literal(const uint8_t* src, size_t a) {
        while (a > 0) {
            size_t k = std::min<size_t>(a, 127);
            *o++ = uint8_t(k);
            std::memcpy(o, src, k);
            o += k;
            src += k;
            a -= k;
        }
    }
    // Emits chunks with a header of 1 - k followed by the value, where k is 2 to 127.
    void Run(uint8_t value, size_t a) {
        while (a > 0) {
            size_t k = std::min<size_t>(a, 127);
            // Shortens a chunk that would leave exactly one byte, since a header of 0 would mean
            // an empty literal; a = 128 becomes 126 and then 2.
            if (a - k == 1) --k;
            *o++ = uint8_t(int8_t(1 - int(k)));
            *o++ = value;
            a -= k;
        }
    }
};

} // namespace

// A run starts when three equal bytes appear in a row, and s marks where the pending literal or
// run begins; AAAA becomes Run(A, 4), which is the header -3 followed by A.
TBytes RleEncode(TByteSpan in) {
    const size_t n = in.size();
    TBytes out(RleBound(n));
    RleWriter w{out.data()};
    const uint8_t* x = in.data();
    if (n == 0) {
        out.clear();
        return out;
    }
    // One or two bytes are always written as a literal.
    if (n <= 2) {
        w.Literal(x, n);
    } else {
        size_t s = 0;
        bool run = false;
        for (size_t p = 2; p < n; ++p) {
            if (x[p - 2] == x[p - 1] && x[p - 1] == x[p]) {
                if (!run) {
                    if (p - 2 > s) w.Literal(x + s, p - 2 - s);
                    s = p - 2;
                    run = true;
                }
            } else if (run) {
                // The emitted run covers s to p - 2, and the byte at p - 1 begins the next
                // segment.
                w.Run(x[s], p - 1 - s);
                s = p - 1;
                run = false;
            }
        }
        if (run) w.Run(x[s], n - s);
        else w.Literal(x + s, n - s);
    }
    // Trims the buffer to the bytes actually written.
    out.resize(size_t(w.o - out.data()));
    return out;
}

TBytes RleDecode(TByteSpan in, size_t maxOut) {
    // First pass: validate every chunk and sum the output, so the result is
    // allocated once at its true size and never beyond maxOut.
    const uint8_t* p = in.data();
    const size_t size = in.size();
    size_t total = 0;
    for (size_t i = 0; i < size;) {
        int c = int8_t(p[i++]);
        size_t len;
        // A header of 0 is an empty literal and adds nothing.
        if (c >= 0) {
            len = size_t(c);
            if (size - i < len) Corrupt();
            i += len;
        } else {
            len = size_t(1 - c);
            if (i >= size) Corrupt();
            ++i;
        }
        // Written as a subtraction so the running total cannot overflow past maxOut.
        if (maxOut - total < len) Corrupt();
        total += len;
    }
    TBytes out(total);
    uint8_t* o = out.data();
    // The second pass relies on the checks of the first and copies without bounds checks.
    for (size_t i = 0; i < size;) {
        int c = int8_t(p[i++]);
        if (c > 0) {
            std::memcpy(o, p + i, size_t(c));
            o += c;
            i += size_t(c);
        } else if (c < 0) {
            std::memset(o, p[i++], size_t(1 - c));
            o += 1 - c;
        }
    }
    return out;
}

} // namespace hck

// Each intermediate buffer is freed as soon as the next stage has consumed it, which lowers peak
// memory.
TBytes HckPack(TByteSpan in) {
    TBytes d(in.begin(), in.end());
    hck::DeltaEncode(d.data(), d.size());
    TBytes c1 = hck::RankEncode(d);
    d.clear();
    d.shrink_to_fit();
    TBytes r = hck::RleEncode(c1);
    c1.clear();
    c1.shrink_to_fit();
    return hck::RankEncode(r);
}

TBytes HckUnpack(TByteSpan packed, size_t expectedSize) {
    // inner is the largest first-stage rank output possible for expectedSize bytes, which caps the
    // run-length output; RleBound(inner) in turn caps the outer rank decode.
    const size_t inner = hck::RankBound(expectedSize);
    TBytes r = hck::RankDecode(packed, hck::RleBound(inner));
    TBytes c1 = hck::RleDecode(r, inner);
    r.clear();
    r.shrink_to_fit();
    TBytes d = hck::RankDecode(c1, expectedSize);
    // Any size other than expectedSize is treated as corrupt.
    if (d.size() != expectedSize) RaiseError("Unable to decompress");
    hck::DeltaDecode(d.data(), d.size());
    return d;
}

// Gathers byte k of every record into plane k; stride 3 turns abcdefg into adbecfg, copying the
// incomplete tail unchanged, and a stride of 0 acts as a plain copy.
TBytes PlanesSplit(TByteSpan in, size_t stride) {
    TBytes out(in.size());
    if (stride == 0) stride = 1;
    const size_t g = in.size() / stride;
    for (size_t i = 0; i < g; ++i)
        for (size_t k = 0; k < stride; ++k) out[k * g + i] = in[i * stride + k];
    std::copy(in.begin() + std::ptrdiff_t(g * stride), in.end(), out.begin() + std::ptrdiff_t(g * stride));
    return out;
}

// Inverts PlanesSplit for the same stride and length.
TBytes PlanesJoin(TByteSpan in, size_t stride) {
    TBytes out(in.size());
    if (stride == 0) stride = 1;
    const size_t g = in.size() / stride;
    for (size_t i = 0; i < g; ++i)
        for (size_t k = 0; k < stride; ++k) out[i * stride + k] = in[k * g + i];
    std::copy(in.begin() + std::ptrdiff_t(g * stride), in.end(), out.begin() + std::ptrdiff_t(g * stride));
    return out;
}

} // namespace orlenza
