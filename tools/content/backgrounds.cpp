// Backgrounds: gradients, textures and patterns that cover a page, written
// as JPEG (they carry no transparency) at a size that prints well on the
// larger paper formats.
#include "output.h"
#include "paint.h"

#include <algorithm>

namespace orlenza::content {

namespace {

// Every background is painted at this pixel size, and Solid, Bokeh and the star loop below clamp
// their pixel loops to 0..kW-1 and 0..kH-1.
constexpr int kW = 1800, kH = 1200;

// Writes the JPEG at quality 92 and then lists it as an item; keywords is taken by value so that
// "background" can be put first without touching the caller's list, e.g. {"sky", "clouds"} is
// stored as {"background", "sky", "clouds"}.
void Save(TOutput& out, const std::string& rel, const TImage& img, std::vector<std::string> keywords) {
    out.Jpeg(rel, img.ToBitmap(), 92);
    keywords.insert(keywords.begin(), "background");
    out.Item(rel, std::move(keywords));
}

// Samples f at pixel centres: pixel (0, 0) asks for (0.5, 0.5) and the last column for kW - 0.5.
// The float& that Paint passes is ignored.
TImage Solid(const std::function<TRgb(float x, float y)>& f) {
    TImage img(kW, kH);
    img.Paint([&](int x, int y, float&) { return f(float(x) + 0.5f, float(y) + 0.5f); });
    return img;
}

// Soft round lights on top of an image.
void Bokeh(TImage& img, uint64_t seed, int count, const std::vector<TRgb>& colors, float rmin, float rmax) {
    // A fixed seed gives the same lights on every run.
    TRng rng(seed);
    for (int i = 0; i < count; ++i) {
        const float x = rng.Uniform(0, kW), y = rng.Uniform(0, kH), r = rng.Uniform(rmin, rmax);
        const TRgb c = colors[size_t(rng.Int(int(colors.size())))];
        const float a = rng.Uniform(0.18f, 0.45f);
        // The box reaches 3 pixels past the radius and is clamped to the image; e.g. x = 10, r =
        // 30 gives x0 = max(0, -23) = 0 and x1 = 43.
        const int x0 = std::max(0, int(x - r - 3)), x1 = std::min(kW - 1, int(x + r + 3));
        const int y0 = std::max(0, int(y - r - 3)), y1 = std::min(kH - 1, int(y + r + 3));
        for (int py = y0; py <= y1; ++py)
            for (int px = x0; px <= x1; ++px) {
                const float d = std::hypot(float(px) + 0.5f - x, float(py) + 0.5f - y);
                // A disc with a slightly brighter rim, as out-of-focus lights are.
                const float disc = Clamp01((r - d) / 2.5f);
                // The rim factor stays 1 inside 0.7 r and rises towards 1.35 at the edge, so with
                // a at most 0.45 the blend weight stays below about 0.61.
                const float rim = 1 + 0.35f * Smoothstep(r * 0.7f, r, d);
                img.Over(px, py, c, disc * a * rim);
            }
    }
}

} // namespace

void MakeBackgrounds(TOutput& out) {
    // --- gradients ----------------------------------------------------------
    Save(out, "backgrounds/Gradients/Blue sky.jpg", Solid([](float x, float y) {
             // The ramp runs from the first row (y / kH near 0) to the last (near 1). Clouds blend
             // in where the noise rises from 0.52 to 0.78, at most 90 % white.
             const TRgb sky = Ramp({{0, Hex(0x3F7FCB)}, {0.65f, Hex(0x9CC7F0)}, {1, Hex(0xDCEBFA)}}, y / kH);
             const float cloud = Smoothstep(0.52f, 0.78f, Fbm(x / 420.f, y / 170.f, 6, 8));
             return Mix(sky, Hex(0xFFFFFF), cloud * 0.9f);
         }),
         {"sky", "clouds", "blue", "summer"});
    Save(out, "backgrounds/Gradients/Sunset.jpg", Solid([](float x, float y) {
             const TRgb band = Ramp({{0, Hex(0x3B2A6B)}, {0.45f, Hex(0xC8577A)}, {0.75f, Hex(0xF59C5A)}, {1, Hex(0xFCD98A)}},
                                    y / kH);
             // A Gaussian falloff centred at (0.62 kW, 0.86 kH) = (1116, 1032). At 260 px from the
             // centre it is exp(-1), about 0.37.
             const float sun = std::exp(-std::pow(std::hypot(x - kW * 0.62f, y - kH * 0.86f) / 260.f, 2.f));
             return Mix(band, Hex(0xFFF1C6), sun * 0.85f);
         }),
         {"sunset", "evening", "orange", "warm"});
    Save(out, "backgrounds/Gradients/Pastel glow.jpg", Solid([](float x, float y) {
             // The distance is measured in page units from (0.4 kW, 0.35 kH). The far corner gives
             // about hypot(0.6, 0.65) = 0.885, times 1.4 is about 1.24, past the ramp's last stop.
             const float r = std::hypot((x - kW * 0.4f) / kW, (y - kH * 0.35f) / kH);
             return Ramp({{0, Hex(0xFFF6E5)}, {0.45f, Hex(0xF7D6E0)}, {1, Hex(0xC9C3EC)}}, r * 1.4f);
         }),
         {"pastel", "glow", "soft", "baby"});
    Save(out, "backgrounds/Gradients/Mint breeze.jpg", Solid([](float x, float y) {
             // t runs mostly along x. The noisy sine shifts it by at most 0.04 either way, so the
             // bands ripple.
             const float t = (x / kW * 0.7f + y / kH * 0.3f);
             const float wave = 0.04f * std::sin(x / 90.f + 3 * Fbm(x / 500.f, y / 500.f, 3, 4));
             return Ramp({{0, Hex(0xDFF5EC)}, {0.5f, Hex(0xA8E0D1)}, {1, Hex(0x6FC2C0)}}, t + wave);
         }),
         {"mint", "green", "fresh", "spring"});
    {
        // A plain vertical ramp is the base; Bokeh then adds 70 lights of radius 30 to 120 px from
        // seed 7.
        TImage img = Solid([](float, float y) { return Ramp({{0, Hex(0x141B3A)}, {1, Hex(0x3A1E4F)}}, y / kH); });
        Bokeh(img, 7, 70, {Hex(0xF7C873), Hex(0xF29CB7), Hex(0x8FC9F2), Hex(0xFFFFFF)}, 30, 120);
        Save(out, "backgrounds/Gradients/Bokeh lights.jpg", img, {"bokeh", "lights", "party", "night"});
    }
    // --- textures -----------------------------------------------------------
    Save(out, "backgrounds/Textures/Cream paper.jpg", Solid([](float x, float y) {
             // Two noise fields, one stretched along y and one along x, give fibres in both
             // directions.
             const float fibres = Fbm(x / 3.f, y / 14.f, 3, 2) * 0.5f + Fbm(x / 14.f, y / 3.f, 3, 3) * 0.5f;
             const float blotch = Fbm(x / 300.f, y / 300.f, 4, 1);
             return Mix(Mix(Hex(0xEADFC8), Hex(0xF7F0E0), blotch), Hex(0xFFFBF2), fibres * 0.45f);
         }),
         {"paper", "cream", "vintage", "texture"});
    Save(out, "backgrounds/Textures/Linen.jpg", Solid([](float x, float y) {
             const float warp = 0.5f + 0.5f * std::sin(x * 1.6f + 2 * Fbm(x / 40.f, y / 3.f, 2, 5));
             const float weft = 0.5f + 0.5f * std::sin(y * 1.6f + 2 * Fbm(x / 3.f, y / 40.f, 2, 6));
             const float slub = Fbm(x / 30.f, y / 2.f, 3, 7);
             return Mix(Hex(0xCDBFA6), Hex(0xEDE4D3), Clamp01(0.25f + 0.35f * warp * weft + 0.4f * slub));
         }),
         {"linen", "fabric", "beige", "texture"});
    Save(out, "backgrounds/Textures/Wood planks.jpg", Solid([](float x, float y) {
             const float plank = 150;
             // Each plank is a 150 px row. Its grain is offset by (row * 577) % 900, e.g. row 1
             // gives 577 and row 2 gives 254, and its noise seed changes per row, so neighbouring
             // planks do not line up.
             const int row = int(y / plank);
             const float shift = float((row * 577) % 900);
             const float v = y - float(row) * plank;
             const float g = Fbm((x + shift) / 330.f, y / 11.f, 4, 40u + uint32_t(row));
             const float rings = 0.5f + 0.5f * std::sin(g * 30.f);
             TRgb wood = Mix(Hex(0x8A5A32), Hex(0xC89462), Clamp01(0.2f + 0.5f * rings + 0.3f * ValueNoise(x / 4, y / 1.5f, 9)));
             // seam falls to 0 over 4 px at the top and bottom of each plank. joint marks a 4 px
             // line every 1100 px, moved along by the row's shift.
             const float seam = Smoothstep(0, 4, v) * Smoothstep(0, 4, plank - v);
             const float joint = std::fmod(x + shift, 1100.f) < 4 ? 0.6f : 1.f;
             // Brightness drops to 0.55 at seams, and to 0.6 of that on joints.
             return Scale(wood, (0.55f + 0.45f * seam) * joint);
         }),
         {"wood", "planks", "rustic", "texture"});
    Save(out, "backgrounds/Textures/Marble.jpg", Solid([](float x, float y) {
             const float t = Fbm(x / 260.f, y / 260.f, 6, 12);
             // s is near zero along the veins, so the mask below keeps only where s is under 0.09
             // (fine is under 0.05).
             const float s = std::fabs(std::sin((x * 0.6f + y) / 170.f + t * 7.f));
             const float fine = std::fabs(std::sin((x - y * 0.4f) / 60.f + t * 11.f));
             const float vein = (1 - Smoothstep(0.f, 0.09f, s)) * 0.55f + (1 - Smoothstep(0.f, 0.05f, fine)) * 0.2f;
             TRgb base = Mix(Hex(0xE6E2DC), Hex(0xFAF9F6), Fbm(x / 120.f, y / 120.f, 4, 13));
             return Mix(base, Hex(0x8A8580), Clamp01(vein));
         }),
         {"marble", "stone", "white", "elegant"});
    Save(out, "backgrounds/Textures/Watercolour wash.jpg", Solid([](float x, float y) {
             const float a = Fbm(x / 380.f, y / 380.f, 5, 31), b = Fbm(x / 250.f + 9, y / 250.f, 5, 32);
             TRgb c = Mix(Hex(0xA9CBEA), Hex(0xF2B8C6), Smoothstep(0.35f, 0.65f, a));
             c = Mix(c, Hex(0xF7E3A1), Smoothstep(0.55f, 0.75f, b) * 0.7f);
             // Pigment gathers at the edges of the washes.
             const float edge = 1 - std::fabs(a - 0.5f) * 6;
             c = Scale(c, 1 - 0.08f * Clamp01(edge));
             const float paper = Fbm(x / 2.5f, y / 2.5f, 2, 33);
             return Mix(c, Hex(0xFFFFFF), 0.35f + 0.1f * paper);
         }),
         {"watercolour", "watercolor", "pastel", "art"});
    // --- patterns -----------------------------------------------------------
    Save(out, "backgrounds/Patterns/Polka dots.jpg", Solid([](float x, float y) {
             const float cell = 90;
             float best = 1e9f;
             // Two grids of dot centres, the second moved by half a cell, form a staggered
             // lattice; best is the distance to the nearest centre.
             for (int k = 0; k < 2; ++k) {
                 const float ox = k ? cell / 2 : 0, oy = k ? cell / 2 : 0;
                 const float cx = (std::floor((x - ox) / cell) + 0.5f) * cell + ox;
                 const float cy = (std::floor((y - oy) / cell) + 0.5f) * cell + oy;
                 best = std::min(best, std::hypot(x - cx, y - cy));
             }
             // Gives dots of radius about 18 px with a one-pixel soft edge: best up to 17.5 is
             // full colour, 18 is half and 18.5 or more is background.
             return Mix(Hex(0xF4F8FB), Hex(0x7FB8DE), Clamp01(18.5f - best));
         }),
         {"dots", "polka", "blue", "kids"});
    Save(out, "backgrounds/Patterns/Gingham.jpg", Solid([](float x, float y) {
             const float cell = 60;
             // a and b switch every 60 px. v is 0, 0.5 or 1 where no band, one band or both bands
             // cover the pixel, so crossings are darkest.
             const bool a = std::fmod(x, 2 * cell) < cell, b = std::fmod(y, 2 * cell) < cell;
             const float weave = 0.04f * std::sin(x * 2.1f) * std::sin(y * 2.1f);
             const float v = (a ? 0.5f : 0) + (b ? 0.5f : 0);
             return Scale(Mix(Hex(0xFFFFFF), Hex(0xD9465B), v * 0.85f), 1 + weave);
         }),
         {"gingham", "checks", "red", "picnic"});
    {
        TImage img = Solid([](float x, float y) {
            const TRgb sky = Ramp({{0, Hex(0x0B1230)}, {1, Hex(0x24336B)}}, y / kH);
            return Mix(sky, Hex(0x4E5BA0), Smoothstep(0.55f, 0.9f, Fbm(x / 500.f, y / 260.f, 5, 51)) * 0.5f);
        });
        // 900 stars from a fixed seed. When rng.Int(25) returns 0, the star's radius is 2.5 times
        // larger.
        TRng rng(314);
        for (int i = 0; i < 900; ++i) {
            const float x = rng.Uniform(0, kW), y = rng.Uniform(0, kH);
            const float r = rng.Uniform(0.6f, 2.2f) * (rng.Int(25) == 0 ? 2.5f : 1.f);
            // The window reaches 4 r, where the Gaussian weight exp(-d^2 / r^2) has fallen to
            // exp(-16) and adds nothing visible.
            for (int py = std::max(0, int(y - 4 * r)); py <= std::min(kH - 1, int(y + 4 * r)); ++py)
                for (int px = std::max(0, int(x - 4 * r)); px <= std::min(kW - 1, int(x + 4 * r)); ++px) {
                    const float d = std::hypot(float(px) + 0.5f - x, float(py) + 0.5f - y);
                    img.Over(px, py, Hex(0xFFF8E6), std::exp(-d * d / (r * r)));
                }
        }
        Save(out, "backgrounds/Patterns/Starry sky.jpg", img, {"stars", "night", "sky", "dark"});
    }
    {
        TImage img = Solid([](float, float) { return Hex(0xFBE3EA); });
        TPolyPolygon hearts;
        const float cell = 150;
        // Rows and columns run one cell past the image so that the half-cell shift on odd rows and
        // the rotation still cover the edges.
        for (int row = 0; row * cell < kH + cell; ++row)
            for (int col = 0; col * cell < kW + cell; ++col) {
                const float cx = float(col) * cell + ((row % 2) ? cell / 2 : 0), cy = float(row) * cell;
                // Each heart turns by +0.25 or -0.25 about its own centre, alternating in a
                // checkerboard of row + col.
                hearts.push_back(Rotate(Heart(cx, cy, 58, 54, 96), cx, cy, ((row + col) % 2 ? 0.25f : -0.25f)));
            }
        // All hearts are collected in one polygon set and laid over the background as a single
        // coverage layer.
        img.Layer(Coverage(kW, kH, hearts, true), Hex(0xEE8FAB));
        Save(out, "backgrounds/Patterns/Hearts.jpg", img, {"hearts", "love", "pink", "valentine"});
    }
}

} // namespace orlenza::content
