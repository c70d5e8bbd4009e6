#pragma once
// TdtpReplacementEffect: the base of effects that repaint a shape's pixels
// with new colours (gradients, textures) while keeping its silhouette. Which
// pixels take the new colour, and how strongly, comes from one channel
// (Replace) of a key bitmap: the bitmap the effect works on (Source -2), the
// shape's painting before any effect (-1), or the result of an earlier
// effect (n). A source that names no copy leaves the bitmap unchanged.
#include "effects/effect.h"
#include "raster/replace.h"

namespace orlenza {

enum TdtpReplaceType : uint8_t { rtReplaceRed, rtReplaceGreen, rtReplaceBlue, rtReplaceAlpha, rtReplaceAny };

class TdtpReplacementEffect : public TdtpEffect {
public:
    TdtpReplaceType Replace() const { return FReplace; }
    // A value outside the five types means rtReplaceAlpha.
    void SetReplace(int v);

    // The key bitmap of a run (see above); nullptr when there is none or its
    // size is not the bitmap's.
    const TBitmap32* SourceBitmap(const TEffectRun& run) const;
    TReplaceKey ReplaceKey() const { return TReplaceKey(FReplace); }

    bool ReadsSource() const override { return true; }
    // Keyed by the bitmap itself, transparent pixels stay transparent.
    bool MaintainsContent() const override { return FSource == -2; }

    static const TEffectPropertyTable& Properties();
    const TEffectPropertyTable& PropertyTable() const override { return Properties(); }

protected:
    // The rows a run may change: the content when keyed by the bitmap
    // itself, else all of it.
    TRect ReplaceArea(const TEffectRun& run) const;
    void StoreReplace(int v);

    TdtpReplaceType FReplace = rtReplaceAlpha;
};

} // namespace orlenza
