// The program's icon in the sizes of the icon theme, and the icon of its
// project files: each size drawn on its own (not scaled from a large one),
// so that the small ones stay crisp.
#include "output.h"
#include "paint.h"

namespace orlenza::content {

namespace {

// A tilted photo with a sun over hills, on a rounded tile (the program), or
// on a page with a folded corner (a project file).
TBitmap32 Icon(int s, bool document) {
    const float k = float(s) / 256.f;
    TImage img(s, s);
    if (document) {
        TPolyLine page = {{40 * k, 12 * k}, {176 * k, 12 * k}, {220 * k, 56 * k}, {220 * k, 244 * k}, {40 * k, 244 * k}};
        img.Layer(Coverage(s, s, {page}), Hex(0xFAFAFA));
        img.Layer(Coverage(s, s, {{{176 * k, 12 * k}, {220 * k, 56 * k}, {176 * k, 56 * k}}}), Hex(0xD5D9E0));
        TPolyPolygon edge = BuildPolyLine(page, std::max(1.f, 6 * k), jsMitered, esClosed);
        img.Layer(Coverage(s, s, edge, true), Hex(0x8A93A3));
    } else {
        img.Layer(Coverage(s, s, {RoundRect(12 * k, 12 * k, 244 * k, 244 * k, 48 * k)}), [&](int x, int y) {
            return Mix(Hex(0xFF8A65), Hex(0x8E5BD6), Clamp01((float(x) + float(y)) / float(2 * s)));
        });
    }
    // The photo: a white card, turned a little, with a picture on it.
    const float cx = 128 * k, cy = (document ? 142 : 132) * k, turn = -0.16f;
    const float hw = (document ? 70 : 88) * k, hh = (document ? 56 : 70) * k, border = std::max(1.f, 9 * k);
    TImage card(s, s);
    card.Layer(Coverage(s, s, {Rotate(Rectangle(cx - hw, cy - hh, cx + hw, cy + hh), cx, cy, turn)}), Hex(0xFFFFFF));
    const float il = cx - hw + border, it = cy - hh + border, ir = cx + hw - border, ib = cy + hh - border * 2.2f;
    card.Layer(Coverage(s, s, {Rotate(Rectangle(il, it, ir, ib), cx, cy, turn)}), [&](int, int y) {
        return Mix(Hex(0x4A90E2), Hex(0xBFE3FF), Clamp01((float(y) - it) / (ib - it)));
    });
    const float w = ir - il, h = ib - it;
    card.Layer(Coverage(s, s, {Rotate(Ellipse(il + w * 0.74f, it + h * 0.3f, h * 0.16f, h * 0.16f, 48), cx, cy, turn)}),
               Hex(0xFFD54F));
    card.Layer(Coverage(s, s, {Rotate({{il, ib}, {il + w * 0.35f, it + h * 0.45f}, {il + w * 0.6f, it + h * 0.75f},
                                       {il + w * 0.78f, it + h * 0.55f}, {ir, ib}},
                                      cx, cy, turn)}),
               Hex(0x3E8E5A));
    card.Shadow(3 * k, 5 * k, 7 * k, 0.35f);
    const TBitmap32 c = card.ToBitmap();
    for (int y = 0; y < s; ++y)
        for (int x = 0; x < s; ++x) {
            const TColor32 p = c.Pixel(x, y);
            img.Over(x, y, {RedComponent(p) / 255.f, GreenComponent(p) / 255.f, BlueComponent(p) / 255.f},
                     AlphaComponent(p) / 255.f);
        }
    return img.ToBitmap();
}

} // namespace

void MakeIcons(TOutput& out) {
    for (int s : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        const std::string size = std::to_string(s) + "x" + std::to_string(s);
        out.Png("hicolor/" + size + "/apps/orlenza.png", Icon(s, false), true);
        out.Png("hicolor/" + size + "/mimetypes/application-x-orlenza-project.png", Icon(s, true), true);
    }
}

} // namespace orlenza::content
