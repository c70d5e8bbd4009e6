// Frames: pictures with a transparent window, drawn as a relief (a height
// field lit from the top left) over a material, with the soft shadow the
// frame casts into its window. Frames whose window is not a rectangle carry
// a ".msk" companion, the window as a mask picture, so that a photo framed
// with them is cut to the window first.
#include "output.h"
#include "paint.h"

#include <algorithm>

namespace orlenza::content {

namespace {

// Every frame picture is 1500 by 1000 pixels, and every map handed to Render must be made at this
// size.
constexpr int kW = 1500, kH = 1000;

// Render reads one frame's look from this. It samples Height for every pixel into a map before
// shading, and asks Color only for pixels the frame covers.
struct TLook {
    // Height of the relief from the distance into the frame from the
    // window's edge (dIn) and from the picture's outer edge (dOut).
    std::function<float(int x, int y, float dIn, float dOut)> Height;
    // Color gets the same dIn and dOut as Height, plus that pixel's height, so a look can tint by
    // relief.
    std::function<TRgb(int x, int y, float dIn, float dOut, float height)> Color;
    // A height step of 0.1 per pixel with Relief 9 becomes a slope of 0.9.
    float Relief = 6;     // slope scale of the normals
    // Specular scales the highlight added equally to every channel. Shininess is its exponent, and
    // Ambient is the share of base colour kept on faces turned fully away from the light.
    float Specular = 0.1f;
    float Shininess = 16;
    float Ambient = 0.5f;
    // Zero or less skips Render's shadow pass.
    float WindowShadow = 0.45f; // the shadow cast into the window
};

float OuterDistance(int x, int y) {
    return std::min(std::min(float(x) + 0.5f, float(y) + 0.5f), std::min(float(kW - x) - 0.5f, float(kH - y) - 0.5f));
}

// A rising edge from 0 at d = 0 to 1 at d = width.
float Rise(float d, float width) { return Smoothstep(0, width, d); }
// A rounded bump over [a, b].
float Bump(float d, float a, float b) {
    // A half sine that peaks mid-interval, so Bump(49, 28, 70) = sin(pi/2) = 1. If a equals b,
    // every d takes this return, so there is no division by zero.
    if (d <= a || d >= b) return 0;
    return std::sin(kPi * (d - a) / (b - a));
}

// The frame: sd is the window's signed distance (positive in the frame),
// window its coverage; cut (optional) takes extra parts away (holes).
TBitmap32 Render(const TMap& sd, const TMap& window, const TLook& look, const TMap* cut = nullptr) {
    // All heights come first because shading takes differences between neighbours. dIn is clamped
    // to 0, so window pixels count as lying on its edge.
    TMap height(kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            height.At(x, y) = look.Height(x, y, std::max(sd.At(x, y), 0.f), OuterDistance(x, y));
    // Light from the top left and in front.
    const float lx = -0.45f, ly = -0.55f, lz = 0.70f;
    const float ln = std::sqrt(lx * lx + ly * ly + lz * lz);
    const float Lx = lx / ln, Ly = ly / ln, Lz = lz / ln;
    // The half vector between the light and a viewer looking straight along z; hn normalises it in
    // the highlight.
    const float hx = Lx, hy = Ly, hz = Lz + 1, hn = std::sqrt(hx * hx + hy * hy + hz * hz);
    TImage img(kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // a is the frame's coverage. Pixels inside the window or cut away are skipped and
            // never shaded.
            float a = 1 - window.At(x, y);
            if (cut) a *= cut->At(x, y);
            if (a <= 0) continue;
            // Neighbours are clamped at the borders, so at x = 0 the difference spans 0 to 1 and
            // divides by 1 instead of 2.
            const int x0 = std::max(x - 1, 0), x1 = std::min(x + 1, kW - 1);
            const int y0 = std::max(y - 1, 0), y1 = std::min(y + 1, kH - 1);
            const float gx = (height.At(x1, y) - height.At(x0, y)) / float(x1 - x0) * look.Relief;
            const float gy = (height.At(x, y1) - height.At(x, y0)) / float(y1 - y0) * look.Relief;
            const float nn = std::sqrt(gx * gx + gy * gy + 1);
            const float nx = -gx / nn, ny = -gy / nn, nz = 1 / nn;
            // Slopes facing the light exceed 1, up to about 1.42 (1/Lz), which brightens lit
            // bevels. Faces turned away clamp to 0.
            const float diffuse = std::max(0.f, nx * Lx + ny * Ly + nz * Lz) / Lz; // 1 on a flat part
            // On a flat pixel the cosine is about 0.92, so with Shininess 16 the highlight is
            // about 0.28.
            const float highlight = std::pow(std::max(0.f, (nx * hx + ny * hy + nz * hz) / hn), look.Shininess);
            const float dIn = std::max(sd.At(x, y), 0.f);
            const TRgb base = look.Color(x, y, dIn, OuterDistance(x, y), height.At(x, y));
            // Ambient 0.5 with diffuse 1.42 gives k = 1.21; channels are not clamped here.
            const float k = look.Ambient + (1 - look.Ambient) * diffuse;
            const float s = look.Specular * highlight;
            // The specular term is added to each channel alike, pulling highlights towards white.
            img.Over(x, y, {base.R * k + s, base.G * k + s, base.B * k + s}, a);
        }
    // Drawn after every frame pixel, so the whole frame casts it. The three geometry numbers are
    // the same for every look; only the strength varies.
    if (look.WindowShadow > 0) img.Shadow(5, 7, 14, look.WindowShadow);
    return img.ToBitmap();
}

// Coverage from a distance that is negative inside the window: 1 at sd <= -0.5, 0 at sd >= 0.5,
// and sd = 0 gives 0.5.
TMap WindowOf(const TMap& sd) {
    TMap m(sd.W, sd.H);
    for (size_t i = 0; i < m.V.size(); ++i) m.V[i] = Clamp01(0.5f - sd.V[i]);
    return m;
}

// Inset 95 leaves a window from 95 to 1405 across and 95 to 905 down.
TMap BoxWindow(float inset, float radius) {
    return DistanceField(kW, kH, [=](float x, float y) {
        return SdRoundBox(x, y, kW / 2.f, kH / 2.f, kW / 2.f - inset, kH / 2.f - inset, radius);
    });
}

// The mask companion: the window grown a little so that the photo reaches
// under the frame's inner edge, softened by a pixel.
TBitmap32 MaskOf(const TMap& sd, float grow) {
    TImage img(kW, kH);
    img.Paint([&](int x, int y, float&) {
        // The WindowOf ramp with the distance lowered by grow. With grow 6, a pixel at sd = 6 gets
        // 0.5, so the edge sits 6 pixels into the frame.
        const float v = Clamp01(0.5f - (sd.At(x, y) - grow));
        return TRgb{v, v, v};
    });
    return img.ToBitmap();
}

// Grain that runs along the side a pixel belongs to (mitred corners).
bool OnHorizontalSide(int x, int y) {
    // A pixel belongs to the top or bottom side when it is nearer to it, ties on the corner
    // diagonals included. For example, (100, 50) has dx 100 and dy 50, so it lies on the top side.
    const float dx = std::min(float(x), float(kW - x)), dy = std::min(float(y), float(kH - y));
    return dy <= dx;
}

TRgb Wood(int x, int y, uint32_t seed, TRgb dark, TRgb light) {
    const bool h = OnHorizontalSide(x, y);
    // u runs along the side and v across it, so the grain turns at the mitre.
    const float u = h ? float(x) : float(y), v = h ? float(y) : float(x);
    // Noise stretched 260 along and 9 across gives long streaks, and sin(g * 38) turns them into
    // repeated bands.
    const float g = Fbm(u / 260.f, v / 9.f, 4, seed);
    const float rings = 0.5f + 0.5f * std::sin(g * 38.f);
    const float fine = ValueNoise(u / 3.f, v / 1.2f, seed + 7);
    return Mix(dark, light, Clamp01(0.15f + 0.55f * rings + 0.25f * fine));
}

// keywords is taken by value, so putting "frame" first stays local.
void Frame(TOutput& out, const std::string& rel, const TBitmap32& bmp, std::vector<std::string> keywords) {
    out.Png(rel, bmp, true);
    keywords.insert(keywords.begin(), "frame");
    out.Item(rel, std::move(keywords));
}

void Mask(TOutput& out, const std::string& framePng, const TMap& sd, float grow) {
    // "frames/Shapes/Oval cameo.png" becomes "frames/Shapes/Oval cameo.msk", so the path must end
    // in a four-letter extension. The mask is written but not catalogued.
    const std::string msk = framePng.substr(0, framePng.size() - 4) + ".msk";
    out.Png(msk, MaskOf(sd, grow), false);
}

} // namespace

// Each block builds a window distance map and a look, renders them, and catalogues the result.
// Shaped windows also write a .msk companion.
void MakeFrames(TOutput& out) {
    // --- classic ------------------------------------------------------------
    {
        const float b = 95;
        TMap sd = BoxWindow(b, 0);
        TLook look;
        look.Height = [](int, int, float dIn, float dOut) {
            // The min keeps a flat top at 1 except near either edge. At dIn 49 and dOut 46 the
            // height is 1 + 0.35 = 1.35.
            return std::min(Rise(dOut, 16), Rise(dIn, 20)) + 0.35f * Bump(dIn, 28, 70) + 0.2f * Bump(dOut, 16, 30);
        };
        // A fixed seed, so every run paints the same grain.
        look.Color = [](int x, int y, float, float, float) { return Wood(x, y, 11, Hex(0x3E2414), Hex(0x9A6638)); };
        look.Relief = 9;
        look.Specular = 0.12f;
        Frame(out, "frames/Classic/Walnut.png", Render(sd, WindowOf(sd), look), {"wood", "walnut", "classic", "brown"});
    }
    {
        const float b = 110;
        TMap sd = BoxWindow(b, 4);
        TLook look;
        look.Height = [](int x, int y, float dIn, float dOut) {
            // sin(along / 7) repeats about every 44 pixels, giving the bead row in the 34 to 52
            // band.
            const float along = OnHorizontalSide(x, y) ? float(x) : float(y);
            const float beads = 0.5f + 0.5f * std::sin(along / 7.f);
            return std::min(Rise(dOut, 10), Rise(dIn, 8)) * 0.6f + 0.6f * Bump(dIn, 6, 26) +
                   0.45f * beads * Bump(dIn, 34, 52) + 0.7f * Bump(dIn, 58, 96) * (0.75f + 0.25f * std::sin(along / 23.f));
        };
        // h = 0 gives a mix of 0.45, and h >= 1.1 reaches the light end.
        look.Color = [](int, int, float, float, float h) { return Mix(Hex(0x6E4E12), Hex(0xD9B24C), Clamp01(0.45f + h * 0.5f)); };
        look.Relief = 10;
        look.Specular = 0.85f;
        look.Shininess = 24;
        look.Ambient = 0.35f;
        Frame(out, "frames/Classic/Gold ornament.png", Render(sd, WindowOf(sd), look), {"gold", "ornament", "classic", "elegant"});
    }
    {
        const float b = 150;
        TMap sd = BoxWindow(b, 0);
        TLook look;
        // The comparison adds 0 or 1, raising everything beyond the 16-pixel outer strip. Color
        // splits on the same 16.
        look.Height = [](int, int, float dIn, float dOut) { return Rise(dOut, 12) * 0.5f + 0.5f * (dOut > 16) + Rise(dIn, 9) * 0.8f; };
        look.Color = [](int x, int y, float dIn, float dOut, float) {
            if (dOut < 16) return Hex(0x1C1C1C);
            if (dIn < 9) return Hex(0xFBF8EF);
            const float n = Fbm(float(x) / 3.f, float(y) / 3.f, 2, 5);
            return Mix(Hex(0xEDE8DC), Hex(0xF6F2E8), n);
        };
        look.Relief = 5;
        look.Specular = 0.15f;
        look.WindowShadow = 0.3f;
        Frame(out, "frames/Classic/White mat.png", Render(sd, WindowOf(sd), look), {"mat", "passe-partout", "white", "gallery"});
    }
    {
        const float b = 46;
        TMap sd = BoxWindow(b, 0);
        TLook look;
        // Half a sine over the 46-pixel border, peaking at 0.9 at dOut 23. Clamp01 keeps the sine
        // from going negative.
        look.Height = [b](int, int, float, float dOut) { return std::sin(kPi * Clamp01(dOut / b)) * 0.9f; };
        look.Color = [](int, int, float, float, float) { return Hex(0x171717); };
        look.Relief = 6;
        look.Specular = 0.55f;
        look.Shininess = 40;
        look.Ambient = 0.7f;
        Frame(out, "frames/Classic/Black modern.png", Render(sd, WindowOf(sd), look), {"black", "modern", "simple", "thin"});
    }
    {
        const float b = 100;
        TMap sd = BoxWindow(b, 0);
        TLook look;
        look.Height = [](int, int, float dIn, float dOut) { return Rise(dOut, 8) * 0.4f + Rise(dIn, 6) * 0.4f; };
        look.Color = [](int, int, float dIn, float dOut, float) {
            if (dOut < 8) return Hex(0xFFFFFF);
            // Both lines lie where the height is already flat, so they appear only in colour.
            if ((dIn > 16 && dIn < 19) || (dIn > 25 && dIn < 27)) return Hex(0x284C7A);
            return Hex(0xC7DAEA);
        };
        look.Relief = 4;
        look.WindowShadow = 0.3f;
        Frame(out, "frames/Classic/Blue double line.png", Render(sd, WindowOf(sd), look), {"blue", "lines", "mat", "calm"});
    }
    // --- shapes -------------------------------------------------------------
    {
        const float b = 95;
        TMap sd = BoxWindow(b, 80);
        // Rounded outer corners as well: the picture is cut outside them.
        TMap outer = DistanceField(kW, kH, [](float x, float y) {
            // Its coverage, keep, is passed to Render as cut, so nothing outside the rounded
            // outline is drawn.
            return SdRoundBox(x, y, kW / 2.f, kH / 2.f, kW / 2.f - 1, kH / 2.f - 1, 40);
        });
        TMap keep(kW, kH);
        for (size_t i = 0; i < keep.V.size(); ++i) keep.V[i] = Clamp01(0.5f - outer.V[i]);
        TLook look;
        // Replaces the rectangular dOut with the distance inside the rounded outline, so the outer
        // bevel follows the rounded corners.
        look.Height = [outer](int x, int y, float dIn, float) {
            const float dOut = std::max(-outer.At(x, y), 0.f);
            return std::min(Rise(dOut, 14), Rise(dIn, 14)) + 0.5f * Bump(dIn, 24, 48) + 0.3f * Bump(dOut, 14, 34);
        };
        look.Color = [](int x, int y, float, float, float h) {
            // Noise stretched 40 across and 1.5 down gives horizontal streaks.
            const float brushed = ValueNoise(float(x) / 40.f, float(y) / 1.5f, 3) * 0.08f;
            return Mix(Hex(0x8C9096), Hex(0xE4E7EB), Clamp01(0.4f + 0.45f * h + brushed));
        };
        look.Relief = 8;
        look.Specular = 0.9f;
        look.Shininess = 30;
        look.Ambient = 0.4f;
        const std::string rel = "frames/Shapes/Silver rounded.png";
        Frame(out, rel, Render(sd, WindowOf(sd), look, &keep), {"silver", "rounded", "metal"});
        Mask(out, rel, sd, 6);
    }
    {
        // These radii are 610 by 385, leaving 140 pixels of frame at the sides and 115 above and
        // below.
        const float rx = kW / 2.f - 140, ry = kH / 2.f - 115;
        TMap sd = DistanceField(kW, kH, [=](float x, float y) { return SdEllipse(x, y, kW / 2.f, kH / 2.f, rx, ry); });
        TLook look;
        look.Height = [](int, int, float dIn, float dOut) {
            return Rise(dOut, 10) * 0.4f + Rise(dIn, 10) * 0.5f + 0.6f * Bump(dIn, 12, 24);
        };
        look.Color = [](int x, int y, float dIn, float, float) {
            if (dIn > 12 && dIn < 24) return Hex(0xC9A445);
            const float damask = Fbm(float(x) / 45.f, float(y) / 45.f, 3, 21);
            // Two sines, each shifted by the same slow noise, multiply into a warped check
            // pattern.
            const float pattern = 0.5f + 0.5f * std::sin(float(x) / 9.f + 6 * damask) * std::sin(float(y) / 9.f - 6 * damask);
            return Mix(Hex(0xEFE3C8), Hex(0xF8F1E0), pattern);
        };
        look.Relief = 7;
        look.Specular = 0.35f;
        const std::string rel = "frames/Shapes/Oval cameo.png";
        Frame(out, rel, Render(sd, WindowOf(sd), look), {"oval", "cameo", "ivory", "wedding", "vintage"});
        Mask(out, rel, sd, 6);
    }
    {
        TMap heart = Coverage(kW, kH, {Heart(kW / 2.f, kH / 2.f + 10, 860, 820)});
        // The polygon coverage itself is the window, keeping its own edge; sd only feeds the
        // distances.
        TMap sd = SignedDistance(heart);
        TLook look;
        look.Height = [](int, int, float dIn, float dOut) { return Rise(dOut, 8) * 0.3f + 0.7f * Bump(dIn, 0, 16); };
        look.Color = [](int x, int y, float dIn, float, float) {
            if (dIn < 16) return Hex(0xFFF4F7);
            // Small hearts in a half-drop pattern.
            const float cell = 70;
            float cx = std::floor(float(x) / cell), cy = std::floor(float(y) / cell);
            // Odd rows shift half a cell and the column is recomputed. At (100, 80): cy = 1, ox =
            // 35, cx = 0 and u ≈ 0.43.
            const float ox = (int(cy) % 2) ? cell / 2 : 0;
            cx = std::floor((float(x) - ox) / cell);
            const float u = (float(x) - ox - cx * cell) / cell - 0.5f, v = (float(y) - cy * cell) / cell - 0.5f;
            // The implicit heart (x^2 + y^2 - 1)^3 - x^2 y^3 <= 0, scaled.
            const float hx = u * 4.2f, hy = -v * 4.2f + 0.25f;
            const float q = hx * hx + hy * hy - 1;
            // hy is negated because picture y grows downward.
            const bool in = q * q * q - hx * hx * hy * hy * hy <= 0;
            return in ? Hex(0xFBDCE6) : Hex(0xF1A9BF);
        };
        look.Relief = 5;
        look.Specular = 0.2f;
        const std::string rel = "frames/Shapes/Heart window.png";
        Frame(out, rel, Render(sd, heart, look), {"heart", "love", "pink", "valentine"});
        Mask(out, rel, sd, 6);
    }
    {
        TMap torn = Coverage(kW, kH, {TornRect(105, 100, kW - 105, kH - 100, 9, 77)});
        TMap sd = SignedDistance(torn);
        // The torn coverage is the window directly; sd shapes only the lip and the lighter edge.
        TMap window = torn;
        TLook look;
        look.Height = [](int, int, float dIn, float) { return 0.25f * Bump(dIn, 0, 10); };
        look.Color = [](int x, int y, float dIn, float, float) {
            const float fibres = Fbm(float(x) / 2.5f, float(y) / 2.5f, 2, 9);
            TRgb paper = Mix(Hex(0xF1EEE6), Hex(0xFCFBF7), fibres);
            // The torn edge shows the paper's lighter core.
            return dIn < 6 ? Mix(Hex(0xFFFFFF), paper, dIn / 6) : paper;
        };
        look.Relief = 3;
        look.WindowShadow = 0.5f;
        const std::string rel = "frames/Fun/Torn paper.png";
        Frame(out, rel, Render(sd, window, look), {"torn", "paper", "white", "scrapbook"});
        Mask(out, rel, sd, 4);
    }
    // --- fun ----------------------------------------------------------------
    {
        // An instant print: white card, a wider bottom edge.
        TMap sd = DistanceField(kW, kH, [](float x, float y) {
            // The window is 70 pixels in from three edges but 210 from the bottom.
            const float l = 70, t = 70, r = kW - 70, bt = kH - 210;
            return SdRoundBox(x, y, (l + r) / 2, (t + bt) / 2, (r - l) / 2, (bt - t) / 2, 0);
        });
        TLook look;
        // Zero height makes every pixel flat, with k = 1 and the highlight adding about 0.03 per
        // channel.
        look.Height = [](int, int, float, float) { return 0.f; };
        look.Color = [](int x, int y, float, float, float) {
            return Mix(Hex(0xF4F3EF), Hex(0xFDFDFB), Fbm(float(x) / 4.f, float(y) / 4.f, 2, 33));
        };
        look.WindowShadow = 0.35f;
        Frame(out, "frames/Fun/Instant print.png", Render(sd, WindowOf(sd), look), {"instant", "print", "white", "retro"});
    }
    {
        // A film strip: sprocket holes punched through top and bottom.
        TMap sd = DistanceField(kW, kH, [](float x, float y) {
            return SdRoundBox(x, y, kW / 2.f, kH / 2.f, kW / 2.f - 36, kH / 2.f - 135, 10);
        });
        TMap holes = DistanceField(kW, kH, [](float x, float y) {
            const float pitch = 75;
            // The centre of the 75-pixel column holding x, so each column gets a hole at the top
            // and one at the bottom.
            const float cx = (std::floor(x / pitch) + 0.5f) * pitch;
            const float d1 = SdRoundBox(x, y, cx, 62, 18, 24, 6);
            const float d2 = SdRoundBox(x, y, cx, kH - 62.f, 18, 24, 6);
            return std::min(d1, d2);
        });
        TMap keep(kW, kH);
        // The inverse of WindowOf's ramp: 0 inside a hole and 1 away from it, so cut punches the
        // holes through.
        for (size_t i = 0; i < keep.V.size(); ++i) keep.V[i] = Clamp01(holes.V[i] + 0.5f);
        TLook look;
        look.Height = [](int, int, float, float) { return 0.f; };
        look.Color = [](int x, int y, float, float, float) {
            return Mix(Hex(0x0E0E0E), Hex(0x232323), ValueNoise(float(x) / 60.f, float(y) / 60.f, 2));
        };
        look.WindowShadow = 0.2f;
        Frame(out, "frames/Fun/Film strip.png", Render(sd, WindowOf(sd), look, &keep), {"film", "cinema", "black", "movie"});
    }
    {
        // Navy with scattered stars.
        TMap sd = BoxWindow(105, 26);
        TRng rng(2024);
        TPolyPolygon stars;
        for (int i = 0; i < 160; ++i) {
            const float x = rng.Uniform(0, kW), y = rng.Uniform(0, kH), r = rng.Uniform(5, 15);
            stars.push_back(Star(x, y, r, r * 0.42f, 5, rng.Uniform(0, 1.2f)));
        }
        // Stars falling in the window are never seen, because Color is only asked for frame
        // pixels.
        TMap starCov = Coverage(kW, kH, stars, true);
        TLook look;
        look.Height = [](int, int, float dIn, float dOut) { return Rise(dOut, 8) * 0.5f + 0.6f * Bump(dIn, 0, 9); };
        look.Color = [starCov](int x, int y, float dIn, float, float) {
            if (dIn < 9) return Hex(0xE8C766);
            const TRgb sky = Mix(Hex(0x16224A), Hex(0x2C3F7A), Clamp01(float(y) / kH));
            return Mix(sky, Hex(0xFFE27A), starCov.At(x, y));
        };
        look.Relief = 5;
        look.Specular = 0.3f;
        Frame(out, "frames/Fun/Starry night.png", Render(sd, WindowOf(sd), look), {"stars", "night", "blue", "kids"});
    }
    {
        // Flowers over the corners of a sage border.
        TMap sd = BoxWindow(72, 14);
        TLook look;
        look.Height = [](int, int, float dIn, float dOut) { return Rise(dOut, 8) * 0.4f + Rise(dIn, 8) * 0.4f; };
        look.Color = [](int x, int y, float, float, float) {
            const float stripe = 0.5f + 0.5f * std::sin((float(x) + float(y)) / 6.f);
            return Mix(Hex(0xD5E4CB), Hex(0xE3EEDB), stripe);
        };
        look.Relief = 4;
        look.WindowShadow = 0.3f;
        // The border is rendered with its own window shadow before the flowers are laid over it.
        TBitmap32 base = Render(sd, WindowOf(sd), look);
        // The flowers are an image of their own laid over the border.
        TImage flowers(kW, kH);
        TRng rng(99);
        const TRgb petals[] = {Hex(0xF4A6B8), Hex(0xFFFFFF), Hex(0xF7C873), Hex(0xE58FA9)};
        // With up to 70 pixels of jitter and a radius up to 52, flowers reach 182 pixels in, past
        // the 72-pixel border into the window's corners.
        const float corners[4][2] = {{60, 60}, {kW - 60.f, 60}, {60, kH - 60.f}, {kW - 60.f, kH - 60.f}};
        for (auto& c : corners) {
            TPolyPolygon leaves;
            for (int i = 0; i < 5; ++i) {
                // Each leaf sits 70 pixels out, turned by its own angle so it points away from the
                // corner.
                const float a = rng.Uniform(0, 2 * kPi);
                const float lx = c[0] + std::cos(a) * 70, ly = c[1] + std::sin(a) * 70;
                leaves.push_back(Rotate(Ellipse(lx, ly, 42, 15, 64), lx, ly, a));
            }
            flowers.Layer(Coverage(kW, kH, leaves, true), Hex(0x6E9F5B));
            for (int i = 0; i < 4; ++i) {
                const float fx = c[0] + rng.Uniform(-70, 70), fy = c[1] + rng.Uniform(-70, 70);
                const float r = rng.Uniform(34, 52);
                // All draws come from one generator in turn, so adding a draw changes every flower
                // after it.
                flowers.Layer(Coverage(kW, kH, {Flower(fx, fy, r, r * 0.45f, 5, rng.Uniform(0, 1.3f))}),
                              petals[rng.Int(4)]);
                flowers.Layer(Coverage(kW, kH, {Ellipse(fx, fy, r * 0.22f, r * 0.22f, 48)}), Hex(0xE9A93A));
            }
        }
        // The shadow applies to the flower layer alone, so it falls onto the border.
        flowers.Shadow(3, 4, 6, 0.35f);
        TImage all(kW, kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                // The border goes down first and the flowers last, keeping the flowers on top.
                const TColor32 p = base.Pixel(x, y);
                all.Over(x, y, {RedComponent(p) / 255.f, GreenComponent(p) / 255.f, BlueComponent(p) / 255.f},
                         AlphaComponent(p) / 255.f);
            }
        TBitmap32 fl = flowers.ToBitmap();
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const TColor32 p = fl.Pixel(x, y);
                all.Over(x, y, {RedComponent(p) / 255.f, GreenComponent(p) / 255.f, BlueComponent(p) / 255.f},
                         AlphaComponent(p) / 255.f);
            }
        Frame(out, "frames/Fun/Flower corners.png", all.ToBitmap(), {"flowers", "spring", "green", "garden"});
    }
    // --- soft ---------------------------------------------------------------
    {
        TImage img(kW, kH);
        img.Paint([](int x, int y, float& a) {
            // u and v run from -1 to 1, and weighting u² by 0.9 widens the oval.
            const float u = (float(x) + 0.5f - kW / 2.f) / (kW / 2.f), v = (float(y) + 0.5f - kH / 2.f) / (kH / 2.f);
            const float r = std::sqrt(u * u * 0.9f + v * v);
            // A corner has r ≈ 1.38 and gets the full 0.9. The middle of the left edge has r ≈
            // 0.95 and gets part of it.
            a = Smoothstep(0.62f, 1.25f, r) * 0.9f;
            return Hex(0x1B130D);
        });
        Frame(out, "frames/Shapes/Soft vignette.png", img.ToBitmap(), {"vignette", "soft", "dark", "vintage"});
    }
}

} // namespace orlenza::content
