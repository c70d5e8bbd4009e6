#pragma once
// Placing library items on a page: the rules that decide what a photo, a
// frame, a background, a clipart, a mask, an effect style, a text effect or
// an objects file becomes when the user brings it onto the page (a drop
// from the library or the desktop, a double-click, the add commands, the
// command line), and the replace and swap operations on placed photos.
//
// Every placed picture is a cropping photo shape whose name records its
// role (TShapeKind): "BackGr" covers the page at index 0, "Frame" covers it
// on top, "Photo" goes directly below the frame, "Clipart" on top (above the
// frame). A frame dropped onto a selected photo or clipart becomes that
// shape's frame effect, a mask a mask effect; styles and text effects are
// XML companions applied to a target shape.
//
// Each operation is one undo step, and reads and checks every outside file
// before it touches the page: a missing, unreadable or hostile file raises
// EdtpError with a message naming it and leaves the page as it was.
//
// Headless (no Qt): the window, the command line and the fuzzers share it.
#include "base/types.h"
#include "base/xmlcodec.h"
#include "core/shape.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace orlenza {

class TdtpDocument;
class TdtpPage;
class TdtpCropBitmap;
class TdtpBitmapShape;
class TdtpEffectShape;

// What the user brings onto the page: the library tab (or effects view
// kind) it comes from.
enum TPlaceKind : uint8_t { pkPhoto, pkFrame, pkBackground, pkMask, pkClipart, pkStyle, pkTextEffect, pkObject };
// "photo", "frame", "background", "mask", "clipart", "style", "textfx", "object".
const char* PlaceKindName(TPlaceKind kind);
std::optional<TPlaceKind> PlaceKindOfName(std::string_view name);

struct TPlaceOptions {
    // The resample quality (4 - the settings' resample method): images are
    // loaded at the render resolution divided by it.
    int Quality = 1;
    // "Storage External": photos and mask pictures keep a reference to
    // their file instead of their bytes.
    bool ExternalStorage = false;
};

// The tag a newly placed shape carries until the caller has selected it.
constexpr int kPlacedShapeTag = 1450;
// A point that is not given (a drop without a position): placed shapes go
// to one eighth of the page.
constexpr float kNoPoint = std::numeric_limits<float>::quiet_NaN();

// (0, 0) to (page width + 0.1, page height + 0.1): a covering shape leaves
// no hairline at the page's edges.
TFloatRect PageCoverRect(const TdtpShape& page);

// The placed roles on a page: the index of the last frame and the last
// background ("BackGr", or "tlo" of older projects), -1 when none, and the
// number of "Photo" shapes.
struct TPageSurvey {
    int FrameIndex = -1;
    int BackgroundIndex = -1;
    int PhotoCount = 0;
};
TPageSurvey SurveyPage(const TdtpShape& page);

// True for the shapes that show a picture from a file (the photo shapes).
bool IsPhotoShape(const TdtpShape* shape);
// A file name that ends in ".emf" or ".wmf" (any case).
bool IsMetafileName(std::string_view name);

// --- pictures ---------------------------------------------------------------

struct TImportedFile;
// The picture of a placement on a page of that size, read, reduced through
// the import reduction and checked to be a picture, without touching any
// document: it may run on any thread, so the window reads a large photo
// beside its interface. Raises EdtpError naming the file.
TImportedFile ImportPlacedPicture(const std::string& fileName, float pageWidth, float pageHeight, float renderDpi,
                                  const TPlaceOptions& options);

// Places one picture file on page as a photo shape named after kind (skPhoto,
// skFrame, skBackground or skClipart), at point (page millimetres, kNoPoint
// for none). With replaceImage and a photo shape hit under the point, the
// hit shape's picture (or the page's frame or background, for those kinds)
// is reloaded instead (see the .cpp for the sizing rules). Returns the new
// or reloaded shape; a new one carries kPlacedShapeTag. One undo step.
// imported: the picture ImportPlacedPicture made of fileName for this page
// (taken over), or null to read it here.
TdtpCropBitmap* AcceptFileDropPF(TdtpPage& page, const std::string& fileName, TFloatPoint point, TdtpShape* hit,
                                 TShapeKind kind, bool replaceImage, const TPlaceOptions& options,
                                 TImportedFile* imported = nullptr);

// The shape a metafile clipart becomes (its bytes embedded as they are,
// sized by the picture), named "Clipart", at point (negative coordinates
// raised to 0), not yet on a page. Raises EdtpError naming the file for one
// that is missing or no metafile.
std::unique_ptr<TdtpShape> MakeMetafileShape(const std::string& fileName, TFloatPoint point);

// A frame picture on a photo or clipart: the shape's frame effect takes the
// picture (a new frame effect, picture frame on the chain's layer, when it
// has none). One undo step.
void ApplyFrameEffect(TdtpEffectShape& shape, const std::string& fileName);

// A mask picture on target: fileName's ".msk" companion when there is one,
// else fileName itself. The first bitmap mask of the shape's mask effect
// takes it, or a new mask effect with one bitmap mask is added; a frame
// effect always runs after the mask. One undo step.
void ApplyMask(TdtpShape& target, const std::string& fileName, const TPlaceOptions& options);

// An effect style (root "Stylik"): the target keeps its image-library and
// transparency effects and gets the style's "Effect" elements in order
// instead of the others. Unknown effect classes are kept as their XML.
void ApplyEffectStyle(TdtpShape& target, TXmlNode style);
// A text effect (root "TekstEfekt"): every effect of target is replaced by
// the file's; a text shape also takes its outline and font colour.
void ApplyTextEffect(TdtpShape& target, TXmlNode textEffect);
// An objects file's shape (root "NowyShape"; an unknown class falls back to
// the nearest registered base) added on top of page, its left and top at
// point when one is given. Returns it.
TdtpShape* InsertObjectsShape(TdtpPage& page, TXmlNode objects, TFloatPoint point);

// The companion a library item's kind reads (".qvs", ".tfx", ".ols" for
// styles, text effects and objects; "" for the picture kinds): the file
// itself when it has that suffix, else its companion.
std::string CompanionForKind(TPlaceKind kind, const std::string& fileName);

// --- drops ------------------------------------------------------------------

struct TLibraryDrop {
    TPlaceKind Kind = pkPhoto;
    std::string FileName;
    // Page millimetres; kNoPoint when the drop has no position.
    TFloatPoint Point{kNoPoint, kNoPoint};
    // The shape the drop aims at: the shape under the point or, for a
    // double-click, the focused one. Masks, styles and text effects need one.
    TdtpShape* Target = nullptr;
    // The only selected shape, when exactly one is: a frame dropped while a
    // "Photo" or "Clipart" is selected frames that shape instead of the page.
    TdtpShape* Selected = nullptr;
    // Replace the target's picture instead of adding a new shape (a photo
    // over a "Photo", a clipart over a "Clipart": the answer to the replace
    // question, or asking switched off).
    bool Replace = false;
    // The picture already imported (ImportPlacedPicture for this page), taken
    // over by a placement that makes or reloads a photo shape; null: read here.
    TImportedFile* Imported = nullptr;
};

// True when a drop of kind onto target raises the replace question: a photo
// over a "Photo", a clipart over a "Clipart", the target holding a picture.
bool OffersReplace(TPlaceKind kind, const TdtpShape* target);

// Carries out a drop on page (the document's current page); the placed or
// changed shape is selected and focused and returned. One undo step (two
// for a frame with a ".msk" companion on a selected photo: the mask, then
// the frame).
TdtpShape* DropLibraryItem(TdtpDocument& doc, TdtpPage& page, const TLibraryDrop& drop, const TPlaceOptions& options);

// --- commands on placed photos ----------------------------------------------

// "Replace Image": the shape shows fileName instead. Its place stays; a shape
// that preserved its aspect takes the new picture's (same area), otherwise
// it keeps its size; a "tlo" background takes the page's size. Un-mirrored,
// un-flipped. One undo step.
void ReplaceImage(TdtpCropBitmap& shape, const std::string& fileName, const TPlaceOptions& options);

// Two photo shapes of the same role (name) with pictures can swap them.
bool CanSwapImages(const TdtpShape* a, const TdtpShape* b);
// Each keeps its rectangle and shows the other's picture (with its file
// name), at the default crop, aspect fixed. One undo step.
void SwapImages(TdtpCropBitmap& a, TdtpCropBitmap& b);

// Every plain photo shape (TdtpBitmapShape itself) of every loaded page
// becomes a cropping photo shape at the same index showing its whole
// picture. Returns how many were converted.
int ConvertPlainPhotoShapes(TdtpDocument& doc);

// "Back ground" with a colour: a rectangle "BackGr" covering the page,
// filled with color, no outline, locked, at index 0 instead of the old one.
TdtpShape* PlaceColorBackground(TdtpPage& page, TColor color);

// --- locks and keys ---------------------------------------------------------

// A page frame or background: selectable, but not resizable, movable or
// rotatable.
void LockAsPageCover(TdtpShape& shape);
// "Lock": select, resize, move, rotate and delete forbidden.
void LockShape(TdtpShape& shape);
// "Unlock": select, resize, move, rotate, delete and edit allowed.
void UnlockShape(TdtpShape& shape);
// The layers panel's locked mark: set forbids delete, edit and select;
// cleared allows select and delete, and edit except for a "tlo" background.
void SetLayerLocked(TdtpShape& shape, bool locked);
// The layers panel's outlined mark: set forbids resize, move and rotate;
// cleared allows them, except that a "tlo" background only becomes
// selectable.
void SetLayerOutlined(TdtpShape& shape, bool outlined);

enum TArrowKey : uint8_t { akLeft, akRight, akUp, akDown };
// What an arrow key does to the selection: a move by the grid size when
// snapping is on, else 1 mm (5 mm with Shift); with Ctrl, Left and Right
// turn by +1 and -1 degree, Up mirrors and Down flips.
struct TArrowAction {
    float Dx = 0, Dy = 0, Rotate = 0;
    bool ToggleMirror = false, ToggleFlip = false;
};
TArrowAction ArrowKeyAction(TArrowKey key, bool shift, bool ctrl, bool snap, float gridSize);
// Applies the action to every selected shape that allows it; nothing while
// the focused shape is a "BackGr". Returns whether anything changed. The
// caller brackets a held key in one undo step.
bool ApplyArrowKey(TdtpDocument& doc, TArrowKey key, bool shift, bool ctrl, bool snap, float gridSize);

// --- photo gestures with the right button -------------------------------------

// Pan: the crop rectangle at the press moved by 3 picture pixels per screen
// pixel against the mouse.
TRect PanCropRect(const TRect& start, int dxScreen, int dyScreen);
// Zoom (Shift): d = round((startY - y) * 3 / 2) picture pixels off each
// side, the vertical amount scaled by the shape's aspect. The result is
// never inverted or empty (at least 1 x 1) and a zero shape size divides
// nothing: the crop's own proportions stand in.
TRect ZoomCropRect(const TRect& start, int startY, int y, float shapeWidth, float shapeHeight);

} // namespace orlenza
