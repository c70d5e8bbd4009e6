// Import reduction of a large photo, and the HCK codec against PNG on three
// kinds of picture the program stores: a photo, a flat frame with a
// transparent hole, and a soft alpha mask.
#include "base/streams.h"
#include "images/hck_format.h"
#include "images/raster_formats.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

using namespace orlenza;

namespace {

// Photo-like content: smooth shapes plus sensor-like noise.
TBitmap32 Photo(int w, int h) {
    // Seeding the generator with 7 makes every run produce the same picture. The noise n ranges
    // from -4 to 4 (rng() % 9 - 4) and is added to all three channels, and the lambda clamps each
    // result to 0..255.
    TBitmap32 b(w, h);
    std::mt19937 rng(7);
    for (int y = 0; y < h; ++y) {
        TColor32* row = b.ScanLine(y);
        for (int x = 0; x < w; ++x) {
            double fx = double(x) / w, fy = double(y) / h;
            int n = int(rng() % 9) - 4;
            int r = int(128 + 100 * std::sin(fx * 7 + fy * 3)) + n;
            int g = int(120 + 90 * std::cos(fx * 4 - fy * 5)) + n;
            int bl = int(110 + 80 * std::sin((fx + fy) * 9)) + n;
            auto c = [](int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); };
            row[x] = Color32(c(r), c(g), c(bl));
        }
    }
    return b;
}

// Fills the bitmap with an opaque colour, then clears a centred hole to 0 that spans from w/8 to w
// - w/8. At 1772 wide, that is x = 221 to 1550.
TBitmap32 Frame(int w, int h) {
    TBitmap32 b(w, h);
    b.Clear(Color32(140, 100, 40));
    for (int y = h / 8; y < h - h / 8; ++y)
        for (int x = w / 8; x < w - w / 8; ++x) b.SetPixel(x, y, 0);
    return b;
}

// Alpha is 255 * clamp(1.4 - d), where d is the distance from the centre scaled to the half-size.
// It stays opaque up to d = 0.4 and reaches zero at d = 1.4; at d = 0.9 it is 127.
TBitmap32 SoftMask(int w, int h) {
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double dx = (x - w / 2.0) / (w / 2.0), dy = (y - h / 2.0) / (h / 2.0);
            double d = std::sqrt(dx * dx + dy * dy);
            int a = int(255 * std::clamp(1.4 - d, 0.0, 1.0));
            b.SetPixel(x, y, Color32(0, 0, 0, uint8_t(a)));
        }
    return b;
}

// The 6000 x 4000 (24 MP) JPEG is encoded only once, on first use, so the cost of encoding it
// never falls inside a timing loop.
const TBytes& BigJpeg() {
    static const TBytes j = EncodeJpeg(Photo(6000, 4000), 90, false);
    return j;
}

void BM_ImportReduce24MpJpeg(benchmark::State& st) {
    const TBytes& j = BigJpeg();
    for (auto _ : st) {
        TMemoryStream out;
        // 15 x 10 cm at 300 dpi: 1772 x 1181.
        ImportReduce(j, out, 150, 100, 300);
        benchmark::DoNotOptimize(out.Size());
    }
    // Reports the size of the compressed input in megabytes, to set beside the time.
    st.counters["jpeg_MB"] = double(j.size()) / 1e6;
}
BENCHMARK(BM_ImportReduce24MpJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

// Decodes the full image with no reduction, for comparison with the import above.
void BM_DecodeFull24MpJpeg(benchmark::State& st) {
    const TBytes& j = BigJpeg();
    for (auto _ : st) {
        TBitmap32 b;
        DecodeImage(j, b);
        benchmark::DoNotOptimize(b.Bits());
    }
}
BENCHMARK(BM_DecodeFull24MpJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

// Maps the benchmark argument to a picture: 0 gives the photo, 1 the frame, and any other value
// the soft mask. All three are 1772 x 1181.
TBitmap32 Kind(int k) {
    switch (k) {
    case 0: return Photo(1772, 1181);
    case 1: return Frame(1772, 1181);
    default: return SoftMask(1772, 1181);
    }
}
const char* KindName(int k) { return k == 0 ? "photo" : k == 1 ? "frame" : "softmask"; }

void BM_HckEncode(benchmark::State& st) {
    TBitmap32 b = Kind(int(st.range(0)));
    size_t size = 0;
    for (auto _ : st) {
        TBytes e = HckEncode(b);
        size = e.size();
        benchmark::DoNotOptimize(e.data());
    }
    // Throughput counts 4 bytes per pixel: 1772 x 1181 x 4 = 8,370,928 bytes per iteration.
    const double raw = double(b.PixelCount()) * 4;
    st.SetBytesProcessed(int64_t(raw) * int64_t(st.iterations()));
    // The PNG used for the size comparison is encoded once, after the timed loop, at level 6. A
    // "hck_vs_png" value below 1 means HCK came out smaller.
    TBytes png = EncodePng(b, 6, false, HasTranslucentPixels(b));
    st.counters["hck_bytes"] = double(size);
    st.counters["png_bytes"] = double(png.size());
    st.counters["hck_vs_png"] = double(size) / double(png.size());
    st.SetLabel(KindName(int(st.range(0))));
}
BENCHMARK(BM_HckEncode)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The input is encoded once, outside the loop, so that only decoding is timed.
void BM_HckDecode(benchmark::State& st) {
    TBitmap32 b = Kind(int(st.range(0)));
    TBytes e = HckEncode(b);
    for (auto _ : st) {
        TBitmap32 out;
        HckDecode(e, out, TPoint(), 0);
        benchmark::DoNotOptimize(out.Bits());
    }
    st.SetBytesProcessed(int64_t(b.PixelCount()) * 4 * int64_t(st.iterations()));
    st.SetLabel(KindName(int(st.range(0))));
}
BENCHMARK(BM_HckDecode)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// Times the same PNG encoding, at level 6 and with the same alpha flag, that BM_HckEncode uses for
// its size ratio.
void BM_PngEncode(benchmark::State& st) {
    TBitmap32 b = Kind(int(st.range(0)));
    const bool alpha = HasTranslucentPixels(b);
    for (auto _ : st) {
        TBytes e = EncodePng(b, 6, false, alpha);
        benchmark::DoNotOptimize(e.data());
    }
    st.SetBytesProcessed(int64_t(b.PixelCount()) * 4 * int64_t(st.iterations()));
    st.SetLabel(KindName(int(st.range(0))));
}
BENCHMARK(BM_PngEncode)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
