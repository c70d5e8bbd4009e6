#pragma once
// The retouch workshop's working state, apart from its window: a copy of a
// photo's picture being edited, the picture as it was when the workshop
// opened (what "restore" brings back), brush strokes, the region and
// selection tools, the colour tools' previews, and their undo and redo.
//
// Undo keeps only what a step changed: the picture is cut into 64 x 64 tiles
// and a step saves the tiles it touches before touching them, so a brush
// stroke on a 24-megapixel photo saves a few tiles, not the photo. At most
// kUndoLimit steps are kept, and the oldest go first when the saved tiles
// pass kUndoBudget bytes (the latest step is always kept).
//
// Taking the result back into a photo (ApplyRetouch) is one undo step of the
// document. A photo kept in an outside file then holds its own edited
// pixels, which a save embeds in the project: the user's file is never
// written to.
#include "raster/retouch.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace orlenza {

class TdtpCropBitmap;

class TRetouchSession {
public:
    static constexpr int kTile = 64;
    static constexpr int kUndoLimit = 50;
    static constexpr int64_t kUndoBudget = int64_t(768) << 20;

    explicit TRetouchSession(const TBitmap32& picture);
    ~TRetouchSession();
    TRetouchSession(const TRetouchSession&) = delete;
    TRetouchSession& operator=(const TRetouchSession&) = delete;

    const TBitmap32& Image() const { return FImage; }
    const TBitmap32& Original() const { return FOriginal; }
    // True once any step changed the picture (and not all were undone).
    bool Modified() const;

    // A brush stroke: the first dab at p, then dabs along the path. Each
    // returns the rectangle it changed. A clone stroke takes its source at
    // the clone point set before (SetCloneSource) and keeps the offset from
    // the stroke's first point for the whole stroke; without a clone point
    // it does nothing.
    TRect BeginStroke(const TDab& dab, TFloatPoint p);
    TRect StrokeTo(TFloatPoint p);
    void EndStroke();
    bool InStroke() const { return FStroke != nullptr; }
    void SetCloneSource(TPoint p) {
        FCloneSource = p;
        FHasCloneSource = true;
    }
    bool HasCloneSource() const { return FHasCloneSource; }

    // One step each.
    TRect RedEye(const TRect& r, int tolerance = 30);
    TRect Erase(const TSelection& s);

    // The colour tools preview on the picture: each call undoes the previous
    // preview and applies the new values; CommitPreview makes it a step
    // (nothing when the values change nothing), CancelPreview takes it back.
    void PreviewHsl(int hue, int saturation, int lightness, bool colorize);
    void PreviewContrast(int contrast, int brightness);
    void CommitPreview();
    void CancelPreview();
    bool InPreview() const { return FPreview != nullptr; }

    bool CanUndo() const { return !FUndo.empty(); }
    bool CanRedo() const { return !FRedo.empty(); }
    int UndoCount() const { return int(FUndo.size()); }
    // Both return the rectangle they changed.
    TRect Undo();
    TRect Redo();
    int64_t UndoBytes() const;

private:
    struct TStep;
    void SaveTiles(TStep& step, const TRect& r);
    TRect Swap(TStep& step);
    void Push(std::unique_ptr<TStep> step);
    void RestorePreviewBase();

    TBitmap32 FImage, FOriginal;
    int FTilesX = 0, FTilesY = 0;
    std::vector<std::unique_ptr<TStep>> FUndo, FRedo;
    std::unique_ptr<TStep> FStroke, FPreview;
    TDab FDab;
    TFloatPoint FLast;
    double FCarry = 0;
    TPoint FCloneSource{0, 0};
    bool FHasCloneSource = false;
    int FChanges = 0; // steps done less steps undone, counting dropped ones
    int FBaseline = 0;
};

// Takes the workshop's picture back into the photo in one undo step of its
// document: the resource holds the new pixels, the crop stays when the
// picture keeps its size (else the default crop). The photo is marked
// modified; an external photo is embedded on the next save.
void ApplyRetouch(TdtpCropBitmap& photo, const TBitmap32& picture);

} // namespace orlenza
