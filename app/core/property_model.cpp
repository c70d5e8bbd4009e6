/*
 * Reads and writes the property frames' values over the document's selection. FrameTargets picks
 * the shapes, CommonValue and GeometryValue read one shared value rounded to display precision,
 * and ApplyGeometry and ApplyToEach write into every target inside one undo group and one update
 * guard. TSliderDrag writes a drag's intermediate values with undo disabled and records only the
 * step from the start value to the final one.
 */
#include "core/property_model.h"

#include "core/document.h"
#include "core/language.h"
#include "core/page.h"
#include "core/shape.h"
#include "shapes/freehand_shape.h"
#include "shapes/line_shape.h"
#include "shapes/polygon_shape.h"
#include "text/text_base_shape.h"

#include <cmath>

namespace orlenza {

void ApplyShapeDefaults(TdtpShape& shape, const TTextDefaults& text, const TPolygonDefaults& polygon) {
    // Text shapes are tested first and return, so they never get fill or outline. An empty default
    // font name keeps the shape's own font, but the height is always written. Lines and freehand
    // shapes are excluded by the extra casts below.
    if (auto* t = dynamic_cast<TdtpTextBaseShape*>(&shape)) {
        if (!text.FontName.empty()) t->SetFontName(text.FontName);
        t->SetFontHeightPts(text.FontHeightPts);
        return;
    }
    auto* p = dynamic_cast<TdtpPolygonShape*>(&shape);
    if (!p || dynamic_cast<TdtpLineShape*>(&shape) || dynamic_cast<TdtpFreehandShape*>(&shape)) return;
    p->SetFillAlpha(polygon.FillAlpha);
    p->SetUseFill(polygon.UseFill);
    p->SetUseOutline(polygon.UseOutline);
    p->SetFillColor(polygon.FillColor);
    p->SetOutlineColor(polygon.OutlineColor);
    p->SetOutlineWidth(polygon.OutlineWidth);
}

double DecimalRound(double value, int decimals) {
    if (!std::isfinite(value)) return value;
    const double scale = std::pow(10.0, decimals);
    const double x = value * scale;
    // Scaling can overflow a finite value; that value then comes back unrounded.
    if (!std::isfinite(x)) return value;
    const double lower = std::floor(x);
    const double diff = x - lower - 0.5;
    double r;
    // Halves go to the even integer. For example, 0.125 with 2 decimals scales to 12.5; its floor
    // 12 is even, giving 0.12. 0.375 scales to 37.5; its floor 37 is odd, giving 0.38.
    if (std::fabs(diff) <= std::fabs(x) * 2.676624113359375e-19)
        r = std::fmod(lower, 2.0) == 0 ? lower : lower + 1; // a half: to the even neighbour
    else
        r = diff < 0 ? lower : lower + 1;
    return r / scale;
}

double LengthToDisplay(const TDisplayUnits& units, double mm) {
    return DecimalRound(mm / units.Factor, units.Decimals);
}

double LengthFromDisplay(const TDisplayUnits& units, double value) {
    return DecimalRound(value * units.Factor, units.Decimals);
}

std::vector<TdtpShape*> FrameTargets(const TdtpDocument& doc) {
    std::vector<TdtpShape*> out;
    const int n = doc.SelectionCount();
    out.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        if (TdtpShape* s = doc.Selection(i)) out.push_back(s);
    TdtpShape* focused = doc.FocusedShape();
    // Starting at 1 leaves the order alone when the focused shape is already first or not
    // selected. Otherwise the focused shape trades places with the first shape.
    for (size_t i = 1; i < out.size(); ++i)
        if (out[i] == focused) {
            std::swap(out[0], out[i]);
            break;
        }
    return out;
}

std::optional<double> CommonValue(const std::vector<TdtpShape*>& targets,
                                  const std::function<double(const TdtpShape&)>& value) {
    if (targets.empty()) return std::nullopt;
    const double first = value(*targets[0]);
    for (size_t i = 1; i < targets.size(); ++i)
        if (value(*targets[i]) != first) return std::nullopt;
    return first;
}

std::optional<double> GeometryValue(const std::vector<TdtpShape*>& targets, TGeometryField field,
                                    const TDisplayUnits& units) {
    switch (field) {
    case gfLeft: return CommonValue(targets, [&](const TdtpShape& s) { return LengthToDisplay(units, s.DocLeft()); });
    case gfTop: return CommonValue(targets, [&](const TdtpShape& s) { return LengthToDisplay(units, s.DocTop()); });
    case gfWidth:
        return CommonValue(targets, [&](const TdtpShape& s) { return LengthToDisplay(units, s.DocWidth()); });
    case gfHeight:
        return CommonValue(targets, [&](const TdtpShape& s) { return LengthToDisplay(units, s.DocHeight()); });
    case gfAngle: return CommonValue(targets, [](const TdtpShape& s) { return DecimalRound(s.DocAngle(), 2); });
    case gfAlpha: return CommonValue(targets, [](const TdtpShape& s) { return double(s.MasterAlpha()); });
    }
    return std::nullopt;
}

int ApplyToEach(TdtpDocument* doc, const std::vector<TdtpShape*>& targets,
                const std::function<bool(TdtpShape&)>& fn) {
    if (!doc || targets.empty()) return 0;
    int n = 0;
    // Both guards open before any change, so the whole loop becomes one undo step and one document
    // update.
    TUndoGroup undo(*doc);
    TUpdateGuard update(*doc);
    for (TdtpShape* s : targets)
        if (s && fn(*s)) ++n;
    undo.End();
    update.End();
    return n;
}

bool ApplyGeometry(TdtpDocument& doc, const std::vector<TdtpShape*>& targets, TGeometryField field, double value,
                   const TDisplayUnits& units) {
    if (targets.empty() || !std::isfinite(value)) return false;
    if (field == gfAngle) {
        // 360 and -360 become 0 so they pass. Anything else outside (-360, 360) returns false and
        // nothing is written.
        if (value == 360 || value == -360) value = 0;
        if (!(value > -360 && value < 360)) return false;
        const float a = float(value);
        ApplyToEach(&doc, targets, [a](TdtpShape& s) {
            s.DocRotate(a);
            return true;
        });
        return true;
    }
    if (field == gfAlpha) {
        // The value is rounded half away from zero, then clamped: 12.5 gives 13 and 300 gives 255.
        const uint32_t a = uint32_t(std::clamp(std::lround(value), 0L, 255L));
        ApplyToEach(&doc, targets, [a](TdtpShape& s) {
            s.SetMasterAlpha(a);
            return true;
        });
        return true;
    }
    // The range is checked in the display unit, before conversion to millimetres.
    if (!(value > -1000 && value < 1000)) return false;
    const float mm = float(LengthFromDisplay(units, value));
    ApplyToEach(&doc, targets, [field, mm](TdtpShape& s) {
        switch (field) {
        case gfLeft: s.SetDocLeft(mm); break;
        case gfTop: s.SetDocTop(mm); break;
        case gfWidth:
        case gfHeight:
            // A star keeps its points regular: one size for both sides.
            if (dynamic_cast<TdtpStarShape*>(&s)) s.DocResize(mm, mm);
            else if (field == gfWidth) s.SetDocWidth(mm);
            else s.SetDocHeight(mm);
            break;
        default: break;
        }
        return true;
    });
    return true;
}

double GeometryStep(const TdtpDocument& doc, TGeometryField field, const TDisplayUnits& units) {
    if (field == gfAlpha) return 1;
    double step = 1;
    // With snapping on, a grid size of 5 and a unit Factor of 10 give a length step of 0.5 and an
    // angle step of 5.
    if (doc.SnapToGrid())
        if (TdtpPage* p = doc.CurrentPage()) step = p->GridSize();
    if (field == gfAngle) return step;
    return step / units.Factor;
}

bool GeometryEditable(const TdtpShape& shape) { return shape.Kind() != skOldBackground; }

std::string AlphaLabel(const std::vector<TdtpShape*>& targets, const std::string& various) {
    std::optional<double> a = GeometryValue(targets, gfAlpha, TDisplayUnits());
    // No targets give an empty label, and differing alphas give the various text.
    if (!a) return targets.empty() ? std::string() : various;
    return std::to_string(int(*a));
}

std::string FrameTitle(const std::string& caption, const std::string& countPattern, int count) {
    if (count <= 1) return caption;
    return caption + " " + FormatLng(countPattern, {std::to_string(count)});
}

// ---------------------------------------------------------------- drags

namespace {

TdtpShape* ShapeByRef(TdtpDocument& doc, int ref) {
    // Ref 0 means none. Only the current page is searched, so a shape deleted since Begin is
    // skipped rather than reached through a stale pointer.
    if (ref == 0) return nullptr;
    TdtpPage* p = doc.CurrentPage();
    if (!p) return nullptr;
    for (auto& s : p->ShapeList())
        if (s->SessionRef() == ref) return s.get();
    return nullptr;
}

} // namespace

void TSliderDrag::Begin(TdtpDocument* doc, std::vector<TdtpShape*> previewShapes, std::function<double()> read,
                        std::function<void(double)> write, bool preview) {
    // A running drag is cancelled first, which restores its start value.
    if (FActive) Cancel();
    FDoc = doc;
    FRefs.clear();
    for (TdtpShape* s : previewShapes)
        if (s) FRefs.push_back(s->SessionRef());
    FWrite = std::move(write);
    FStart = read ? read() : 0;
    FActive = FDoc && FWrite;
    FPreview = preview;
    if (FActive && FPreview) SetPreview(true);
}

void TSliderDrag::SetPreview(bool on) {
    if (!FDoc) return;
    for (int ref : FRefs)
        if (TdtpShape* s = ShapeByRef(*FDoc, ref)) s->SetPreview(on);
}

void TSliderDrag::Unrecorded(double value) {
    // Undo is re-enabled even when the setter throws, and then the exception goes on.
    FDoc->DisableUndo();
    try {
        FWrite(value);
    } catch (...) {
        FDoc->EnableUndo();
        throw;
    }
    FDoc->EnableUndo();
}

void TSliderDrag::Move(double value) {
    if (!FActive) return;
    Unrecorded(value);
}

void TSliderDrag::End(double value) {
    if (!FActive) return;
    FActive = false;
    TdtpDocument& doc = *FDoc;
    TUndoGroup undo(doc);
    TUpdateGuard update(doc);
    if (FPreview) SetPreview(false);
    // Restoring the start unrecorded and then writing the final value recorded leaves one undo
    // step from start to end. Equal values record nothing.
    Unrecorded(FStart);
    if (value != FStart) FWrite(value);
    undo.End();
    update.End();
}

void TSliderDrag::Cancel() {
    if (!FActive) return;
    FActive = false;
    TUpdateGuard update(*FDoc);
    if (FPreview) SetPreview(false);
    Unrecorded(FStart);
}

} // namespace orlenza
