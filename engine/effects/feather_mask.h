#pragma once
// TdtpFeatherMask: a softened copy of the shape's own edge. The alpha as the
// earlier masks left it is blurred by one box pass each way of Feather times
// the view's larger side, and the lower half of the softened edge is cut
// away while the upper half is stretched to the full range, so the soft edge
// lies inside the shape's unsoftened outline. With its default operation
// (moReplace) the shape's alpha becomes that softened copy.
#include "effects/mask.h"

namespace orlenza {

// Feather fractions from files and editors are kept within [0, kMaxFeather]:
// one box as wide as the shape already leaves little of it.
constexpr float kMaxFeather = 1.0f;

class TdtpFeatherMask : public TdtpMask {
public:
    TdtpFeatherMask();
    const char* ClassName() const override { return "TdtpFeatherMask"; }
    std::unique_ptr<TdtpMask> NewInstance() const override { return std::make_unique<TdtpFeatherMask>(); }

    // The softening radius as a fraction of the shape's larger side.
    float Feather() const { return FFeather; }
    void SetFeather(float v);

    void PaintMask(TByteMap& map, const TByteMap& alphaMap, const TRect& view) override;
    // max(DocWidth, DocHeight) * Feather * 1.5 on all four sides.
    void AdjustCurbs(float& left, float& top, float& right, float& bottom) const override;
    static const TMaskPropertyTable& Properties();
    const TMaskPropertyTable& PropertyTable() const override { return Properties(); }

private:
    float FFeather = 0.01f;
};

} // namespace orlenza
