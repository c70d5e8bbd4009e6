#pragma once
// The drawing kit of the starter-content generator: colours, a seeded random
// source and value noise, float images with premultiplied alpha that layers
// are composited onto, coverage maps made from polygons (through the
// engine's anti-aliasing rasterizer) and softened by box blurs, and the
// outlines the content is made of (ellipses, stars, hearts, torn edges).
//
// Everything is deterministic: the only randomness is TRng with a seed fixed
// by the caller, and every loop runs on the calling thread in a fixed order,
// so two runs write the same bytes.
#include "raster/bitmap32.h"
#include "raster/stroke.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orlenza::content {

constexpr float kPi = 3.14159265358979f;

struct TRgb {
    float R = 0, G = 0, B = 0;
};
// 0xRRGGBB.
constexpr TRgb Hex(uint32_t rgb) {
    return {float((rgb >> 16) & 255) / 255.f, float((rgb >> 8) & 255) / 255.f, float(rgb & 255) / 255.f};
}
inline TRgb Mix(TRgb a, TRgb b, float t) { return {a.R + (b.R - a.R) * t, a.G + (b.G - a.G) * t, a.B + (b.B - a.B) * t}; }
inline TRgb Scale(TRgb a, float k) { return {a.R * k, a.G * k, a.B * k}; }
inline TRgb Add(TRgb a, TRgb b) { return {a.R + b.R, a.G + b.G, a.B + b.B}; }
inline float Clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
inline float Smoothstep(float e0, float e1, float x) {
    const float t = Clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}
// A colour from stops at positions 0..1 (sorted), t clamped.
TRgb Ramp(const std::vector<std::pair<float, TRgb>>& stops, float t);

// splitmix64: small, fast and the same on every machine.
class TRng {
public:
    explicit TRng(uint64_t seed) : FState(seed) {}
    uint64_t Next();
    float Uniform(float lo = 0, float hi = 1) { return lo + (hi - lo) * float(Next() >> 40) / float(1 << 24); }
    int Int(int n) { return n <= 0 ? 0 : int(Next() % uint64_t(n)); }

private:
    uint64_t FState;
};

// Smooth value noise in 0..1 on an integer lattice, and its fractal sum
// (octaves, each of double frequency and half amplitude, normalised).
float ValueNoise(float x, float y, uint32_t seed);
float Fbm(float x, float y, int octaves, uint32_t seed);

// Coverage, one float 0..1 per pixel.
struct TMap {
    int W = 0, H = 0;
    std::vector<float> V;
    TMap() = default;
    TMap(int w, int h, float v = 0) : W(w), H(h), V(size_t(w) * size_t(h), v) {}
    float& At(int x, int y) { return V[size_t(y) * size_t(W) + size_t(x)]; }
    float At(int x, int y) const { return V[size_t(y) * size_t(W) + size_t(x)]; }
};
// The anti-aliased coverage of a polygon (pixels; even-odd unless nonzero).
TMap Coverage(int w, int h, const TPolyPolygon& p, bool nonzero = false);
// Three box passes each way: close to a Gaussian of that radius.
void Blur(TMap& m, float radius);
// out := 1 - m; a := max/min/product.
void Invert(TMap& m);
void Multiply(TMap& a, const TMap& b);
void Maximum(TMap& a, const TMap& b);

// An image with premultiplied float RGBA, all transparent at first.
class TImage {
public:
    TImage(int w, int h) : FW(w), FH(h), FPx(size_t(w) * size_t(h) * 4, 0.f) {}
    int W() const { return FW; }
    int H() const { return FH; }
    // Paints colour c with opacity a over pixel (x, y).
    void Over(int x, int y, TRgb c, float a) {
        if (a <= 0) return;
        float* p = &FPx[(size_t(y) * size_t(FW) + size_t(x)) * 4];
        const float k = 1 - a;
        p[0] = c.R * a + p[0] * k;
        p[1] = c.G * a + p[1] * k;
        p[2] = c.B * a + p[2] * k;
        p[3] = a + p[3] * k;
    }
    // Fills with a colour per pixel; the function returns the colour and
    // may lower the opacity (starting at 1).
    void Paint(const std::function<TRgb(int x, int y, float& alpha)>& f);
    // Colour c through the coverage map, with an extra opacity.
    void Layer(const TMap& cov, TRgb c, float opacity = 1);
    void Layer(const TMap& cov, const std::function<TRgb(int x, int y)>& colorAt, float opacity = 1);
    // Scales the alpha (and the premultiplied colour) by the map.
    void Cut(const TMap& keep);
    // A drop shadow of the image's own alpha: blurred, offset, under it.
    void Shadow(float dx, float dy, float radius, float opacity, TRgb c = {0, 0, 0});
    TMap Alpha() const;
    // Straight 8-bit ARGB, rounded.
    TBitmap32 ToBitmap() const;

private:
    int FW, FH;
    std::vector<float> FPx;
};

// Outlines in pixels.
TPolyLine Ellipse(float cx, float cy, float rx, float ry, int n = 256);
TPolyLine Rectangle(float l, float t, float r, float b);
TPolyLine RoundRect(float l, float t, float r, float b, float radius, int perCorner = 24);
// A star of `points` arms, the first straight up, rotated by `turn` radians.
TPolyLine Star(float cx, float cy, float outer, float inner, int points, float turn = 0);
// A heart whose bounding box is about w x h around (cx, cy).
TPolyLine Heart(float cx, float cy, float w, float h, int n = 256);
// A rectangle whose edges wander (torn paper), amplitude in pixels.
TPolyLine TornRect(float l, float t, float r, float b, float amplitude, uint64_t seed, float step = 3);
// A flower of `petals` round petals.
TPolyLine Flower(float cx, float cy, float outer, float inner, int petals, float turn = 0, int n = 360);
TPolyLine Translate(TPolyLine p, float dx, float dy);
TPolyLine Rotate(TPolyLine p, float cx, float cy, float angle);

// Signed distances (pixels, negative inside).
float SdRoundBox(float x, float y, float cx, float cy, float hw, float hh, float r);
float SdEllipse(float x, float y, float cx, float cy, float rx, float ry);

} // namespace orlenza::content

namespace orlenza::content {
// Signed distance to the outline of a coverage map (pixels; positive where
// the coverage is below one half), by an exact Euclidean distance transform
// of the thresholded map on both sides.
TMap SignedDistance(const TMap& coverage);
// The same for an analytic distance, per pixel centre.
TMap DistanceField(int w, int h, const std::function<float(float x, float y)>& sd);
} // namespace orlenza::content
