/*
 * A texture replacement effect that owns a bitmap resource and repaints the keyed pixels with
 * tiles of its picture. The resource's callbacks route file loads to EffectChanged and picture
 * changes to Refresh. Tiling derives the tile size and phase from the shape rectangle and
 * resolution. Apply resamples the picture into one tile while holding resource access, then builds
 * each row from repeated tile rows in parallel and hands it to ReplaceRow with the key bitmap.
 */
#include "effects/texture_effect.h"

#include "base/numbers.h"
#include "effects/effect_shape.h"
#include "raster/resample.h"
#include "raster/workerpool.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orlenza {

// The resource gets FContext as its document, built on this effect.
TdtpTextureEffect::TdtpTextureEffect() : FTexture(std::make_unique<TdtpBitmapResource>()), FContext(*this) {
    FTexture->SetDocument(&FContext);
    FTexture->OnAfterLoadFromFile = [this](TdtpResource&) { EffectChanged(); };
    FTexture->OnObjectChanged = [this](TdtpResource&) { Refresh(); };
}

// The callbacks capture this, so they are cleared before the members are destroyed.
TdtpTextureEffect::~TdtpTextureEffect() {
    FTexture->OnAfterLoadFromFile = nullptr;
    FTexture->OnObjectChanged = nullptr;
}

const TEffectPropertyTable& TdtpTextureEffect::Properties() {
    using P = TEffectProperty;
    using E = TdtpTextureEffect;
    using B = TdtpEffect;
    // Chained to the replacement table, so Replace is loaded too.
    static const TEffectPropertyTable table(&TdtpReplacementEffect::Properties(), {
        P::Float<&E::FOffsetX>("OffsetX", 0).Range(-kMaxEffectMillimetres, kMaxEffectMillimetres).Undoable<&E::SetOffsetX>(),
        P::Float<&E::FOffsetY>("OffsetY", 0).Range(-kMaxEffectMillimetres, kMaxEffectMillimetres).Undoable<&E::SetOffsetY>(),
        P::Float<&E::FRenderDpm>("RenderDpm", 0).Undoable<&E::SetRenderDpm>(),
        P::Bool<&E::FTiled>("Tiled", false).Undoable<&E::SetTiled>(),
        // The picture's resource writes itself into an element of its own; an
        // effect without it has no picture.
        P::Custom(
            "Texture",
            [](const B& b, TXmlNode n) { static_cast<const E&>(b).FTexture->SaveToXml(n.append_child("Texture")); },
            [](B& b, TXmlNode n) {
                auto& e = static_cast<E&>(b);
                // Without a Texture element the picture is cleared, so a loaded effect never keeps
                // an earlier picture.
                if (TXmlNode t = n.child("Texture")) e.FTexture->LoadFromXML(t);
                else e.FTexture->Clear();
            }),
    });
    return table;
}

void TdtpTextureEffect::SetRenderDpm(float v) {
    // Non-finite values are ignored. Zero or negative values are stored, but EffectiveRenderDpm
    // replaces them with kTextureDefaultDpm.
    if (std::isfinite(v)) ChangeValue(FRenderDpm, v, "RenderDpm");
}

float TdtpTextureEffect::EffectiveRenderDpm() const {
    return std::isfinite(FRenderDpm) && FRenderDpm > 0 ? FRenderDpm : kTextureDefaultDpm;
}

void TdtpTextureEffect::LoadTextureFromFile(const std::string& fileName) { FTexture->LoadFromFile(fileName); }

void TdtpTextureEffect::AddArchiveResourceNames(std::vector<std::string>& names) const {
    FTexture->AddArchiveResourceNames(names);
}

void TdtpTextureEffect::RenameArchiveResources(const std::map<std::string, std::string>& oldToNew) {
    RenameResourceStream(*FTexture, oldToNew);
}

namespace {
// a mod m in 0 .. m - 1 (m > 0).
int Mod(int64_t a, int m) {
    // In C++ % keeps the dividend's sign: -3 % 5 is -3, and adding m gives 2.
    int64_t r = a % m;
    return int(r < 0 ? r + m : r);
}
// Clamped to plus or minus 1e9 so the rounded value fits an int.
int SaneRound(double v) { return RoundInt(std::clamp(v, -1e9, 1e9)); }
} // namespace

TTextureTiling TdtpTextureEffect::Tiling(const TEffectRun& run, int pw, int ph) const {
    TTextureTiling t;
    const double d = run.Dpm();
    // An empty tiling tells Apply to draw nothing.
    if (!(d > 0) || pw <= 0 || ph <= 0) return t;
    // The origin is the shape's own top-left corner in the bitmap, wherever
    // other effects' margins put it.
    double ox = run.ShapeRect.Left, oy = run.ShapeRect.Top;
    double tw, th;
    // A tiled picture keeps its size at RenderDpm, rescaled to the run: pw 300, run dpm 10 and
    // RenderDpm 5 give a tile 600 wide. An untiled picture is stretched once over the shape and
    // ignores the offsets.
    if (FTiled) {
        const double rd = EffectiveRenderDpm();
        tw = pw * d / rd;
        th = ph * d / rd;
        ox += double(FOffsetX) * d;
        oy += double(FOffsetY) * d;
    } else {
        tw = double(run.ShapeRect.Right - run.ShapeRect.Left);
        th = double(run.ShapeRect.Bottom - run.ShapeRect.Top);
    }
    if (!std::isfinite(tw) || !std::isfinite(th)) return t;
    // A tile beyond the cap is drawn smaller.
    double scale = 1;
    // The area cap shrinks both sides by the same factor; the side cap then shrinks further if the
    // longer side is still too long.
    if (tw * th > double(kMaxTexturePixels)) scale = std::sqrt(double(kMaxTexturePixels) / (tw * th));
    const double side = std::max(tw, th) * scale;
    if (side > kMaxTextureSide) scale *= kMaxTextureSide / side;
    // A capped tile rounds down so that it stays within the cap.
    t.TW = scale < 1 ? int(std::floor(tw * scale)) : SaneRound(tw);
    t.TH = scale < 1 ? int(std::floor(th * scale)) : SaneRound(th);
    if (t.Empty()) return t;
    // The phase makes tile column 0 fall on the origin. With ox 130 and TW 100, OX = Mod(-130,
    // 100) = 70, and (130 + 70) mod 100 = 0.
    t.OX = Mod(-int64_t(SaneRound(ox)), t.TW);
    t.OY = Mod(-int64_t(SaneRound(oy)), t.TH);
    return t;
}

void TdtpTextureEffect::Apply(TEffectRun& run) {
    // Without a parent nothing is drawn.
    if (!FParent) return;
    const TBitmap32* key = SourceBitmap(run);
    if (!key) return;
    const TRect area = ReplaceArea(run);
    if (area.IsEmpty()) return;

    TBitmap32 tile;
    TTextureTiling t;
    {
        // Access is held only while the picture is read and resampled; the rows then read the tile
        // copy.
        TResourceAccess access(*FTexture);
        const TBitmap32* picture = FTexture->Bitmap();
        if (!picture || picture->Empty()) return;
        t = Tiling(run, picture->Width(), picture->Height());
        if (t.Empty()) return;
        tile.SetSize(t.TW, t.TH);
        // The resampling quality comes from the run's drawing context.
        ResampleBitmap(*picture, tile, run.DC.Quality);
    }
    const TReplaceKey rk = ReplaceKey();
    const int x0 = area.Left, n = area.Width();
    // This is the tile column under the area's left edge.
    const int start = Mod(int64_t(x0) + t.OX, t.TW);

    TBitmapUpdate update(run.Bitmap);
    ParallelRows(area.Top, area.Bottom, [&](int y) {
        // Each worker thread keeps one buffer, which only ever grows.
        thread_local std::vector<TColor32> scratch;
        if (scratch.size() < size_t(n)) scratch.resize(size_t(n));
        const TColor32* src = tile.ScanLine(Mod(int64_t(y) + t.OY, t.TH));
        // The tile row repeated from the right column on.
        TColor32* c = scratch.data();
        // The first chunk runs from start to the tile's end, then whole tile widths follow from
        // column 0. With TW 100, start 70 and n 250 the chunks are 30, 100, 100 and 20.
        int done = 0, col = start;
        while (done < n) {
            int len = std::min(n - done, t.TW - col);
            std::memcpy(c + done, src + col, size_t(len) * sizeof(TColor32));
            done += len;
            col = 0;
        }
        // The bitmap row, the key row and the tile colours are passed to ReplaceRow for the same n
        // pixels from x0.
        ReplaceRow(run.Bitmap.PixelPtr(x0, y), key->PixelPtr(x0, y), c, n, rk);
    });
}

} // namespace orlenza
