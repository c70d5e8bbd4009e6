#pragma once
// TdtpTextureEffect: fills the shape with a picture, keeping its silhouette
// (the replacement base decides per pixel how strongly). Tiled, the picture
// repeats at its own size as it would appear at RenderDpm pixels per
// millimetre, starting at the shape's top-left corner shifted by OffsetX and
// OffsetY millimetres; not tiled, it is stretched over the shape's
// rectangle. The picture is a resource the effect owns (embedded in the
// XML by default); its archive stream, when it has one, travels with the
// shape through copy and paste.
#include "effects/effect_resource.h"
#include "effects/replacement_effect.h"

#include <memory>

namespace orlenza {

// 150 dots per inch.
constexpr float kTextureDefaultDpm = float(150.0 / 25.4);
// The largest tile the effect draws: 2^26 pixels, 32768 a side; a larger
// one is drawn smaller, keeping its proportions.
constexpr int64_t kMaxTexturePixels = int64_t(1) << 26;
constexpr int kMaxTextureSide = 32768;

// Where the tiles lie in a bitmap: size, and the tile position of pixel
// (0, 0) (OX, OY, each in 0 .. size - 1): pixel (x, y) shows tile pixel
// ((x + OX) mod TW, (y + OY) mod TH).
struct TTextureTiling {
    int TW = 0, TH = 0;
    int OX = 0, OY = 0;
    bool Empty() const { return TW < 1 || TH < 1; }
};

class TdtpTextureEffect : public TdtpReplacementEffect {
public:
    TdtpTextureEffect();
    ~TdtpTextureEffect() override;

    const char* ClassName() const override { return "TdtpTextureEffect"; }
    std::unique_ptr<TdtpEffect> NewInstance() const override { return std::make_unique<TdtpTextureEffect>(); }

    float OffsetX() const { return FOffsetX; }
    void SetOffsetX(float v) { ChangeValue(FOffsetX, SaneMillimetres(v), "OffsetX"); }
    float OffsetY() const { return FOffsetY; }
    void SetOffsetY(float v) { ChangeValue(FOffsetY, SaneMillimetres(v), "OffsetY"); }
    // Pixels per millimetre at which the picture is meant to appear; a value
    // that is not above 0 (or not finite) draws at 150 dpi.
    float RenderDpm() const { return FRenderDpm; }
    void SetRenderDpm(float v);
    float EffectiveRenderDpm() const;
    bool Tiled() const { return FTiled; }
    void SetTiled(bool v) { ChangeValue(FTiled, v, "Tiled"); }

    TdtpBitmapResource& Texture() { return *FTexture; }
    const TdtpBitmapResource& Texture() const { return *FTexture; }
    // Loads the picture from a file (its bytes kept as they are); raises
    // "File does not exist: %s" for a missing file.
    void LoadTextureFromFile(const std::string& fileName);

    // The tiles for a picture of pw x ph pixels in a run (shape rectangle and
    // resolution from the run).
    TTextureTiling Tiling(const TEffectRun& run, int pw, int ph) const;

    void Apply(TEffectRun& run) override;
    void AddArchiveResourceNames(std::vector<std::string>& names) const override;
    void RenameArchiveResources(const std::map<std::string, std::string>& oldToNew) override;

    static const TEffectPropertyTable& Properties();
    const TEffectPropertyTable& PropertyTable() const override { return Properties(); }

private:
    float FOffsetX = 0, FOffsetY = 0;
    float FRenderDpm = kTextureDefaultDpm;
    std::unique_ptr<TdtpBitmapResource> FTexture;
    TEffectResourceContext FContext;
    bool FTiled = true;
};

} // namespace orlenza
