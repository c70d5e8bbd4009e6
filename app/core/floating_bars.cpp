/*
 * Holds the floating bars' behaviour without widgets. FloatingBarFor picks the bar from the
 * focused shape's class, FloatingBarPlace and FloatingBarAction position it and decide from the
 * pointer whether to show it, and TBarFade steps its opacity on each timer tick. The bar_commands
 * functions change the document's focused shape, each inside a TCommandBracket so that the change
 * is one undo step and one repaint.
 */
#include "core/floating_bars.h"

#include "core/document.h"
#include "core/page.h"
#include "core/place_items.h"
#include "effects/bitmap_mask.h"
#include "effects/effect_add.h"
#include "effects/frame_effect.h"
#include "effects/mask_effect.h"
#include "effects/shadow_effect.h"
#include "shapes/bitmap_shape.h"
#include "text/polygon_text.h"

#include <filesystem>
#include <optional>

namespace orlenza {

// The text check comes first, and the image bar is withheld while the image browser is shown.
TFloatingBarKind FloatingBarFor(const TdtpShape* shape, bool imageBrowserShown) {
    if (dynamic_cast<const TdtpPolygonText*>(shape)) return fbText;
    if (!imageBrowserShown && dynamic_cast<const TdtpBitmapShape*>(shape)) return fbImage;
    return fbNone;
}

// For example, origin (100, 200) with a bar 30 pixels high gives (100, 165).
TPoint FloatingBarPlace(TPoint shapeOrigin, int barHeight) { return {shapeOrigin.X, shapeOrigin.Y - barHeight - 5}; }

TFloatingBarAction FloatingBarAction(int pointerY, int barTop, bool shown) {
    // The difference is taken in 64 bits so that extreme ints cannot overflow. For example, barTop
    // 100 and pointer 95 give d = -5, which shows a hidden bar.
    const int64_t d = int64_t(pointerY) - barTop;
    if (!shown && d > -10 && d < 90) return fbaShow;
    if (shown && (d < -10 || d > 90)) return fbaHide;
    return fbaNone;
}

// A second call during a fade-out does not restart it from 255.
void TBarFade::StartOut() {
    if (Running && Type == ftOut) return;
    Alpha = 255;
    Type = ftOut;
    Running = true;
}

// Fading in goes 55, 65, ... 245 and then jumps to 255 because 245 > 244. Fading out goes from 255
// down in 20 steps to exactly 55.
bool TBarFade::Tick() {
    if (!Running) return false;
    if (Type == ftIn) {
        if (Alpha > 244) {
            Alpha = 255;
            Running = false;
        } else {
            Alpha += 10;
        }
    } else {
        Alpha -= 10;
        if (Alpha <= kBarFaintAlpha) {
            Alpha = kBarFaintAlpha;
            Running = false;
        }
    }
    return Running;
}

namespace bar_commands {
namespace {

// One command, one undo step, and one repaint at its end.
class TCommandBracket {
public:
    // Members are built in declaration order and destroyed in reverse, so the update guard closes
    // inside the undo group.
    explicit TCommandBracket(TdtpDocument& doc) : FUndo(doc), FUpdate(doc) {}

private:
    TUndoGroup FUndo;
    TUpdateGuard FUpdate;
};

// Returns null when nothing is focused or the focused shape is of another class.
template <class T>
T* Focused(TdtpDocument& doc) {
    return dynamic_cast<T*>(doc.FocusedShape());
}

} // namespace

bool Rotate(TdtpDocument& doc) {
    auto* s = Focused<TdtpCropBitmap>(doc);
    if (!s) return false;
    TCommandBracket bracket(doc);
    s->QuarterTurn();
    return true;
}

bool AddShadow(TdtpDocument& doc) {
    // Tries a photo shape first, then a text shape. Only an effect that was actually added reports
    // true.
    TdtpEffectShape* s = Focused<TdtpBitmapShape>(doc);
    if (!s) s = Focused<TdtpTextBaseShape>(doc);
    if (!s) return false;
    TCommandBracket bracket(doc);
    bool added = false;
    AddEffectOnce(*s, std::make_unique<TdtpShadowEffect>(), &added);
    return added;
}

bool SetMirrored(TdtpDocument& doc, bool on) {
    auto* s = Focused<TdtpCropBitmap>(doc);
    if (!s) return false;
    TCommandBracket bracket(doc);
    s->SetMirrored(on);
    return true;
}

bool SetFlipped(TdtpDocument& doc, bool on) {
    auto* s = Focused<TdtpCropBitmap>(doc);
    if (!s) return false;
    TCommandBracket bracket(doc);
    s->SetFlipped(on);
    return true;
}

bool AddFrame(TdtpDocument& doc, const std::string& pictureFile) {
    auto* s = Focused<TdtpBitmapShape>(doc);
    if (!s) return false;
    TCommandBracket bracket(doc);
    auto frame = std::make_unique<TdtpFrameEffect>();
    frame->SetFillMethod(1);
    AddEffectOnce(*s, std::move(frame));
    // The frame is added, or kept, before its picture loads, so a read error leaves the frame in
    // place.
    if (!pictureFile.empty()) ApplyFrameEffect(*s, pictureFile);
    return true;
}

bool AddMask(TdtpDocument& doc, const std::string& pictureFile, const TPlaceOptions& options) {
    auto* s = Focused<TdtpBitmapShape>(doc);
    if (!s) return false;
    std::error_code ec;
    // The file is checked before the bracket opens, so a missing picture adds no undo step.
    if (pictureFile.empty() || !std::filesystem::is_regular_file(pictureFile, ec)) return false;
    TCommandBracket bracket(doc);
    if (!s->EffectByClass<TdtpMaskEffect>()) {
        // The mask goes where a command adds effects (before a CMYK proof);
        // ApplyMask then loads its picture into this bitmap mask.
        auto mask = std::make_unique<TdtpMaskEffect>();
        mask->MaskAdd<TdtpBitmapMask>()->Image().SetStorage(options.ExternalStorage ? rsExternal : rsEmbedded);
        AddEffectOnce(*s, std::move(mask));
    }
    ApplyMask(*s, pictureFile, options);
    return true;
}

bool RemoveAllEffects(TdtpDocument& doc) {
    auto* s = Focused<TdtpEffectShape>(doc);
    if (!s) return false;
    TCommandBracket bracket(doc);
    while (s->EffectCount() > 0) s->EffectDelete(0);
    return true;
}

bool FitToPage(TdtpDocument& doc) {
    auto* s = Focused<TdtpCropBitmap>(doc);
    TdtpPage* page = doc.CurrentPage();
    if (!s || !page) return false;
    TCommandBracket bracket(doc);
    doc.ClearSelection();
    doc.AddToSelection(s);
    doc.SetFocusedShape(s);
    // Takes the page's rectangle, then moves the shape's top-left corner to (0, 0).
    s->SetDocRect(page->DocRect());
    s->SetTop(0);
    s->SetLeft(0);
    return true;
}

} // namespace bar_commands
} // namespace orlenza
