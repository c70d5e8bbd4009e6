// Sample photos (painted landscapes) for the previews of styles and
// templates, and the placeholder pictures a template's photo places hold
// until the user's photos take them.
#include "output.h"
#include "paint.h"

#include <algorithm>

namespace orlenza::content {

namespace {

struct TPalette {
    TRgb SkyTop, SkyLow, Sun, Far, Near, Ground;
    float SunX, SunY;
};

const TPalette kPalettes[] = {
    {Hex(0x3B78C4), Hex(0xBFDDF5), Hex(0xFFF8E0), Hex(0x7D93B5), Hex(0x3F6B4C), Hex(0x557F3A), 0.75f, 0.22f},
    {Hex(0xF08A4B), Hex(0xFAD7A0), Hex(0xFFF2C4), Hex(0xB77062), Hex(0x6B3F3A), Hex(0x8C5A2E), 0.3f, 0.45f},
    {Hex(0x4B3B7A), Hex(0xE7A6B8), Hex(0xFFE1C8), Hex(0x7A6A9E), Hex(0x3C2F58), Hex(0x4A3A5E), 0.62f, 0.5f},
    {Hex(0x5FA8D3), Hex(0xE1F1F7), Hex(0xFFFFFF), Hex(0x8FB996), Hex(0x4E8A3E), Hex(0x76A843), 0.2f, 0.18f},
};

// Height of a ridge line at x (0..1 of the height from the top).
float Ridge(float x, float base, float amp, float scale, uint32_t seed) {
    return base - amp * (Fbm(x / scale, 0.5f, 5, seed) - 0.5f) * 2;
}

} // namespace

TBitmap32 SamplePhoto(int variant, int w, int h) {
    const TPalette& p = kPalettes[size_t(variant) % std::size(kPalettes)];
    const uint32_t seed = uint32_t(variant) * 7919u + 3u;
    const float horizon = 0.62f;
    TImage img(w, h);
    img.Paint([&](int xi, int yi, float&) {
        const float x = (float(xi) + 0.5f) / float(w), y = (float(yi) + 0.5f) / float(h);
        const float aspect = float(w) / float(h);
        // The scene above the water line, mirrored below it with ripples.
        float sy = y;
        bool water = y > horizon;
        if (water) {
            const float ripple = 0.004f * std::sin(y * 900.f + 6 * Fbm(x * 8, y * 40, 2, seed + 9));
            sy = 2 * horizon - y + ripple;
        }
        TRgb c = Mix(p.SkyTop, p.SkyLow, Clamp01(sy / horizon));
        const float sd = std::hypot((x - p.SunX) * aspect, sy - p.SunY);
        c = Mix(c, p.Sun, Clamp01(std::exp(-sd * sd / 0.02f)) * 0.8f);
        c = Mix(c, p.Sun, Clamp01((0.06f - sd) / 0.004f));
        const float cloud = Smoothstep(0.55f, 0.8f, Fbm(x * 3 * aspect, sy * 9, 5, seed + 1)) * Clamp01(1 - sy / horizon);
        c = Mix(c, Hex(0xFFFFFF), cloud * 0.7f);
        const float far = Ridge(x * aspect, 0.38f, 0.12f, 0.35f, seed + 2);
        if (sy > far) c = Mix(p.Far, p.SkyLow, 0.25f + 0.25f * Clamp01((sy - far) / 0.3f));
        const float near = Ridge(x * aspect, 0.52f, 0.07f, 0.2f, seed + 3);
        if (sy > near) c = Mix(p.Near, p.Far, 0.15f * Fbm(x * 40, sy * 40, 2, seed + 4));
        if (water) c = Mix(Scale(c, 0.78f), p.SkyTop, 0.18f);
        // A grassy shore in front.
        const float shore = 0.86f + 0.04f * (Fbm(x * aspect * 2, 0.3f, 4, seed + 5) - 0.5f) * 2;
        if (y > shore) {
            const float grass = Fbm(x * 300, y * 40, 2, seed + 6);
            c = Mix(Scale(p.Ground, 0.8f), p.Ground, grass);
        }
        return c;
    });
    return img.ToBitmap();
}

TBitmap32 PlaceholderPicture(int w, int h) {
    TImage img(w, h);
    img.Paint([&](int, int y, float&) {
        return Mix(Hex(0xE4E9EF), Hex(0xD3DBE4), float(y) / float(h));
    });
    // A small mountain-and-sun sign in the middle: a place for a photo.
    const float s = float(std::min(w, h)) * 0.32f, cx = float(w) / 2, cy = float(h) / 2;
    TPolyPolygon sign{{{cx - s, cy + s * 0.55f}, {cx - s * 0.35f, cy - s * 0.35f}, {cx + s * 0.05f, cy + s * 0.2f},
                       {cx + s * 0.4f, cy - s * 0.1f}, {cx + s, cy + s * 0.55f}}};
    img.Layer(Coverage(w, h, sign), Hex(0xB3C0CE));
    img.Layer(Coverage(w, h, {Ellipse(cx + s * 0.45f, cy - s * 0.55f, s * 0.17f, s * 0.17f, 64)}), Hex(0xB3C0CE));
    return img.ToBitmap();
}

} // namespace orlenza::content
