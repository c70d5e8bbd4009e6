/*
 * Wraps a metafile file as a document shape. The shape's resource holds the file's bytes; a
 * callback decodes them into a TMetafileObject holding a shared picture, and Picture() reads that
 * picture back. PaintCanvas and PlayPicture play the picture into the shape's cache and, when
 * asked to, pass the shape's own pen and brush as overrides. TPen and TBrush call OnChange only
 * when a value really changes, and the shape hooks that to Regenerate and Changed. The property
 * table saves and loads the resource, the override flags and the pen and brush settings.
 */
#include "metafile/metafile_shape.h"

#include "base/error.h"
#include "base/numbers.h"
#include "core/document.h"
#include "images/inline_bitmap.h"
#include "effects/effect_registry.h"
#include "images/raster_formats.h"
#include "images/raster_registry.h"
#include "raster/polygon_helpers.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace orlenza {

// ---------------------------------------------------------------- TPen, TBrush

void TPen::SetColor(TColor v) {
    if (v == FColor) return;
    FColor = v;
    Change();
}
void TPen::SetMode(int v) {
    // Out-of-range modes are clamped, not rejected: 20 becomes 15 and -3 becomes 0. The setter
    // then returns early if the clamped value equals the current one, so no change is reported.
    v = std::clamp(v, 0, 15);
    if (v == FMode) return;
    FMode = v;
    Change();
}
void TPen::SetStyle(int v) {
    v = std::clamp(v, 0, 8);
    if (v == FStyle) return;
    FStyle = v;
    Change();
}
void TPen::SetWidth(int v) {
    // The width is capped at 1 << 20 (1048576) picture units.
    v = std::clamp(v, 0, 1 << 20);
    if (v == FWidth) return;
    FWidth = v;
    Change();
}
void TPen::Assign(const TPen& s) {
    // Assigning a pen with all four values equal to this pen's reports no change, so the owning
    // shape does not regenerate.
    if (s.FColor == FColor && s.FMode == FMode && s.FStyle == FStyle && s.FWidth == FWidth) return;
    FColor = s.FColor, FMode = s.FMode, FStyle = s.FStyle, FWidth = s.FWidth;
    Change();
}

void TBrush::SetColor(TColor v) {
    if (v == FColor) return;
    FColor = v;
    Change();
}
void TBrush::SetStyle(int v) {
    v = std::clamp(v, 0, 7);
    if (v == FStyle) return;
    FStyle = v;
    Change();
}
void TBrush::SetBitmap(const TBitmap32* v) {
    // A null or empty bitmap clears the pattern, and reports a change only if there was one. A
    // non-empty bitmap is always copied into a new shared bitmap and always reports a change, even
    // if it equals the current pattern.
    if (!v || v->Empty()) {
        if (!FBitmap) return;
        FBitmap.reset();
    } else {
        auto copy = std::make_shared<TBitmap32>();
        copy->Assign(*v);
        FBitmap = std::move(copy);
    }
    Change();
}
void TBrush::Assign(const TBrush& s) {
    FColor = s.FColor, FStyle = s.FStyle, FBitmap = s.FBitmap; // the pattern is never changed in place
    Change();
}

// ---------------------------------------------------------------- the shape

TdtpExposedMetafile::TdtpExposedMetafile() : FImage(std::make_unique<TdtpResource>()) {
    // Playing the records again on every repaint would be slow, so the picture is always drawn
    // through the cache.
    FInsertCursor = -38;
    // Playing thousands of records on every repaint would be slow: the
    // picture is always drawn through the cache.
    FMustCache = true;
    // A change to any pen or brush setting rebuilds the cached picture and marks the shape as
    // changed.
    FPen.OnChange = [this] {
        Regenerate();
        Changed();
    };
    FBrush.OnChange = [this] {
        Regenerate();
        Changed();
    };
    // Turns the resource's raw bytes into a decoded picture; this lambda captures nothing.
    FImage->OnObjectFromStream = [](TdtpResource& r, std::unique_ptr<TResourceObject>& out) {
        auto o = std::make_unique<TMetafileObject>();
        o->Picture = std::make_shared<TMetafilePicture>(r.Stream().ToBytes());
        out = std::move(o);
    };
    FImage->OnAfterLoadFromFile = [this](TdtpResource&) { InitialSize(); };
    FImage->OnObjectChanged = [this](TdtpResource&) { Refresh(); };
}

// These callbacks capture this. They are cleared so that nothing raised while the resource is torn
// down after this body can reach the shape.
TdtpExposedMetafile::~TdtpExposedMetafile() {
    FImage->OnAfterLoadFromFile = nullptr;
    FImage->OnObjectChanged = nullptr;
    FPen.OnChange = nullptr;
    FBrush.OnChange = nullptr;
}

// If the resource holds no object, or holds one that is not a TMetafileObject, the dynamic_cast
// fails and the result is nullptr.
std::shared_ptr<const TMetafilePicture> TdtpExposedMetafile::Picture() {
    TResourceAccess access(*FImage);
    if (auto* o = dynamic_cast<TMetafileObject*>(FImage->ObjectRef())) return o->Picture;
    return nullptr;
}

void TdtpExposedMetafile::InitialSize() {
    // Only a shape with no size yet takes the picture's size. A shape whose size was loaded or set
    // keeps it.
    if (FDocWidth != 0 || FDocHeight != 0) return;
    std::shared_ptr<const TMetafilePicture> p;
    try {
        p = Picture();
    } catch (const EdtpError&) {
        return; // not a picture: the shape keeps no size
    }
    if (!p) return;
    // The picture's pixels become millimetres at kMetafileShapeDpm. For example, a picture 1500
    // pixels wide gives 1500 / 5.9055 = 254 mm.
    SetDocSize(float(p->Width() / kMetafileShapeDpm), float(p->Height() / kMetafileShapeDpm));
    FixAspectRatio();
    Regenerate();
}

void TdtpExposedMetafile::SetOverridePen(bool v) {
    if (v == FOverridePen) return;
    // The undo entry is recorded before the field changes, so it holds the old value.
    UndoAddProperty("OverridePen");
    FOverridePen = v;
    Regenerate();
    Changed();
}

void TdtpExposedMetafile::SetOverrideBrush(bool v) {
    if (v == FOverrideBrush) return;
    UndoAddProperty("OverrideBrush");
    FOverrideBrush = v;
    Regenerate();
    Changed();
}

void TdtpExposedMetafile::SetPen(const TPen& v) {
    // When the new pen differs, Assign already fires OnChange, which regenerates and marks the
    // shape changed; those two calls then run again here.
    FPen.Assign(v);
    Regenerate();
    Changed();
}

void TdtpExposedMetafile::SetBrush(const TBrush& v) {
    FBrush.Assign(v);
    Regenerate();
    Changed();
}

void TdtpExposedMetafile::SetDocument(TdtpDocument* doc) {
    FResourceContext.Doc = doc;
    // The resource is given the context only while the shape belongs to a document; null detaches
    // it.
    FImage->SetDocument(doc ? &FResourceContext : nullptr);
    TdtpEffectShape::SetDocument(doc);
}

void TdtpExposedMetafile::AddArchiveResourceNames(std::vector<std::string>& names) const {
    TdtpEffectShape::AddArchiveResourceNames(names);
    FImage->AddArchiveResourceNames(names);
}

void TdtpExposedMetafile::RenameArchiveResources(const std::map<std::string, std::string>& oldToNew) {
    TdtpEffectShape::RenameArchiveResources(oldToNew);
    auto it = oldToNew.find(FImage->ArchiveName());
    // A resource with no archive name is never renamed, even if the map has an entry under the
    // empty name.
    if (!FImage->ArchiveName().empty() && it != oldToNew.end()) FImage->SetArchiveName(it->second);
}

const TShapePropertyTable& TdtpExposedMetafile::Properties() {
    using P = TShapeProperty;
    using S = TdtpShape;
    using M = TdtpExposedMetafile;
    // The table is built once, on the first call, and extends the effect shape's table; its
    // entries come after the effect shape's.
    static const TShapePropertyTable table(
        &TdtpEffectShape::Properties(),
        {
            P::Custom(
                "Image", [](const S& s, TXmlNode n) { static_cast<const M&>(s).FImage->SaveToXml(n.append_child("Image")); },
                [](S& s, TXmlNode n) {
                    auto& m = static_cast<M&>(s);
                    // If the XML has no "Image" element, the resource is cleared, so loading never
                    // keeps an earlier picture.
                    if (TXmlNode img = n.child("Image")) m.FImage->LoadFromXML(img);
                    else m.FImage->Clear();
                }),
            P::Bool<&M::FOverridePen>("OverridePen", false).Undoable<&M::SetOverridePen>(),
            P::Custom(
                 "Pen",
                 [](const S& s, TXmlNode n) {
                     const TPen& p = static_cast<const M&>(s).FPen;
                     TXmlNode e = n.append_child("Pen");
                     WriteColor(e, "Color", p.Color());
                     WriteInt(e, "Mode", p.Mode());
                     WriteInt(e, "Style", p.Style());
                     WriteInt(e, "Width", p.Width());
                 },
                 [](S& s, TXmlNode n) {
                     auto& m = static_cast<M&>(s);
                     TPen p;
                     if (TXmlNode e = n.child("Pen")) {
                         p.SetColor(ReadColor(e, "Color", 0));
                         // Values are clamped while still 64-bit, before the cast to int, so a
                         // huge number in the file cannot wrap. The defaults (mode 4, style 0,
                         // width 1) match a new TPen.
                         p.SetMode(int(std::clamp<int64_t>(ReadInt(e, "Mode", 4), 0, 15)));
                         p.SetStyle(int(std::clamp<int64_t>(ReadInt(e, "Style", 0), 0, 8)));
                         p.SetWidth(int(std::clamp<int64_t>(ReadInt(e, "Width", 1), 0, 1 << 20)));
                     }
                     // When the element is missing, the pen is reset to the defaults.
                     m.FPen.Assign(p);
                 })
                .When([](const S& s) { return static_cast<const M&>(s).FOverridePen; }),
            P::Bool<&M::FOverrideBrush>("OverrideBrush", false).Undoable<&M::SetOverrideBrush>(),
            P::Custom(
                 "Brush",
                 [](const S& s, TXmlNode n) {
                     const TBrush& b = static_cast<const M&>(s).FBrush;
                     TXmlNode e = n.append_child("Brush");
                     WriteColor(e, "Color", b.Color());
                     WriteInt(e, "Style", b.Style());
                 },
                 [](S& s, TXmlNode n) {
                     auto& m = static_cast<M&>(s);
                     TBrush b;
                     if (TXmlNode e = n.child("Brush")) {
                         // A missing colour reads as white (0xFFFFFF), the same as a new TBrush.
                         b.SetColor(ReadColor(e, "Color", 0xFFFFFF));
                         b.SetStyle(int(std::clamp<int64_t>(ReadInt(e, "Style", 0), 0, 7)));
                     }
                     m.FBrush.Assign(b);
                 })
                .When([](const S& s) { return static_cast<const M&>(s).FOverrideBrush; }),
            P::Custom(
                 "BrushBitmap",
                 [](const S& s, TXmlNode n) {
                     const TBrush& b = static_cast<const M&>(s).FBrush;
                     // A brush without a pattern writes the element empty.
                     if (b.Bitmap()) WriteInlineBitmap(n, "BrushBitmap", *b.Bitmap());
                     else n.append_child("BrushBitmap");
                 },
                 [](S& s, TXmlNode n) {
                     auto& m = static_cast<M&>(s);
                     TXmlNode e = n.child("BrushBitmap");
                     // A missing or childless element clears the pattern.
                     if (!e || !e.first_child()) {
                         m.FBrush.SetBitmap(nullptr);
                         return;
                     }
                     TBitmap32 tmp;
                     ReadInlineBitmap(e, tmp);
                     m.FBrush.SetBitmap(&tmp);
                 })
                .When([](const S& s) { return static_cast<const M&>(s).FOverrideBrush; }),
        });
    return table;
}

int64_t TdtpExposedMetafile::PlayPicture(TBitmap32& bitmap, const TFloatRect& rect, double hairlineWidth) {
    std::shared_ptr<const TMetafilePicture> picture = Picture();
    if (!picture) return 0;
    TMetafileOverridePen pen;
    TMetafileOverrideBrush brush;
    TMetafilePlayOptions options;
    options.HairlineWidth = hairlineWidth;
    if (FOverridePen) {
        // Only the low 24 bits of the colour reach the player.
        pen.Color = uint32_t(FPen.Color()) & 0xFFFFFF;
        pen.Mode = FPen.Mode();
        pen.Style = FPen.Style();
        pen.Width = FPen.Width();
        // The options point at these local overrides, which stay alive only for the Play call
        // below.
        options.OverridePen = &pen;
    }
    if (FOverrideBrush) {
        brush.Color = uint32_t(FBrush.Color()) & 0xFFFFFF;
        brush.Style = FBrush.Style();
        brush.Pattern = FBrush.SharedBitmap();
        options.OverrideBrush = &brush;
    }
    return picture->Play(bitmap, rect, options);
}

void TdtpExposedMetafile::PaintCanvas(TBitmap32& bitmap, const TDeviceContext& device) {
    const TRect canvas(CanvasLeft(), CanvasTop(), CanvasRight(), CanvasBottom());
    if (canvas.Left == canvas.Right || canvas.Top == canvas.Bottom) return;
    // A one-pixel line of the picture is one pixel of the output, however
    // much finer the cache is.
    const double scale = MatrixScale(FTransform.Matrix());
    // hair is the shape's matrix scale divided by the device's pixels per millimetre. For example,
    // 20 / 5 gives 4. A device without a DPM, a non-finite result or a result below 1 gives 1, and
    // the result is capped at 64.
    double hair = device.ActualDpm > 0 ? scale / device.ActualDpm : 1;
    if (!std::isfinite(hair) || hair < 1) hair = 1;
    hair = std::min(hair, 64.0);
    try {
        PlayPicture(bitmap,
                    TFloatRect(float(canvas.Left), float(canvas.Top), float(canvas.Right), float(canvas.Bottom)), hair);
    } catch (const EdtpError&) {
        // Bytes that are not a metafile paint nothing; whoever asks for the
        // picture itself is told why.
    }
}

// ---------------------------------------------------------------- creating

bool IsMetafileFileName(const std::string& fileName) {
    std::string ext = ExtractFileExtLower(fileName);
    return ext == ".emf" || ext == ".wmf";
}

std::unique_ptr<TdtpExposedMetafile> NewMetafileShapeFromBytes(std::vector<uint8_t> bytes,
                                                              const std::string& fileName) {
    // Checked before a shape exists: a bad file makes no shape.
    const TMetafilePicture check(bytes);
    auto shape = std::make_unique<TdtpExposedMetafile>();
    TImportedFile f;
    f.FileName = fileName;
    // A file name that is not .emf or .wmf is replaced by a default name that matches the
    // picture's kind.
    if (!IsMetafileFileName(f.FileName)) f.FileName = check.Info().Kind == mkWindows ? "clipart.wmf" : "clipart.emf";
    f.Bytes = std::move(bytes);
    shape->Image().LoadFromImported(f, 0, 0, 0);
    return shape;
}

std::unique_ptr<TdtpExposedMetafile> NewMetafileShapeFromFile(const std::string& fileName) {
    return NewMetafileShapeFromBytes(ReadImageFile(fileName), fileName);
}

void RegisterMetafileShapeClasses() {
    // The effect classes are registered first, since this shape is an effect shape.
    RegisterEffectClasses();
    RegisterShapeClass("TdtpExposedMetafile", &MakeShape<TdtpExposedMetafile>);
}

} // namespace orlenza
