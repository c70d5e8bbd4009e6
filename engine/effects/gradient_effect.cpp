#include "effects/gradient_effect.h"

#include "base/numbers.h"
#include "raster/fixed.h"
#include "raster/workerpool.h"

#include <algorithm>
#include <cstdlib>

namespace orlenza {

namespace {

// How a direction lays the ramp over a w x h bitmap: the ramp's length and
// the ramp position of each pixel. X and Y spread D = max(w, h) over the
// columns and rows: X[x] is the sum of the first x of w nearly equal
// integer steps adding up to D, so X[x] is about x D / w.
class TRampLayout {
public:
    TRampLayout(int direction, int w, int h) : FDir(direction), FW(w), FH(h) {
        const int d = std::max(w, h);
        FX.resize(size_t(w) + 1);
        FY.resize(size_t(h) + 1);
        SplitSpan(d, w, FX.data());
        SplitSpan(d, h, FY.data());
        switch (direction) {
        case gdHorizontal: FLength = w; break;
        case gdVertical: FLength = h; break;
        case gdDiagonalUp:
        case gdDiagonalDown: FLength = 2 * d; break;
        case gdFromLeftTop:
        case gdFromRightTop:
        case gdFromLeftBottom:
        case gdFromRightBottom: FLength = d; break;
        case gdFromCenter: FLength = d / 2 + 1; break;
        default: FLength = 1; break;
        }
    }
    bool Valid() const { return FDir >= gdHorizontal && FDir <= gdFromCenter; }
    int Length() const { return FLength; }
    // The palette entry of ramp position k; a ramp of one position takes entry 0.
    int PaletteIndex(int k) const {
        if (FLength < 2) return 0;
        return std::clamp(RoundInt(double(k) * 1023.0 / double(FLength - 1)), 0, 1023);
    }
    // The ramp positions of count pixels of row y from column x0.
    void Row(int y, int x0, int count, int* out) const {
        Lay(y, x0, count, [out](int i, int k) { out[i] = k; });
    }
    // The diagonals and the square bands split a ramp position into a part
    // of the row and a part of the column: k = min(Row + Column[x], last)
    // for the diagonals, k = min(max(Row, Column[x]), last) for the bands,
    // so a row is drawn from one per-column table instead of pixel by pixel.
    bool Diagonal() const { return FDir == gdDiagonalUp || FDir == gdDiagonalDown; }
    int RowPart(int y) const {
        switch (FDir) {
        case gdFromLeftBottom:
        case gdFromRightBottom: return FY[size_t(FH - 1 - y)];
        case gdFromCenter: return FY[size_t(std::abs(y - FH / 2))];
        default: return FY[size_t(y)];
        }
    }
    int ColumnPart(int x) const {
        switch (FDir) {
        case gdDiagonalDown:
        case gdFromRightTop:
        case gdFromRightBottom: return FX[size_t(FW - 1 - x)];
        case gdFromCenter: return FX[size_t(std::abs(x - FW / 2))];
        default: return FX[size_t(x)];
        }
    }

private:
    // put(i, k) for each pixel; the direction is chosen once a row, so each
    // direction's loop is a plain loop over the step table.
    template <class Put>
    void Lay(int y, int x0, int count, Put put) const {
        const int W = FW, H = FH, last = FLength - 1;
        const int* X = FX.data();
        const int yv = FY[size_t(y)], yr = FY[size_t(H - 1 - y)];
        auto each = [&](auto k) {
            for (int i = 0; i < count; ++i) put(i, std::min(k(x0 + i), last));
        };
        switch (FDir) {
        case gdHorizontal: each([](int x) { return x; }); break;
        case gdVertical: each([y](int) { return y; }); break;
        case gdDiagonalUp: each([=](int x) { return yv + X[x]; }); break;
        case gdDiagonalDown: each([=](int x) { return yv + X[W - 1 - x]; }); break;
        case gdFromLeftTop: each([=](int x) { return std::max(yv, X[x]); }); break;
        case gdFromRightTop: each([=](int x) { return std::max(yv, X[W - 1 - x]); }); break;
        case gdFromLeftBottom: each([=](int x) { return std::max(X[x], yr); }); break;
        case gdFromRightBottom: each([=](int x) { return std::max(yr, X[W - 1 - x]); }); break;
        case gdFromCenter: {
            const int yc = FY[size_t(std::abs(y - H / 2))];
            each([=](int x) { return std::max(X[std::abs(x - W / 2)], yc); });
            break;
        }
        default: each([](int) { return 0; }); break;
        }
    }

    int FDir, FW, FH;
    int FLength = 1;
    std::vector<int> FX, FY;
};

template <class T>
T* Scratch(std::vector<T>& v, int count) {
    if (v.size() < size_t(std::max(count, 1))) v.resize(size_t(std::max(count, 1)));
    return v.data();
}

} // namespace

TdtpGradientEffect::TdtpGradientEffect() { TwoColorPalette(FColor1, FColor2, FCustomPalette); }

// ---------------------------------------------------------------- properties

bool TdtpGradientEffect::IsPreset(const TdtpEffect& e) {
    return static_cast<const TdtpGradientEffect&>(e).FPaletteMethod == pmPreset;
}
bool TdtpGradientEffect::IsStops(const TdtpEffect& e) {
    return static_cast<const TdtpGradientEffect&>(e).FPaletteMethod == pmColorStops;
}
bool TdtpGradientEffect::IsCustom(const TdtpEffect& e) {
    return static_cast<const TdtpGradientEffect&>(e).FPaletteMethod == pmCustom;
}

namespace {
// The stop lists are undone as one text.
TEffectProperty StopListsProperty(TEffectProperty p) {
    p.Flags |= pfUndo;
    p.UndoTextFn = [](const TdtpEffect& e, const TEffectProperty&) {
        return static_cast<const TdtpGradientEffect&>(e).StopListsText();
    };
    p.SetTextFn = [](TdtpEffect& e, const std::string& text, const TEffectProperty&) {
        static_cast<TdtpGradientEffect&>(e).SetStopListsText(text);
    };
    return p;
}
} // namespace

const TEffectPropertyTable& TdtpGradientEffect::Properties() {
    using P = TEffectProperty;
    using E = TdtpGradientEffect;
    using B = TdtpEffect;
    static const TEffectPropertyTable table(&TdtpReplacementEffect::Properties(), {
        P::Int<&E::FColor1>("Color1", 0).Hex(8).Undoable<&E::SetColor1>(),
        P::Int<&E::FColor2>("Color2", 0).Hex(8).Undoable<&E::SetColor2>(),
        P::Int<&E::FDirection>("Direction", 0).Names(DirectionNames(), kDirectionCount).Undoable<&E::SetDirection>(),
        P::Int<&E::FFillMethod>("FillMethod", 0)
            .Names(FillMethodNames(), kFillMethodCount)
            .Undoable<&E::SetFillMethod>(),
        P::Int<&E::FPaletteMethod>("PaletteMethod", 0)
            .LoadWith<&E::StorePaletteMethod>()
            .Undoable<&E::SetPaletteMethod>(),
        P::Int<&E::FPreset>("Preset", 0).Names(PresetNames(), kPresetCount).When(&E::IsPreset).Undoable<&E::SetPreset>(),
        // Stop lists with the stops method only; read whenever present, a
        // missing list is empty.
        StopListsProperty(P::Custom(
            "ColorStops",
            [](const B& b, TXmlNode n) {
                auto& e = static_cast<const E&>(b);
                if (IsStops(e)) {
                    e.FStops.SaveToXml(n.append_child("ColorStops"));
                    e.FStopsAlpha.SaveToXml(n.append_child("AlphaStops"));
                }
            },
            [](B& b, TXmlNode n) {
                auto& e = static_cast<E&>(b);
                if (TXmlNode c = n.child("ColorStops")) e.FStops.LoadFromXml(c);
                else e.FStops.Clear();
                if (TXmlNode c = n.child("AlphaStops")) e.FStopsAlpha.LoadFromXml(c);
                else e.FStopsAlpha.Clear();
            })),
        // The custom palette with the custom method only; at most 1024
        // entries are read, a missing palette leaves it as it was.
        P::Custom(
            "Palette",
            [](const B& b, TXmlNode n) {
                auto& e = static_cast<const E&>(b);
                if (!IsCustom(e)) return;
                TXmlNode p = n.append_child("Palette");
                for (TColor32 c : e.FCustomPalette)
                    p.append_child("C").text().set(("$" + IntToHex(c, 8)).c_str());
            },
            [](B& b, TXmlNode n) {
                auto& e = static_cast<E&>(b);
                TXmlNode p = n.child("Palette");
                if (!p) return;
                size_t i = 0;
                for (TXmlNode c = p.child("C"); c && i < e.FCustomPalette.size(); c = c.next_sibling("C"), ++i) {
                    std::optional<int64_t> v = ParseInt(c.text().get());
                    e.FCustomPalette[i] = v ? TColor32(uint32_t(*v)) : 0;
                }
            }),
    });
    return table;
}

void TdtpGradientEffect::StorePaletteMethod(int v) {
    FPaletteMethod = v >= pmTwoColors && v <= pmCustom ? TdtpPaletteMethodType(v) : pmTwoColors;
}

void TdtpGradientEffect::SetPaletteMethod(int v) {
    TdtpPaletteMethodType m = v >= pmTwoColors && v <= pmCustom ? TdtpPaletteMethodType(v) : pmTwoColors;
    if (m == FPaletteMethod) return;
    if (m == pmCustom) {
        // The custom palette starts as what is shown now.
        if (!FHasPalette) BuildPalette();
        FCustomPalette = FWork;
    }
    ChangeValue(FPaletteMethod, m, "PaletteMethod");
}

std::string TdtpGradientEffect::StopListsText() const { return FStops.ToText() + "|" + FStopsAlpha.ToText(); }

void TdtpGradientEffect::SetStopListsText(const std::string& text) {
    const size_t bar = text.find('|');
    TdtpColorStopList stops, alpha;
    stops.FromText(std::string_view(text).substr(0, bar));
    if (bar != std::string::npos) alpha.FromText(std::string_view(text).substr(bar + 1));
    SetStopLists(stops, alpha);
}

void TdtpGradientEffect::SetStopLists(const TdtpColorStopList& stops, const TdtpColorStopList& alpha) {
    if (stops == FStops && alpha == FStopsAlpha) return;
    UndoAddProperty("ColorStops");
    FStops = stops;
    FStopsAlpha = alpha;
    EffectChanged();
}

void TdtpGradientEffect::SetCustomPalette(const TdtpGradientPalette& p) {
    FCustomPalette = p;
    if (FPaletteMethod == pmCustom) EffectChanged();
}

void TdtpGradientEffect::LoadFromXml(TXmlNode node) {
    TdtpReplacementEffect::LoadFromXml(node);
    FHasPalette = false;
}

// ---------------------------------------------------------------- palette

void TdtpGradientEffect::BuildPalette() {
    TdtpGradientPalette& L = FWork;
    // Every method starts from the two colours, so that nothing it leaves
    // out is undefined.
    TwoColorPalette(FColor1, FColor2, L);
    switch (FPaletteMethod) {
    case pmPreset:
        FStops.Clear();
        AddPresetStops(FPreset, FStops);
        if (FPreset == kPresetRainbow) SpectrumPalette(L);
        else FStops.StopsToPalette(L);
        break;
    case pmColorStops:
        if (FStops.Count() == 1) L.fill(FStops[0].Color);
        FStops.StopsToPalette(L);
        FStopsAlpha.AlphaStopsToPalette(L);
        break;
    case pmCustom: L = FCustomPalette; break;
    default: break;
    }
    ApplyFillMethod(L, FFillMethod, FPalette);
    FHasPalette = true;
}

// ---------------------------------------------------------------- drawing

std::vector<int> TdtpGradientEffect::FillMap(int w, int h) const {
    std::vector<int> out;
    if (w <= 0 || h <= 0) return out;
    TRampLayout ramp(FDirection, w, h);
    out.resize(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        int* row = out.data() + size_t(y) * size_t(w);
        ramp.Row(y, 0, w, row);
        for (int x = 0; x < w; ++x) row[x] = ramp.Valid() ? ramp.PaletteIndex(row[x]) : -1;
    }
    return out;
}

void TdtpGradientEffect::Apply(TEffectRun& run) {
    TBitmap32& bitmap = run.Bitmap;
    const int W = bitmap.Width(), H = bitmap.Height();
    if (W <= 0 || H <= 0) return;
    if (!FHasPalette) BuildPalette();
    const TBitmap32* key = SourceBitmap(run);
    if (!key) return;
    const TRect area = ReplaceArea(run);
    if (area.IsEmpty()) return;

    const TRampLayout ramp(FDirection, W, H);
    std::vector<TColor32> colors(size_t(ramp.Length()));
    for (int k = 0; k < ramp.Length(); ++k)
        colors[size_t(k)] = ramp.Valid() ? FPalette[size_t(ramp.PaletteIndex(k))] : FColor1;
    const TReplaceKey rk = ReplaceKey();
    const int x0 = area.Left, n = area.Width();
    const int last = ramp.Length() - 1;
    std::vector<int> columns;
    std::vector<TColor32> columnColors;
    if (ramp.Valid() && FDirection != gdHorizontal && FDirection != gdVertical) {
        columns.resize(size_t(W));
        columnColors.resize(size_t(W));
        for (int x = 0; x < W; ++x) {
            columns[size_t(x)] = ramp.ColumnPart(x);
            columnColors[size_t(x)] = colors[size_t(std::min(columns[size_t(x)], last))];
        }
    }

    TBitmapUpdate update(bitmap);
    ParallelRows(area.Top, area.Bottom, [&](int y) {
        TColor32* dst = bitmap.PixelPtr(x0, y);
        const TColor32* k = key->PixelPtr(x0, y);
        if (!ramp.Valid()) {
            ReplaceRowUniform(dst, k, colors[0], n, rk);
        } else if (FDirection == gdHorizontal) {
            ReplaceRow(dst, k, colors.data() + x0, n, rk);
        } else if (FDirection == gdVertical) {
            ReplaceRowUniform(dst, k, colors[size_t(y)], n, rk);
        } else {
            thread_local std::vector<TColor32> row;
            TColor32* c = Scratch(row, n);
            const int v = ramp.RowPart(y);
            if (ramp.Diagonal()) {
                GatherRow(colors.data(), v, columns.data() + x0, last, c, n);
            } else {
                // Where the column's part is the larger the column's colour, else the row's.
                SelectRow(columns.data() + x0, v, columnColors.data() + x0, colors[size_t(std::min(v, last))], c, n);
            }
            ReplaceRow(dst, k, c, n, rk);
        }
    });
}

} // namespace orlenza
