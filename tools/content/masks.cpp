// Masks: grey pictures that cut a photo (white keeps, black removes, greys
// fade). They are stretched over the photo, so they are drawn square and
// fill it: an oval here becomes the photo's own oval.
#include "output.h"
#include "paint.h"

namespace orlenza::content {

namespace {

// Every mask is a 1000 by 1000 square, and c in MakeMasks is its centre.
constexpr int kS = 1000;

void Save(TOutput& out, const std::string& rel, const TMap& keep, std::vector<std::string> keywords) {
    TImage img(kS, kS);
    // The clamped coverage becomes grey, so white keeps and black removes.
    img.Paint([&](int x, int y, float&) {
        const float v = Clamp01(keep.At(x, y));
        return TRgb{v, v, v};
    });
    out.Png(rel, img.ToBitmap(), false);
    keywords.insert(keywords.begin(), "mask");
    out.Item(rel, std::move(keywords));
}

// m is taken by value, so the blur works on a copy.
TMap Soft(TMap m, float radius) {
    Blur(m, radius);
    return m;
}

// A shape whose edge is pushed in and out by noise: a painted edge.
TMap Rough(const std::function<float(float, float)>& sd, float amplitude, float scale, uint32_t seed, float softness) {
    TMap m(kS, kS);
    for (int y = 0; y < kS; ++y)
        for (int x = 0; x < kS; ++x) {
            const float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
            // Noise centred on 0 shifts the distance, so n = 0.5 moves the edge amplitude pixels.
            // Dividing by softness makes the ramp softness pixels wide: 6 for the painted edge.
            const float n = Fbm(fx / scale, fy / scale, 5, seed) - 0.5f;
            m.At(x, y) = Clamp01(0.5f - (sd(fx, fy) + n * 2 * amplitude) / softness);
        }
    return m;
}

} // namespace

void MakeMasks(TOutput& out) {
    const float c = kS / 2.f;
    // --- soft ---------------------------------------------------------------
    Save(out, "masks/Soft/Soft oval.png", Soft(Coverage(kS, kS, {Ellipse(c, c, 400, 400)}), 70),
         {"oval", "soft", "vignette", "portrait"});
    // Each soft mask blurs a hard shape, and the larger radius gives the wider fade.
    Save(out, "masks/Soft/Feathered rectangle.png", Soft(Coverage(kS, kS, {Rectangle(70, 70, kS - 70.f, kS - 70.f)}), 55),
         {"rectangle", "feathered", "soft"});
    Save(out, "masks/Soft/Feathered rounded.png",
         Soft(Coverage(kS, kS, {RoundRect(60, 60, kS - 60.f, kS - 60.f, 160)}), 30), {"rounded", "feathered", "soft"});
    {
        TMap m(kS, kS);
        for (int y = 0; y < kS; ++y)
            for (int x = 0; x < kS; ++x) {
                // r is 1 at 500 pixels from the centre. Keep is full up to 175 pixels and zero
                // from 500 on, so the corners stay black.
                const float r = std::hypot(float(x) + 0.5f - c, float(y) + 0.5f - c) / c;
                m.At(x, y) = 1 - Smoothstep(0.35f, 1.0f, r);
            }
        Save(out, "masks/Soft/Radial fade.png", m, {"radial", "fade", "soft", "circle"});
    }
    Save(out, "masks/Soft/Soft heart.png", Soft(Coverage(kS, kS, {Heart(c, c + 10, 820, 780)}), 40),
         {"heart", "soft", "love"});
    // --- shapes -------------------------------------------------------------
    Save(out, "masks/Shapes/Oval.png", Soft(Coverage(kS, kS, {Ellipse(c, c, 480, 480)}), 3), {"oval", "circle", "classic"});
    // No blur here, so the edge is the polygon's own.
    Save(out, "masks/Shapes/Heart.png", Coverage(kS, kS, {Heart(c, c + 10, 940, 900)}), {"heart", "love", "valentine"});
    Save(out, "masks/Shapes/Star.png", Coverage(kS, kS, {Star(c, c + 40, 520, 215, 5)}), {"star", "party", "kids"});
    Save(out, "masks/Shapes/Soft star.png", Soft(Coverage(kS, kS, {Star(c, c + 40, 500, 210, 5)}), 26),
         {"star", "soft", "dream"});
    Save(out, "masks/Shapes/Sunburst.png", Coverage(kS, kS, {Star(c, c, 500, 380, 16)}), {"sunburst", "badge", "seal"});
    // --- edges --------------------------------------------------------------
    Save(out, "masks/Edges/Torn edges.png", Coverage(kS, kS, {TornRect(45, 45, kS - 45.f, kS - 45.f, 14, 5)}),
         {"torn", "paper", "edge", "scrapbook"});
    // The rounded box reaches 400 pixels from the centre, and its edge is moved by noise of
    // amplitude 42, scale 55 and seed 17.
    Save(out, "masks/Edges/Painted edge.png",
         Rough([c](float x, float y) { return SdRoundBox(x, y, c, c, 400, 400, 40); }, 42, 55, 17, 6),
         {"painted", "brush", "grunge", "edge"});
    {
        // A cloud: a rounded square whose edge is a row of bulges.
        TPolyPolygon parts{RoundRect(120, 120, kS - 120.f, kS - 120.f, 60)};
        // This gives eight bulges per side, spaced about 106 pixels from 130 to 870. At radius 78
        // neighbours overlap, and each corner gets a bulge from two sides.
        const int per = 7;
        for (int side = 0; side < 4; ++side)
            for (int i = 0; i <= per; ++i) {
                const float u = 130 + (kS - 260.f) * float(i) / per;
                float x = u, y = 130;
                if (side == 1) x = kS - 130.f, y = u;
                if (side == 2) x = u, y = kS - 130.f;
                if (side == 3) x = 130, y = u;
                // The centres lie 10 pixels inside the square's edge at 120, so most of each bulge
                // stands outside it.
                parts.push_back(Ellipse(x, y, 78, 78, 96));
            }
        Save(out, "masks/Edges/Scalloped.png", Soft(Coverage(kS, kS, parts, true), 3), {"scalloped", "cloud", "kids"});
    }
}

} // namespace orlenza::content
