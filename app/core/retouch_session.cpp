/*
 * Edits the picture in place while keeping tile-based undo. Every stroke, region tool, undo and
 * redo first closes any open stroke and commits any colour preview, so steps never mix. Each step
 * makes a TStep, and SaveTiles copies every tile the area touches before the pixels change. Push
 * then moves the step onto FUndo, which clears FRedo and trims the oldest steps. Undo and Redo
 * swap a step's tiles with the picture and move it between FUndo and FRedo. ApplyRetouch is
 * separate and writes a finished picture into a photo's resource.
 */
#include "core/retouch_session.h"

#include "core/document.h"
#include "shapes/bitmap_shape.h"

#include <algorithm>
#include <optional>
#include <cstring>

namespace orlenza {

// The tiles a step saved before changing them. Undo and redo swap them with
// the picture, so the same record serves both ways.
struct TRetouchSession::TStep {
    // Pixels holds the tile's rows packed at the tile's own width, which is less than kTile along
    // the right and bottom edges.
    struct TTile {
        int Index = 0;
        std::vector<TColor32> Pixels;
    };
    std::vector<TTile> Tiles;
    // One byte per tile, allocated on the first SaveTiles. It lets a tile be copied only once, and
    // Push frees it.
    std::vector<uint8_t> Saved; // while the step grows: which tiles it holds
    // Counts only the saved pixel data; the undo trimming in Push relies on it.
    int64_t Bytes() const {
        int64_t n = 0;
        for (const TTile& t : Tiles) n += int64_t(t.Pixels.size() * sizeof(TColor32));
        return n;
    }
};

namespace {

// Tiles are numbered row by row. For a 150 x 100 picture, tilesX = 3 and index 5 gives tx = 2, ty
// = 1, so the rectangle is (128, 64, 150, 100), clipped to the picture.
TRect TileRect(int index, int tilesX, int w, int h) {
    const int tx = index % tilesX, ty = index / tilesX;
    const int x = tx * TRetouchSession::kTile, y = ty * TRetouchSession::kTile;
    return TRect(x, y, std::min(w, x + TRetouchSession::kTile), std::min(h, y + TRetouchSession::kTile));
}

} // namespace

// FOriginal is the source of the restore tool. Ceiling division makes partial tiles count: a width
// of 150 gives (150 + 63) / 64 = 3 columns.
TRetouchSession::TRetouchSession(const TBitmap32& picture) : FImage(picture), FOriginal(picture) {
    FTilesX = (FImage.Width() + kTile - 1) / kTile;
    FTilesY = (FImage.Height() + kTile - 1) / kTile;
}

TRetouchSession::~TRetouchSession() = default;

// An open stroke or preview counts as a change even before Push makes it a step.
bool TRetouchSession::Modified() const { return FChanges != FBaseline || FStroke || FPreview; }

// Right and Bottom are exclusive, hence the - 1. An area from x = 60 to 70 covers columns 0 and 1,
// and one ending exactly at 64 covers only column 0.
void TRetouchSession::SaveTiles(TStep& step, const TRect& area) {
    const TRect r = IntersectRect(area, FImage.BoundsRect());
    if (r.IsEmpty()) return;
    if (step.Saved.empty()) step.Saved.assign(size_t(FTilesX) * size_t(FTilesY), 0);
    for (int ty = r.Top / kTile; ty <= (r.Bottom - 1) / kTile; ++ty)
        for (int tx = r.Left / kTile; tx <= (r.Right - 1) / kTile; ++tx) {
            const int index = ty * FTilesX + tx;
            // Keeps the pixels from before the step's first change; a later dab over the same tile
            // must not overwrite them.
            if (step.Saved[size_t(index)]) continue;
            step.Saved[size_t(index)] = 1;
            const TRect t = TileRect(index, FTilesX, FImage.Width(), FImage.Height());
            TStep::TTile tile;
            tile.Index = index;
            tile.Pixels.resize(size_t(t.Width()) * size_t(t.Height()));
            for (int y = t.Top; y < t.Bottom; ++y)
                std::copy_n(FImage.PixelPtr(t.Left, y), t.Width(), tile.Pixels.data() + size_t(y - t.Top) * t.Width());
            step.Tiles.push_back(std::move(tile));
        }
}

// Swapping rather than copying leaves the tile holding the pixels it replaced, so the step can be
// swapped back by redo or undo. Returns the union of the tiles' rectangles.
TRect TRetouchSession::Swap(TStep& step) {
    TRect changed;
    for (TStep::TTile& tile : step.Tiles) {
        const TRect t = TileRect(tile.Index, FTilesX, FImage.Width(), FImage.Height());
        for (int y = t.Top; y < t.Bottom; ++y)
            std::swap_ranges(FImage.PixelPtr(t.Left, y), FImage.PixelPtr(t.Left, y) + t.Width(),
                             tile.Pixels.data() + size_t(y - t.Top) * t.Width());
        changed = UnionRect(changed, t);
    }
    return changed;
}

// An empty step is dropped before FRedo is cleared, so a stroke or tool that touched nothing
// leaves redo intact. Dropping the oldest steps does not lower FChanges, so Modified still sees
// their changes.
void TRetouchSession::Push(std::unique_ptr<TStep> step) {
    step->Saved.clear();
    step->Saved.shrink_to_fit();
    if (step->Tiles.empty()) return;
    FRedo.clear();
    FUndo.push_back(std::move(step));
    ++FChanges;
    // The oldest steps go when there are too many or they hold too much.
    int64_t bytes = UndoBytes();
    while (FUndo.size() > 1 && (int(FUndo.size()) > kUndoLimit || bytes > kUndoBudget)) {
        bytes -= FUndo.front()->Bytes();
        FUndo.erase(FUndo.begin());
    }
}

// Includes FRedo; right after Push that list is already empty.
int64_t TRetouchSession::UndoBytes() const {
    int64_t n = 0;
    for (const auto& s : FUndo) n += s->Bytes();
    for (const auto& s : FRedo) n += s->Bytes();
    return n;
}

// ---------------------------------------------------------------- strokes

TRect TRetouchSession::BeginStroke(const TDab& dab, TFloatPoint p) {
    // Closing the previous stroke and any preview first keeps each stroke its own step.
    EndStroke();
    CommitPreview();
    // No stroke starts, so the following StrokeTo calls also do nothing.
    if (dab.Tool == rtClone && !FHasCloneSource) return TRect();
    FStroke = std::make_unique<TStep>();
    FDab = dab;
    FDab.Source = dab.Tool == rtRestore ? &FOriginal : nullptr;
    if (dab.Tool == rtClone)
        FDab.CloneOffset = TPoint(FCloneSource.X - RoundInt(p.X), FCloneSource.Y - RoundInt(p.Y));
    FLast = p;
    // FCarry is handed to StrokePoints on each StrokeTo and starts from zero for every stroke.
    FCarry = 0;
    const TRect r = DabRect(FDab.Brush, p.X, p.Y, FImage.Width(), FImage.Height());
    // The tiles under the first dab are saved before ApplyDab changes them.
    SaveTiles(*FStroke, r);
    return ApplyDab(FImage, FDab, p.X, p.Y);
}

TRect TRetouchSession::StrokeTo(TFloatPoint p) {
    if (!FStroke) return TRect();
    TRect changed;
    // The tiles under each dab are saved before that dab is drawn, so the step holds the pixels
    // from before the stroke.
    for (const TFloatPoint& q : StrokePoints(FLast, p, FDab.Brush, FCarry)) {
        SaveTiles(*FStroke, DabRect(FDab.Brush, q.X, q.Y, FImage.Width(), FImage.Height()));
        changed = UnionRect(changed, ApplyDab(FImage, FDab, q.X, q.Y));
    }
    // The next segment starts where this one ended.
    FLast = p;
    return changed;
}

// A stroke becomes an undo step only here, or when another operation closes it.
void TRetouchSession::EndStroke() {
    if (!FStroke) return;
    Push(std::move(FStroke));
    FStroke.reset();
}

// ---------------------------------------------------------------- regions

TRect TRetouchSession::RedEye(const TRect& r, int tolerance) {
    EndStroke();
    CommitPreview();
    auto step = std::make_unique<TStep>();
    // The whole rectangle is saved up front, because which pixels RemoveRedEye touches is known
    // only afterwards.
    SaveTiles(*step, r);
    const TRect changed = RemoveRedEye(FImage, r, tolerance);
    // With nothing changed, the step is discarded without Push, so the redo list stays.
    if (changed.IsEmpty()) return TRect();
    Push(std::move(step));
    return changed;
}

TRect TRetouchSession::Erase(const TSelection& s) {
    EndStroke();
    CommitPreview();
    // A selection of another size than the picture, or an empty one, does nothing and makes no
    // step.
    if (s.Width != FImage.Width() || s.Height != FImage.Height() || s.Empty()) return TRect();
    auto step = std::make_unique<TStep>();
    SaveTiles(*step, s.Bounds);
    const TRect changed = EraseSelection(FImage, s);
    Push(std::move(step));
    return changed;
}

// ---------------------------------------------------------------- previews

void TRetouchSession::RestorePreviewBase() {
    // Copies rather than swaps, so the saved base survives for the next preview values.
    for (const TStep::TTile& tile : FPreview->Tiles) {
        const TRect t = TileRect(tile.Index, FTilesX, FImage.Width(), FImage.Height());
        for (int y = t.Top; y < t.Bottom; ++y)
            std::copy_n(tile.Pixels.data() + size_t(y - t.Top) * t.Width(), t.Width(), FImage.PixelPtr(t.Left, y));
    }
}

// The first call saves every tile of the picture. Later calls restore that base first, so values
// never stack: hue 10 and then hue 20 gives hue 20 applied once.
void TRetouchSession::PreviewHsl(int hue, int saturation, int lightness, bool colorize) {
    EndStroke();
    if (FPreview) {
        RestorePreviewBase();
    } else {
        FPreview = std::make_unique<TStep>();
        SaveTiles(*FPreview, FImage.BoundsRect());
    }
    if (colorize) Colorize(FImage, hue, saturation, lightness);
    else HueSaturationLightness(FImage, hue, saturation, lightness);
}

void TRetouchSession::PreviewContrast(int contrast, int brightness) {
    EndStroke();
    if (FPreview) {
        RestorePreviewBase();
    } else {
        FPreview = std::make_unique<TStep>();
        SaveTiles(*FPreview, FImage.BoundsRect());
    }
    ContrastBrightness(FImage, contrast, brightness);
}

// Only tiles whose pixels differ from the saved base are kept. If none differ, Push drops the
// empty step and redo is kept.
void TRetouchSession::CommitPreview() {
    if (!FPreview) return;
    std::unique_ptr<TStep> step = std::move(FPreview);
    // Tiles the values left as they were need no saving.
    std::vector<TStep::TTile> kept;
    for (TStep::TTile& tile : step->Tiles) {
        const TRect t = TileRect(tile.Index, FTilesX, FImage.Width(), FImage.Height());
        bool same = true;
        for (int y = t.Top; y < t.Bottom && same; ++y)
            same = std::memcmp(FImage.PixelPtr(t.Left, y), tile.Pixels.data() + size_t(y - t.Top) * t.Width(),
                               size_t(t.Width()) * sizeof(TColor32)) == 0;
        if (!same) kept.push_back(std::move(tile));
    }
    step->Tiles = std::move(kept);
    Push(std::move(step));
}

// Puts the saved base back; no step is made.
void TRetouchSession::CancelPreview() {
    if (!FPreview) return;
    RestorePreviewBase();
    FPreview.reset();
}

// ---------------------------------------------------------------- undo

TRect TRetouchSession::Undo() {
    // An open stroke or preview becomes a step first, so undo takes back that latest work.
    EndStroke();
    CommitPreview();
    if (FUndo.empty()) return TRect();
    std::unique_ptr<TStep> step = std::move(FUndo.back());
    FUndo.pop_back();
    const TRect r = Swap(*step);
    FRedo.push_back(std::move(step));
    // Redo adds the step back to FChanges, so a full undo and redo round trip returns Modified to
    // where it was.
    --FChanges;
    return r;
}

TRect TRetouchSession::Redo() {
    EndStroke();
    CommitPreview();
    if (FRedo.empty()) return TRect();
    std::unique_ptr<TStep> step = std::move(FRedo.back());
    FRedo.pop_back();
    const TRect r = Swap(*step);
    FUndo.push_back(std::move(step));
    ++FChanges;
    return r;
}

// ---------------------------------------------------------------- back into the photo

void ApplyRetouch(TdtpCropBitmap& photo, const TBitmap32& picture) {
    // The group object lives until the function returns, holding the photo record below together
    // as one step of the document.
    TdtpDocument* doc = photo.Document();
    std::optional<TUndoGroup> undo;
    if (doc) undo.emplace(*doc);
    // The picture has no undo command of its own: the photo's whole present
    // form is recorded, so undo puts it back as it was (an outside file's
    // photo reads that file again).
    if (TdtpShape* parent = photo.Parent()) {
        const int index = parent->ShapeIndexOf(&photo);
        parent->UndoAddShape(cmdShapeInsert, &photo);
        parent->UndoAddInteger(cmdShapeDelete, "", index);
    }
    // Undo stays off while the resource, extension and crop change, so they are not recorded
    // separately. The catch turns it back on before rethrowing.
    if (doc) doc->DisableUndo();
    try {
        TdtpBitmapResource& image = photo.Image();
        TPoint before(0, 0);
        {
            TResourceAccess access(image);
            // The size before the new pixels arrive decides, further down, whether the crop
            // survives.
            before = image.ImageSize();
            // The edit lives in the project from now on: the user's file is
            // never written, and a later read of it must not bring the old
            // pixels back.
            if (image.Storage() == rsExternal) image.SetStorage(rsEmbedded);
            // Transparency the retouch made must survive the encoding: a
            // format without alpha gives way to PNG.
            bool translucent = false;
            // Stops at the first pixel whose alpha is not 255.
            for (int64_t i = 0; i < picture.PixelCount() && !translucent; ++i)
                translucent = AlphaComponent(picture.Bits()[i]) != 255;
            const std::string ext = image.Extension();
            // PNG and .hck are kept as they are; any other extension becomes PNG only when some
            // pixel is translucent.
            if (translucent && ext != ".png" && ext != ".hck") image.SetExtension(".png");
            image.SetBitmap(&picture);
        }
        // The old crop is kept only when the width and height are unchanged; otherwise the new
        // picture gets the default crop.
        if (before.X != picture.Width() || before.Y != picture.Height()) photo.SetCropRect(photo.GetDefaultCropRect());
        photo.Regenerate();
        photo.Changed();
    } catch (...) {
        if (doc) doc->EnableUndo();
        throw;
    }
    if (doc) doc->EnableUndo();
}

} // namespace orlenza
