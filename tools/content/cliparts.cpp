// Cliparts: vector drawings written as enhanced or Windows metafiles (they
// stay sharp at any size), and a few soft, shaded ones as PNG pictures.
#include "output.h"
#include "paint.h"
#include "vector_art.h"

#include <algorithm>

namespace orlenza::content {

namespace {

// Outlines built from lines and cubic curves, sampled into points.
class TPath {
public:
    // Appends one point and returns the path so calls can be chained; it does not start a separate
    // subpath, so all points land in the single list that Done returns.
    TPath& M(float x, float y) {
        FPts.push_back({x, y});
        return *this;
    }
    // A straight edge needs no extra samples, because the polygon joins consecutive points anyway;
    // this is why L can simply forward to M.
    TPath& L(float x, float y) { return M(x, y); }
    // Samples a cubic Bézier curve from the current last point, through the two control points, to
    // (x, y), appending n points. Sampling starts at t = 1/n because the t = 0 point is already in
    // the list, and the last sample (t = 1) lands exactly on (x, y). A point must already exist (M
    // first), since FPts.back() on an empty vector is undefined.
    TPath& C(float x1, float y1, float x2, float y2, float x, float y, int n = 32) {
        const TFloatPoint p0 = FPts.back();
        for (int i = 1; i <= n; ++i) {
            const float t = float(i) / float(n), u = 1 - t;
            // Bernstein weights u³, 3u²t, 3ut² and t³ always sum to 1; for example, at t = 0.5
            // they are 0.125, 0.375, 0.375 and 0.125, so the midpoint leans equally on both
            // control points.
            FPts.push_back({u * u * u * p0.X + 3 * u * u * t * x1 + 3 * u * t * t * x2 + t * t * t * x,
                            u * u * u * p0.Y + 3 * u * u * t * y1 + 3 * u * t * t * y2 + t * t * t * y});
        }
        return *this;
    }
    // Returns the points by value from a const method, so the builder keeps its own list and can
    // still be extended.
    TPolyLine Done() const { return FPts; }

private:
    // Sampled outline in drawing order; its last element is the start point for the next C.
    TPolyLine FPts;
};

// A circle is an ellipse with equal radii; n is handed through as the sample count, and small dots
// elsewhere pass 32 or 48 instead of 128.
TPolyLine Circle(float cx, float cy, float r, int n = 128) { return Ellipse(cx, cy, r, r, n); }
TPolyLine Oval(float cx, float cy, float rx, float ry, float turn = 0, int n = 128) {
    // The turn is applied about the ellipse's own centre, so the oval spins in place rather than
    // orbiting.
    return Rotate(Ellipse(cx, cy, rx, ry, n), cx, cy, turn);
}

// A leaf pointing along +x from (x, y), length len, turned by turn.
TPolyLine Leaf(float x, float y, float len, float width, float turn) {
    // Two mirrored curves: the first bulges to the y - width side on its way to the tip at x +
    // len, and the second returns along the y + width side to the start, closing the outline at
    // (x, y). The rotation then pivots about that base point.
    TPolyLine p = TPath()
                      .M(x, y)
                      .C(x + len * 0.3f, y - width, x + len * 0.75f, y - width * 0.8f, x + len, y)
                      .C(x + len * 0.75f, y + width * 0.8f, x + len * 0.3f, y + width, x, y)
                      .Done();
    return Rotate(p, x, y, turn);
}

// keywords is taken by value, so putting "clipart" at the front changes only this copy and leaves
// the caller's list alone.
void SaveVector(TOutput& out, const std::string& rel, const TDrawing& d, bool wmf, std::vector<std::string> keywords) {
    const std::string full = out.Full(rel);
    // Must come before the writer runs, because WriteWmf and WriteEmf receive only the full path.
    out.Bytes(rel, {}); // makes the folder
    // The flag picks the older Windows metafile writer; otherwise an enhanced metafile is written
    // to the same path.
    if (wmf) WriteWmf(d, full);
    else WriteEmf(d, full);
    keywords.insert(keywords.begin(), "clipart");
    out.Item(rel, std::move(keywords));
}

// Same keyword rule as SaveVector, with "clipart" always first; the bitmap comes from the finished
// image.
void SavePicture(TOutput& out, const std::string& rel, const TImage& img, std::vector<std::string> keywords) {
    out.Png(rel, img.ToBitmap(), true);
    keywords.insert(keywords.begin(), "clipart");
    out.Item(rel, std::move(keywords));
}

// Drawn on coordinates of about 1000 units. The lighter oval and the white glint are added after
// the body, tilted by the same -0.7 and placed up-left of the heart's centre, so together they
// read as a highlight.
TDrawing HeartArt() {
    TDrawing d;
    d.Fill({Heart(500, 520, 880, 820)}, Hex(0xE53950), 16, Hex(0xA51D35));
    d.Fill({Oval(330, 330, 110, 60, -0.7f)}, Hex(0xF17386));
    d.Fill({Oval(285, 300, 38, 20, -0.7f)}, Hex(0xFFFFFF));
    return d;
}

TDrawing StarArt() {
    TDrawing d;
    // Outer radius 480 and inner radius 200 give a ratio of 2.4, and the second star (300 / 125)
    // keeps that ratio, so it is a scaled copy sharing the same centre.
    d.Fill({Star(500, 540, 480, 200, 5)}, Hex(0xF7C52B), 18, Hex(0xD48A17));
    d.Fill({Star(500, 540, 300, 125, 5)}, Hex(0xFCE38A));
    return d;
}

TDrawing BalloonsArt() {
    TDrawing d;
    // Each balloon holds its centre plus base, darker and lighter shades of one colour.
    struct B {
        float x, y;
        uint32_t c, dark, light;
    } balloons[] = {{330, 330, 0xE84A5F, 0xB8283E, 0xF48B99},
                    {690, 400, 0xF6C445, 0xC9951A, 0xFADF8E},
                    {540, 250, 0x3FA7D6, 0x1F78A4, 0x8CCBEA}};
    // All strings are stroked in a separate pass first, so every balloon covers every string. Each
    // string starts just below its balloon, whose oval bottom is at b.y + 185, and all of them
    // meet near (510, 970), which gathers them into a bunch.
    for (const B& b : balloons)
        d.Stroke({TPath().M(b.x, b.y + 195).C(b.x + 40, b.y + 330, 470, 760, 510, 970).Done()}, 5, Hex(0x6B6B6B));
    for (const B& b : balloons) {
        d.Fill({Oval(b.x, b.y, 150, 185)}, Hex(b.c), 8, Hex(b.dark));
        // The knot is a triangle with its apex at b.y + 182, inside the oval, and its base at b.y
        // + 205, below the oval; it hides where the string meets the balloon.
        d.Fill({{{b.x - 18, b.y + 205}, {b.x + 18, b.y + 205}, {b.x, b.y + 182}}}, Hex(b.dark));
        // The highlight sits 60 left and 80 above the centre and is tilted 0.5, always drawn after
        // the body.
        d.Fill({Oval(b.x - 60, b.y - 80, 35, 60, 0.5f)}, Hex(b.light));
    }
    return d;
}

TDrawing FlowerArt() {
    TDrawing d;
    d.Stroke({TPath().M(500, 560).C(520, 700, 450, 820, 480, 985).Done()}, 24, Hex(0x4E8F3A));
    // The two leaves share a base area on the stem; turns of -0.5 and 3.6 send them off to
    // opposite sides.
    d.Fill({Leaf(488, 800, 230, 80, -0.5f)}, Hex(0x6DB553), 6, Hex(0x4E8F3A));
    d.Fill({Leaf(478, 870, 210, 70, 3.6f)}, Hex(0x6DB553), 6, Hex(0x4E8F3A));
    d.Fill({Flower(500, 380, 320, 110, 6, 0.26f)}, Hex(0xF48FB1), 8, Hex(0xCF5D83));
    d.Fill({Flower(500, 380, 190, 70, 6, 0.26f)}, Hex(0xF8C3D6));
    d.Fill({Circle(500, 380, 90)}, Hex(0xF9C74F), 6, Hex(0xE09F3E));
    // Seven dots are spaced 2π/7 apart on a radius of 48 around the flower centre; for example, i
    // = 0 gives a = 0 and a dot at (548, 380).
    for (int i = 0; i < 7; ++i) {
        const float a = 2 * kPi * float(i) / 7;
        d.Fill({Circle(500 + 48 * std::cos(a), 380 + 48 * std::sin(a), 11, 32)}, Hex(0xE09F3E));
    }
    return d;
}

TDrawing SunArt() {
    TDrawing d;
    // The 14-point star's inner radius (330) is larger than the face circle (290) drawn over it,
    // so a solid ring shows between 290 and 330, with rays out to 490.
    d.Fill({Star(500, 500, 490, 330, 14)}, Hex(0xFFB22B), 10, Hex(0xF08A12));
    d.Fill({Circle(500, 500, 290)}, Hex(0xFFD93B), 12, Hex(0xF08A12));
    d.Fill({Oval(405, 450, 30, 45)}, Hex(0x5A3A12));
    d.Fill({Oval(595, 450, 30, 45)}, Hex(0x5A3A12));
    d.Fill({Oval(350, 560, 50, 28)}, Hex(0xFF9C6B));
    d.Fill({Oval(650, 560, 50, 28)}, Hex(0xFF9C6B));
    // The smile ends sit symmetric about x = 500; with both control points at y 650, the curve's
    // midpoint falls at y ≈ 631, below the ends at 575.
    d.Stroke({TPath().M(410, 575).C(450, 650, 550, 650, 590, 575).Done()}, 22, Hex(0x5A3A12));
    return d;
}

TDrawing CloudArt() {
    TDrawing d;
    // The puffs' outline circles span y 76 (450 - 214 at the second puff) to 634 (450 + 184 at the
    // last), so a box height of 640 just holds them.
    d.BoxH = 640;
    // Each row is a puff as {centre x, centre y, radius}.
    const float c[][3] = {{260, 400, 150}, {450, 290, 200}, {660, 330, 170}, {800, 440, 120}, {520, 450, 170}};
    TPolyPolygon outline, body, shade;
    for (auto& k : c) {
        outline.push_back(Circle(k[0], k[1], k[2] + 14));
        body.push_back(Circle(k[0], k[1], k[2]));
        shade.push_back(Circle(k[0] + 10, k[1] + 18, k[2] * 0.85f));
    }
    // The circles in one fill overlap. With the nonzero rule the overlaps stay filled, whereas
    // even-odd filling would cut holes wherever two circles cross.
    d.Fill(outline, Hex(0x7FB3D9)).NonZero = true;
    d.Fill(body, Hex(0xDCEBF7)).NonZero = true;
    // The highlight circles sit up and left within the larger puffs; they also overlap, so they
    // need the same nonzero rule.
    d.Fill({Circle(440, 270, 160), Circle(280, 380, 110), Circle(650, 310, 130)}, Hex(0xFFFFFF)).NonZero = true;
    return d;
}

TDrawing GiftArt() {
    TDrawing d;
    d.Fill({Rectangle(210, 450, 790, 920)}, Hex(0xD62839), 10, Hex(0x9E1B2A));
    // The lid is wider (170 to 830) than the box (210 to 790) and overlaps its top from y 450 to
    // 470.
    d.Fill({Rectangle(170, 340, 830, 470)}, Hex(0xE63946), 10, Hex(0x9E1B2A));
    // The vertical ribbon crosses both box and lid; the horizontal band lies across the lid only.
    d.Fill({Rectangle(462, 340, 538, 920)}, Hex(0xF4C542), 6, Hex(0xC99A1E));
    d.Fill({Rectangle(170, 385, 830, 425)}, Hex(0xF4C542), 6, Hex(0xC99A1E));
    // Each bow loop starts and ends at (500, 340), the ribbon's top centre; the second loop
    // mirrors the first about x = 500, and the knot oval covers their shared point.
    d.Fill({TPath().M(500, 340).C(400, 160, 240, 200, 300, 290).C(340, 345, 450, 350, 500, 340).Done()}, Hex(0xF4C542),
           8, Hex(0xC99A1E));
    d.Fill({TPath().M(500, 340).C(600, 160, 760, 200, 700, 290).C(660, 345, 550, 350, 500, 340).Done()}, Hex(0xF4C542),
           8, Hex(0xC99A1E));
    d.Fill({Oval(500, 335, 48, 36)}, Hex(0xE8B32C), 6, Hex(0xC99A1E));
    return d;
}

TDrawing CakeArt() {
    TDrawing d;
    d.Fill({Oval(500, 905, 380, 55)}, Hex(0xD9DEE3), 6, Hex(0xA9B0B8));
    d.Fill({RoundRect(170, 620, 830, 900, 24)}, Hex(0xF48FB1), 8, Hex(0xC9607F));
    // Icing drips along the lower tier's top.
    TPath drip;
    // The drip outline starts at the tier's left edge, a little below its top at 620.
    drip.M(170, 640);
    for (int i = 0; i < 6; ++i) {
        // Six scallops 110 wide cover 170 to 830 exactly. Each dips to y 680, with controls at
        // 720, then rises to 660 at its right end; for example, i = 5 gives x0 = 720 and ends at
        // (830, 660).
        const float x0 = 170 + 110.f * float(i);
        drip.C(x0 + 20, 720, x0 + 60, 720, x0 + 60, 680).C(x0 + 60, 650, x0 + 100, 650, x0 + 110, 660);
    }
    // Climbing to y 620 and running back left closes the shape along the tier's top edge.
    drip.L(830, 620).L(170, 620);
    d.Fill({drip.Done()}, Hex(0xFFF6F9), 6, Hex(0xE3C3CF));
    d.Fill({RoundRect(290, 440, 710, 630, 20)}, Hex(0xFCE4EC), 8, Hex(0xC9607F));
    // A thin band across the upper tier, drawn after it so it shows.
    d.Fill({Rectangle(290, 530, 710, 560)}, Hex(0x9ED8DB));
    for (int i = 0; i < 3; ++i) {
        // Candles stand at x = 390, 500 and 610, centred on the upper tier; their bottoms (445)
        // tuck just below its top (440).
        const float x = 390 + 110.f * float(i);
        d.Fill({Rectangle(x - 16, 300, x + 16, 445)}, Hex(0x7EC8E3), 5, Hex(0x4A9BB8));
        d.Fill({Rectangle(x - 16, 340, x + 16, 358), Rectangle(x - 16, 390, x + 16, 408)}, Hex(0xFFFFFF));
        // The flame is a teardrop from the point (x, 200) down to (x, 292); the pale oval at y 262
        // fills its lower part.
        d.Fill({TPath().M(x, 200).C(x + 45, 250, x + 30, 292, x, 292).C(x - 30, 292, x - 45, 250, x, 200).Done()},
               Hex(0xFFB22B), 4, Hex(0xF07F12));
        d.Fill({Oval(x, 262, 10, 20)}, Hex(0xFFF1A8));
    }
    return d;
}

TDrawing LeafArt() {
    TDrawing d;
    // The leaf runs 830 long from (130, 820), turned by -0.78.
    const TPolyLine leaf = Leaf(130, 820, 830, 300, -0.78f);
    d.Fill({leaf}, Hex(0x7BBF5A), 10, Hex(0x3F7F2C));
    const float a = -0.78f;
    // at maps leaf-local coordinates (u along the midrib, v across it) into the drawing with the
    // same -0.78 angle and the same base point, so the veins follow the leaf.
    auto at = [&](float u, float v) {
        return TFloatPoint{130 + u * std::cos(a) - v * std::sin(a), 820 + u * std::sin(a) + v * std::cos(a)};
    };
    TPolyPolygon veins;
    // The midrib starts at u = -80, behind the base, so it sticks out as a stalk, and ends at 760,
    // short of the 830 tip.
    veins.push_back({at(-80, 0), at(760, 0)});
    for (int i = 1; i <= 5; ++i) {
        const float u = 120.f * float(i);
        // Side veins branch at u = 120 to 600 and reach 110 further along. Their spread shrinks
        // with i: 150 - 12 gives 138 at i = 1 and 90 at i = 5, narrowing toward the tip.
        veins.push_back({at(u, 0), at(u + 110, -150 + 12.f * float(i))});
        veins.push_back({at(u, 0), at(u + 110, 150 - 12.f * float(i))});
    }
    d.Stroke(veins, 9, Hex(0x3F7F2C));
    return d;
}

TDrawing NotesArt() {
    TDrawing d;
    const TRgb ink = Hex(0x2B2D42);
    d.Fill({Oval(300, 790, 110, 78, -0.35f)}, ink);
    d.Fill({Oval(700, 700, 110, 78, -0.35f)}, ink);
    d.Fill({Rectangle(378, 200, 408, 770)}, ink);
    d.Fill({Rectangle(778, 110, 808, 680)}, ink);
    // The beam joins the two stem tops: 100 units thick at x 378 (y 200 to 300) and at x 808 (y
    // 110 to 210), sloping with them.
    d.Fill({{{378, 200}, {808, 110}, {808, 210}, {378, 300}}}, ink);
    // The glint is tilted -0.35 like the head it sits on.
    d.Fill({Oval(270, 770, 30, 14, -0.35f)}, Hex(0x6C708C));
    return d;
}

TDrawing CrownArt() {
    TDrawing d;
    // The outline runs to y 640 and the band to 710, so 760 leaves a small margin below.
    d.BoxH = 760;
    // Three peaks at x 100, 500 and 900 reach y 200, 120 and 200, with valleys at 400; the pearl
    // circles are centred on or next to the peak tips.
    d.Fill({{{130, 640}, {100, 200}, {310, 400}, {500, 120}, {690, 400}, {900, 200}, {870, 640}}}, Hex(0xF2C14E), 14,
           Hex(0xB8860B));
    d.Fill({RoundRect(120, 600, 880, 710, 20)}, Hex(0xE5AE2E), 12, Hex(0xB8860B));
    d.Fill({Circle(100, 190, 38), Circle(500, 110, 42), Circle(900, 190, 38)}, Hex(0xFFF1B5), 8, Hex(0xB8860B));
    // The three gems sit on the band's centre line at y 655; the middle one is larger.
    d.Fill({Oval(500, 655, 40, 32)}, Hex(0xD7263D), 6, Hex(0x8E1526));
    d.Fill({Oval(300, 655, 32, 26)}, Hex(0x2E86DE), 6, Hex(0x1B5B99));
    d.Fill({Oval(700, 655, 32, 26)}, Hex(0x27AE60), 6, Hex(0x17733F));
    return d;
}

TDrawing ButterflyArt() {
    TDrawing d;
    // side takes -1 and then +1, and s multiplies every x offset from 500, so the second pass
    // mirrors the wing set exactly.
    for (int side = -1; side <= 1; side += 2) {
        const float s = float(side);
        d.Fill({TPath()
                    .M(500, 460)
                    .C(500 + s * 120, 180, 500 + s * 420, 60, 500 + s * 440, 250)
                    .C(500 + s * 460, 420, 500 + s * 260, 470, 500, 480)
                    .Done()},
               Hex(0x8E7CC3), 10, Hex(0x4B3A7A));
        d.Fill({TPath()
                    .M(500, 500)
                    .C(500 + s * 300, 500, 500 + s * 400, 640, 500 + s * 330, 780)
                    .C(500 + s * 260, 900, 500 + s * 80, 760, 500, 520)
                    .Done()},
               Hex(0xB4A7D6), 10, Hex(0x4B3A7A));
        d.Fill({Circle(500 + s * 300, 260, 55)}, Hex(0xF7D794), 6, Hex(0x4B3A7A));
        d.Fill({Circle(500 + s * 250, 680, 40)}, Hex(0xF7D794), 6, Hex(0x4B3A7A));
        // The antenna curve ends at (500 + s·150, 150), which is where the knob circle is centred.
        d.Stroke({TPath().M(500 + s * 10, 360).C(500 + s * 40, 250, 500 + s * 90, 180, 500 + s * 150, 150).Done()}, 10,
                 Hex(0x3A2D5C));
        d.Fill({Circle(500 + s * 150, 150, 16, 32)}, Hex(0x3A2D5C));
    }
    // The body is drawn after both sides, so it covers the wing roots that meet at x = 500.
    d.Fill({Oval(500, 520, 32, 190)}, Hex(0x3A2D5C));
    return d;
}

TDrawing SnowflakeArt() {
    TDrawing d;
    TPolyPolygon arms;
    for (int i = 0; i < 6; ++i) {
        // Arms are 60° apart; i = 0 gives a = -π/2, so the first spoke runs from the centre
        // straight to (500, 60).
        const float a = kPi / 3 * float(i) - kPi / 2;
        // p(r, off) places a point r along the arm and off across it.
        auto p = [&](float r, float off) {
            return TFloatPoint{500 + r * std::cos(a) - off * std::sin(a), 500 + r * std::sin(a) + off * std::cos(a)};
        };
        arms.push_back({p(0, 0), p(440, 0)});
        // Each chevron opens back toward the centre: its tip is on the spoke at r 290 (and 390 for
        // the smaller one), with ends at r 200 (330) spread by ±110 (±80).
        arms.push_back({p(200, -110), p(290, 0), p(200, 110)});
        arms.push_back({p(330, -80), p(390, 0), p(330, 80)});
    }
    d.Stroke(arms, 34, Hex(0x3A8FC9));
    // The same lines are stroked again narrower in a pale colour, so each arm shows as a light
    // core inside a 10-unit dark rim on each side.
    d.Stroke(arms, 14, Hex(0xD6ECFA));
    // A 6-point star turned by π/6 covers the spot where all the spokes cross.
    d.Fill({Star(500, 500, 90, 55, 6, kPi / 6)}, Hex(0xD6ECFA), 12, Hex(0x3A8FC9));
    return d;
}

TDrawing TreeArt() {
    TDrawing d;
    d.Fill({Rectangle(450, 820, 550, 960)}, Hex(0x8B5A2B), 8, Hex(0x5C3A1A));
    // Each row is {base y, half width, apex y + 200}; the first gives a base from x 100 to 900 at
    // y 840, with its apex at (500, 360). Lower tiers come first, so the upper ones overlap them.
    const float tiers[][3] = {{840, 400, 560}, {640, 320, 400}, {450, 240, 240}};
    for (auto& t : tiers)
        d.Fill({{{500 - t[1], t[0]}, {500 + t[1], t[0]}, {500, t[2] - 200}}}, Hex(0x2E9E5B), 12, Hex(0x1D6B3C));
    const float balls[][2] = {{400, 760}, {620, 720}, {520, 560}, {420, 590}, {580, 420}, {460, 400}};
    const uint32_t colors[] = {0xE63946, 0xF4C542, 0x3FA7D6};
    for (int i = 0; i < 6; ++i)
        d.Fill({Circle(balls[i][0], balls[i][1], 26, 48)}, Hex(colors[i % 3]), 5, Hex(0x7A1F25));
    // The star centre at y 70 sits just above the top tier's apex at y 40, so it caps the tree.
    d.Fill({Star(500, 70, 80, 34, 5)}, Hex(0xFFD43B), 8, Hex(0xD49A0B));
    return d;
}

TDrawing BubbleArt() {
    TDrawing d;
    // The tail tip reaches y 760, so the box height of 800 leaves room below it.
    d.BoxH = 800;
    // A rectangle from (60, 80) to (940, 600) with its corners rounded by 60-unit curves. The tail
    // leaves the bottom edge at x 420, points down-left to (230, 760) and rejoins at x 280. The
    // last curve returns to the start point.
    TPolyLine bubble = TPath()
                           .M(160, 80)
                           .L(840, 80)
                           .C(900, 80, 940, 120, 940, 180)
                           .L(940, 500)
                           .C(940, 560, 900, 600, 840, 600)
                           .L(420, 600)
                           .L(230, 760)
                           .L(280, 600)
                           .L(160, 600)
                           .C(100, 600, 60, 560, 60, 500)
                           .L(60, 180)
                           .C(60, 120, 100, 80, 160, 80)
                           .Done();
    d.Fill({bubble}, Hex(0xFFFFFF), 18, Hex(0x34495E));
    return d;
}

TDrawing BannerArt() {
    TDrawing d;
    d.BoxH = 420;
    const TRgb dark = Hex(0x9E1B2A), mid = Hex(0xC62A3B), light = Hex(0xE04455);
    // The end pieces are notched pentagons behind the band; their inner corners are hidden under
    // it.
    d.Fill({{{20, 150}, {200, 150}, {200, 330}, {20, 330}, {90, 240}}}, mid, 6, dark);
    d.Fill({{{980, 150}, {800, 150}, {800, 330}, {980, 330}, {910, 240}}}, mid, 6, dark);
    // Dark triangles where the band meets each end piece make the ribbon look folded behind.
    d.Fill({{{140, 300}, {200, 330}, {200, 280}}}, dark);
    d.Fill({{{860, 300}, {800, 330}, {800, 280}}}, dark);
    // The band's top and bottom arch with the same 50-unit rise, giving a constant depth of 210 at
    // the sides.
    d.Fill({TPath().M(140, 90).C(400, 40, 600, 40, 860, 90).L(860, 300).C(600, 250, 400, 250, 140, 300).L(140, 90).Done()},
           light, 8, dark);
    // Two decorative lines run 30 units inside the band's top and bottom edges, following the same
    // arch.
    d.Stroke({TPath().M(170, 120).C(400, 75, 600, 75, 830, 120).Done(), TPath().M(170, 270).C(400, 225, 600, 225, 830, 270).Done()},
             5, Hex(0xF7D794));
    return d;
}

} // namespace

void MakeCliparts(TOutput& out) {
    SaveVector(out, "cliparts/Shapes/Heart.emf", HeartArt(), false, {"heart", "love", "red"});
    SaveVector(out, "cliparts/Shapes/Star.emf", StarArt(), false, {"star", "gold", "award"});
    SaveVector(out, "cliparts/Shapes/Speech bubble.wmf", BubbleArt(), true, {"speech", "bubble", "comic", "text"});
    SaveVector(out, "cliparts/Shapes/Banner.emf", BannerArt(), false, {"banner", "ribbon", "title", "red"});
    SaveVector(out, "cliparts/Shapes/Crown.emf", CrownArt(), false, {"crown", "king", "queen", "gold"});
    SaveVector(out, "cliparts/Celebrations/Balloons.emf", BalloonsArt(), false, {"balloons", "party", "birthday"});
    SaveVector(out, "cliparts/Celebrations/Gift.emf", GiftArt(), false, {"gift", "present", "birthday", "christmas"});
    SaveVector(out, "cliparts/Celebrations/Birthday cake.emf", CakeArt(), false, {"cake", "birthday", "candles", "party"});
    SaveVector(out, "cliparts/Celebrations/Music notes.emf", NotesArt(), false, {"music", "notes", "song"});
    SaveVector(out, "cliparts/Celebrations/Christmas tree.wmf", TreeArt(), true, {"christmas", "tree", "winter"});
    SaveVector(out, "cliparts/Nature/Flower.emf", FlowerArt(), false, {"flower", "spring", "pink", "garden"});
    SaveVector(out, "cliparts/Nature/Sun.emf", SunArt(), false, {"sun", "summer", "kids", "smile"});
    SaveVector(out, "cliparts/Nature/Cloud.emf", CloudArt(), false, {"cloud", "sky", "weather"});
    SaveVector(out, "cliparts/Nature/Leaf.emf", LeafArt(), false, {"leaf", "green", "nature"});
    SaveVector(out, "cliparts/Nature/Butterfly.emf", ButterflyArt(), false, {"butterfly", "spring", "garden"});
    SaveVector(out, "cliparts/Nature/Snowflake.wmf", SnowflakeArt(), true, {"snowflake", "winter", "snow", "christmas"});

    // --- shaded pictures ----------------------------------------------------
    {
        const int s = 800;
        TImage img(s, s);
        // Coverage turns the outline into an s × s mask for layering; this heart is the 800-pixel
        // version of the vector one.
        TMap heart = Coverage(s, s, {Heart(400, 410, 680, 640)});
        img.Layer(heart, [](int x, int y) {
            // Shade depends on distance from (300, 280), up-left of centre, divided by 520. A
            // pixel at distance 286 sits at r = 0.55, the middle stop, so the colour darkens
            // toward the lower right.
            const float r = std::hypot(float(x) - 300, float(y) - 280) / 520;
            return Ramp({{0, Hex(0xFF6F86)}, {0.55f, Hex(0xE3263F)}, {1, Hex(0x8F0F22)}}, r);
        });
        TMap gloss = Coverage(s, s, {Oval(290, 250, 120, 62, -0.65f)});
        // The blur softens the highlight mask before it is laid on in white at 0.75.
        Blur(gloss, 14);
        img.Layer(gloss, Hex(0xFFFFFF), 0.75f);
        img.Shadow(10, 16, 22, 0.4f);
        SavePicture(out, "cliparts/Scrapbook/Glossy heart.png", img, {"heart", "love", "glossy", "valentine"});
    }
    {
        const int s = 800;
        TImage img(s, s);
        // Each row is {x, y, outer radius}; the largest glint is centred where the colour gradient
        // below starts.
        const float glints[][3] = {{400, 380, 300}, {640, 190, 120}, {180, 620, 140}, {620, 640, 80}, {190, 170, 70}};
        TPolyPolygon shapes;
        // An inner radius of 14% of the outer one makes the four points long and thin.
        for (auto& g : glints) shapes.push_back(Star(g[0], g[1], g[2], g[2] * 0.14f, 4));
        TMap cov = Coverage(s, s, shapes, true);
        // The glow is a blurred copy of the sharp mask, laid down first so the crisp stars sit on
        // top of their own halo.
        TMap glow = cov;
        Blur(glow, 30);
        img.Layer(glow, Hex(0xFFD66B), 0.9f);
        img.Layer(cov, [](int x, int y) {
            // White at (400, 380), blending to pale gold at distance 400; Clamp01 holds pixels
            // further out at the gold end.
            return Mix(Hex(0xFFFFFF), Hex(0xFFE9A8), Clamp01(std::hypot(float(x) - 400, float(y) - 380) / 400));
        });
        SavePicture(out, "cliparts/Scrapbook/Sparkles.png", img, {"sparkles", "glitter", "magic", "gold"});
    }
    {
        const int s = 900;
        TImage img(s, s);
        // Seeded with a constant. Every shape draws its values from this one generator in a fixed
        // order, so adding or moving a draw changes every later piece.
        TRng rng(8080);
        const uint32_t colors[] = {0xF94144, 0xF3722C, 0xF9C74F, 0x90BE6D, 0x43AA8B, 0x577590, 0xF8961E, 0xE56B9F};
        for (int i = 0; i < 140; ++i) {
            // Centres stay 40 pixels inside each edge, so pieces are not cut by the border.
            const float x = rng.Uniform(40, s - 40.f), y = rng.Uniform(40, s - 40.f);
            const float a = rng.Uniform(0, kPi);
            // When rng.Int(3) gives 0, the piece is a small round dot; otherwise it is a 28 × 12
            // strip turned by a.
            TPolyLine shape = rng.Int(3) == 0 ? Circle(x, y, rng.Uniform(7, 12), 32)
                                              : Rotate(Rectangle(x - 14, y - 6, x + 14, y + 6), x, y, a);
            // The colour index comes from rng.Int(8), matching the eight entries in colors.
            img.Layer(Coverage(s, s, {shape}), Hex(colors[rng.Int(8)]));
        }
        img.Shadow(2, 3, 3, 0.3f);
        SavePicture(out, "cliparts/Celebrations/Confetti.png", img, {"confetti", "party", "colourful", "celebration"});
    }
    {
        const int w = 1000, h = 240;
        TImage img(w, h);
        // The tape rectangle leaves 40 pixels at the sides and 30 at top and bottom; TornRect
        // roughens its whole outline.
        TPolyLine tape = TornRect(40, 30, w - 40.f, h - 30.f, 4, 12, 4);
        // Only the short ends are torn: the long edges are cut straight.
        for (TFloatPoint& p : tape) {
            // Any point more than 70 pixels from both ends is snapped to the edge on its side of
            // the midline; for example, (500, 34) becomes (500, 30). Only the ragged ends keep
            // their tears.
            if (p.X > 70 && p.X < w - 70.f) p.Y = p.Y < h / 2.f ? 30 : h - 30.f;
        }
        TMap cov = Coverage(w, h, {tape});
        img.Layer(cov, [](int x, int y) {
            // Diagonal stripes 26 units wide in x + y alternate the two pinks; for example, x + y
            // = 30 gives 1, which is odd, so that pixel takes the pale pink.
            const bool stripe = int((float(x) + float(y)) / 26.f) % 2 == 0;
            // Noise is sampled fast along x and slow along y, so the fibres form fine vertical
            // streaks; at most 0.06 of grey is added.
            const float fibre = ValueNoise(float(x) / 3.f, float(y) / 40.f, 4) * 0.06f;
            TRgb c = stripe ? Hex(0xF7B7C8) : Hex(0xFCE4EC);
            return Add(c, {fibre, fibre, fibre});
        }, 0.82f);
        SavePicture(out, "cliparts/Scrapbook/Washi tape.png", img, {"tape", "washi", "scrapbook", "pink"});
    }
}

} // namespace orlenza::content
