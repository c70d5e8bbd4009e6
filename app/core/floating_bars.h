#pragma once
// The floating image bar and text bar without their widgets: which bar a
// shape gets, where the bar goes, when the pointer shows or fades it, its
// fade steps, and the commands of its buttons on the document.
//
// A bar floats just above the single selected photo or text: its left edge
// at the screen X of the shape's own (0, 0) point, its bottom 5 pixels
// above that point. Moving the pointer within a band around the bar shows
// it (and brings it up to full opacity); leaving the band fades it to a
// faint alpha 55 (never hidden: only its "Close" button closes it).
#include "base/types.h"

#include <memory>
#include <string>

namespace orlenza {

class TdtpDocument;
class TdtpShape;
class TdtpEffect;
struct TPlaceOptions;

enum TFloatingBarKind { fbNone, fbImage, fbText };

// The bar a focused shape gets: the text bar for a polygon text or polygon
// memo (the editable texts), the image bar for a photo shape (plain, snap or
// cropping) while the image browser is hidden; else none.
TFloatingBarKind FloatingBarFor(const TdtpShape* shape, bool imageBrowserShown);

// The bar's top-left corner (screen pixels) for the screen position of the
// shape's own (0, 0) point.
TPoint FloatingBarPlace(TPoint shapeOrigin, int barHeight);

enum TFloatingBarAction { fbaNone, fbaShow, fbaHide };
// d = pointerY - barTop: -10 < d < 90 shows a bar that is not shown; d < -10
// or d > 90 fades one that is; the edges themselves change nothing.
TFloatingBarAction FloatingBarAction(int pointerY, int barTop, bool shown);

// The bar's opacity: shown at 55 and fading in by 10 a tick up to 255
// (the last step from above 244); fading out from 255 by 10 a tick down to 55.
constexpr int kBarFaintAlpha = 55;
enum TFadeType { ftIn, ftOut };
struct TBarFade {
    int Alpha = kBarFaintAlpha;
    TFadeType Type = ftIn;
    bool Running = false;
    void StartIn() { Alpha = kBarFaintAlpha, Type = ftIn, Running = true; }
    // Unless already fading out: from full opacity down.
    void StartOut();
    // One tick of the fade timer; false when the fade has ended.
    bool Tick();
};

// The bars' commands on the document's focused shape. Each does nothing
// (and returns false) when that shape is not of the class it acts on, and is
// one undo step.
namespace bar_commands {
// Cropping photo: a quarter turn clockwise (TdtpCropBitmap::QuarterTurn).
bool Rotate(TdtpDocument& doc);
// Photo or text shape: a shadow effect, unless the shape has one (placed
// before a CMYK proof that ends the chain). True when one was added.
bool AddShadow(TdtpDocument& doc);
// Cropping photo: Mirrored / Flipped := on.
bool SetMirrored(TdtpDocument& doc, bool on);
bool SetFlipped(TdtpDocument& doc, bool on);
// Photo shape: a picture frame effect (fill method 1) unless the shape has a
// frame; then, when pictureFile is not empty, the frame takes that picture.
// A picture that cannot be read raises EdtpError after the frame was added.
bool AddFrame(TdtpDocument& doc, const std::string& pictureFile);
// Photo shape: when pictureFile exists, a mask effect holding a bitmap mask
// (added when missing) takes the picture (or its ".msk" companion).
bool AddMask(TdtpDocument& doc, const std::string& pictureFile, const TPlaceOptions& options);
// Effect shape: every effect removed, first to last.
bool RemoveAllEffects(TdtpDocument& doc);
// Cropping photo: selected alone, covering the current page from (0, 0).
bool FitToPage(TdtpDocument& doc);
} // namespace bar_commands

} // namespace orlenza
