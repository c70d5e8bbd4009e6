/*
 * Implements the photo commands: emptying the picture, saving it to a file, and the colour
 * adjustment stored as a filter script on the photo's first effect. Picture changes are wrapped in
 * TPictureChange, which records the photo for undo when it is built and keeps the document's undo
 * paused until it is destroyed. ColorAdjustScript and ParseColorAdjust convert between
 * TColorAdjust and the script text, and ColorAdjustOf finds or creates the effect that holds the
 * script.
 */
#include "core/photo_edit.h"

#include "base/error.h"
#include "base/numbers.h"
#include "core/document.h"
#include "effects/image_filter_effect.h"
#include "images/map_stream.h"
#include "images/raster_registry.h"
#include "project/file_beside.h"
#include "shapes/bitmap_shape.h"

#include <algorithm>
#include <cstdio>
#include <vector>
#include <optional>

namespace orlenza {

namespace {

// Pictures have no undo command of their own: the photo's whole present
// form is recorded, and the change itself is made with undo paused.
class TPictureChange {
public:
    // The group is emplaced before the parent records the photo and its index, and undo is
    // disabled only afterwards, so those records are kept while the change that follows is not. A
    // photo with no parent records nothing.
    explicit TPictureChange(TdtpShape& s) : FDoc(s.Document()) {
        if (FDoc) FGroup.emplace(*FDoc);
        if (TdtpShape* parent = s.Parent()) {
            const int index = parent->ShapeIndexOf(&s);
            parent->UndoAddShape(cmdShapeInsert, &s);
            parent->UndoAddInteger(cmdShapeDelete, "", index);
        }
        if (FDoc) FDoc->DisableUndo();
    }
    // Undo is re-enabled in the destructor body; FGroup, being a member, is destroyed only after
    // the body runs.
    ~TPictureChange() {
        if (FDoc) FDoc->EnableUndo();
    }
    TPictureChange(const TPictureChange&) = delete;
    TPictureChange& operator=(const TPictureChange&) = delete;

private:
    TdtpDocument* FDoc;
    std::optional<TUndoGroup> FGroup;
};

} // namespace

void ClearPhotoImage(TdtpBitmapShape& photo) {
    // With no picture, it returns before any TPictureChange is made, so no undo step is created.
    if (photo.Image().IsEmpty()) return;
    TPictureChange change(photo);
    photo.Image().Clear();
    // Only snap bitmaps have a placeholder to show again.
    if (auto* snap = dynamic_cast<TdtpSnapBitmap*>(&photo)) snap->SetPlaceholderVisible(true);
    photo.Regenerate();
    photo.Changed();
}

void SavePhotoImageAs(TdtpBitmapShape& photo, const std::string& fileName) {
    TResourceAccess access(photo.Image());
    TBitmap32* b = photo.Image().Bitmap();
    if (!b || b->Empty()) RaiseError("The photo has no picture to save");
    const TdtpRasterClass* cls = GetRasterClass(fileName);
    // The format is chosen from the file name's extension and must support saving to a stream.
    if (!cls || !HasOption(GetRasterOptions(cls), ofSaveStream))
        RaiseError(FormatMsg("Cannot save format \"%s\"", ExtractFileExtLower(fileName)));
    TMapStream stream;
    TdtpImageFiler f;
    f.SetStream(&stream);
    f.SetExtension(ExtractFileExtLower(fileName));
    // The picture is encoded into memory first, so an encoding failure raises before anything is
    // written to disk.
    f.SaveDib(b);
    const std::vector<uint8_t> bytes = stream.ToBytes();
    TFileBeside out(fileName);
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out.File()) != bytes.size())
        RaiseError(FormatMsg("Cannot write %s", fileName));
    // Commit runs only after a complete write; a raise before it skips Commit.
    out.Commit();
}

std::string ColorAdjustScript(const TColorAdjust& a) {
    // Values are clamped before they are written; for example, Contrast 150 is written as "100".
    auto n = [](int v, int lo, int hi) { return std::to_string(std::clamp(v, lo, hi)); };
    std::vector<std::string> lines;
    if (a.Contrast || a.Brightness)
        lines.push_back("Contrast;" + n(a.Contrast, -100, 100) + ";0;" + n(a.Brightness, -100, 100));
    if (a.Hue || a.Saturation || a.Lightness)
        lines.push_back("HSL;" + n(a.Hue, -180, 180) + ";" + n(a.Saturation, -100, 100) + ";" +
                        n(a.Lightness, -100, 100));
    if (a.Red || a.Green || a.Blue)
        lines.push_back("RGB;" + n(a.Red, -100, 100) + ";" + n(a.Green, -100, 100) + ";" + n(a.Blue, -100, 100));
    if (lines.empty()) return "brak";
    std::string out;
    // Lines are joined with CR LF, with none after the last line.
    for (const std::string& l : lines) out += (out.empty() ? "" : "\r\n") + l;
    return out;
}

TColorAdjust ParseColorAdjust(std::string_view script) {
    TColorAdjust a;
    while (!script.empty()) {
        // find returns npos when there is no feed, and min turns that into the text's length.
        const size_t end = std::min(script.find('\n'), script.size());
        std::string_view line = script.substr(0, end);
        // On the last line, end + 1 would pass the end; min keeps remove_prefix in range.
        script.remove_prefix(std::min(end + 1, script.size()));
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::vector<std::string_view> f;
        while (true) {
            const size_t semi = line.find(';');
            // f always gets at least one element, so f[0] is safe; an empty line gives "", which
            // matches no kind.
            f.push_back(line.substr(0, semi));
            if (semi == std::string_view::npos) break;
            line.remove_prefix(semi + 1);
        }
        auto num = [&](size_t i, int lo, int hi) {
            // A missing or unparsable field gives 0; for example, "HSL;200;x" gives Hue 180,
            // Saturation 0 and Lightness 0.
            std::optional<int64_t> v = i < f.size() ? ParseInt(f[i]) : std::nullopt;
            return v ? int(std::clamp<int64_t>(*v, lo, hi)) : 0;
        };
        // A later line of the same kind overwrites an earlier one. The "brak" script matches no
        // kind, so it parses to all zeros, which round-trips ColorAdjustScript's output.
        if (f[0] == "Contrast") {
            a.Contrast = num(1, -100, 100);
            a.Brightness = num(3, -100, 100);
        } else if (f[0] == "HSL") {
            a.Hue = num(1, -180, 180);
            a.Saturation = num(2, -100, 100);
            a.Lightness = num(3, -100, 100);
        } else if (f[0] == "RGB") {
            a.Red = num(1, -100, 100);
            a.Green = num(2, -100, 100);
            a.Blue = num(3, -100, 100);
        }
    }
    return a;
}

TdtpImageEnEffect* ColorAdjustOf(TdtpBitmapShape& photo, bool make) {
    // Only the effect at index 0 is considered. If it is of another kind, make inserts a new
    // effect in front of it.
    if (photo.EffectCount() > 0)
        if (auto* e = dynamic_cast<TdtpImageEnEffect*>(photo.Effects(0))) return e;
    if (!make) return nullptr;
    auto e = std::make_unique<TdtpImageEnEffect>();
    TdtpImageEnEffect* p = e.get();
    // Ownership passes to the photo; p was taken before the move and stays valid while the photo
    // keeps the effect.
    photo.EffectInsert(0, std::move(e));
    return p;
}

} // namespace orlenza
