/*
 * Turns a shape into a self-contained style or text-effect file plus a preview picture.
 * MakeStyleContent works on a copy placed in a private one-page document with undo off. It strips
 * the copy's picture-specific effects, swaps in sample content, embeds its pictures, serialises it
 * to XML, renders a preview and keeps only the children the file kind carries. SaveContent
 * deflates that XML with zlib and writes it, and writes the preview beside it as PNG or JPEG.
 * Progress is reported in tenths from 0.1 to 1.0.
 */
#include "core/style_files.h"

#include "base/error.h"
#include "base/xmlcodec.h"
#include "core/document.h"
#include "core/page.h"
#include "core/shape.h"
#include "effects/bitmap_mask.h"
#include "effects/cmyk_effect.h"
#include "effects/effect.h"
#include "effects/effect_shape.h"
#include "effects/image_filter_effect.h"
#include "effects/mask_effect.h"
#include "effects/transparent_effect.h"
#include "images/image_codecs.h"
#include "project/export_pages.h"
#include "project/file_beside.h"
#include "project/project_file.h"
#include "shapes/bitmap_shape.h"
#include "text/polygon_text.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <sstream>
#include <string_view>

#include <zlib.h>

namespace orlenza {

namespace {

// The UTF-8 byte order mark, written once before the XML children.
constexpr const char* kBom = "\xEF\xBB\xBF";
// The sample page and where the copy sits on it (millimetres).
constexpr float kSamplePage = 130;
// Passed to ExportToBitmap as both the preview's width and its height.
constexpr int kPreviewSize = 100;
constexpr float kSampleDpi = 150;

// Searches from the end and removes only the last effect of type T; earlier ones of that type
// stay.
template <class T>
void DeleteLastOf(TdtpEffectShape& s) {
    for (int i = s.EffectCount() - 1; i >= 0; --i)
        if (dynamic_cast<T*>(s.Effects(i))) {
            s.EffectDelete(i);
            return;
        }
}

// Depth first, each parent before its children.
void CollectSubtree(TdtpShape& s, std::vector<TdtpShape*>& out) {
    out.push_back(&s);
    for (auto& c : s.ShapeList()) CollectSubtree(*c, out);
}

// The file must stand on its own: pictures kept in the project's archive or
// in outside files are written into the XML.
void EmbedResources(TdtpShape& copy) {
    std::vector<TdtpShape*> subtree;
    CollectSubtree(copy, subtree);
    for (TdtpShape* s : subtree) {
        // Mask pictures sit inside effects rather than the shape tree, so they are embedded
        // separately below.
        if (s->Storage() == rsArchive || s->Storage() == rsExternal) s->SetStorage(rsEmbedded);
        auto* es = dynamic_cast<TdtpEffectShape*>(s);
        for (int i = 0; es && i < es->EffectCount(); ++i)
            if (auto* m = dynamic_cast<TdtpMaskEffect*>(es->Effects(i)))
                for (int k = 0; k < m->MaskCount(); ++k)
                    if (auto* b = dynamic_cast<TdtpBitmapMask*>(m->Masks(k)))
                        if (b->Image().Storage() != rsEmbedded) b->Image().SetStorage(rsEmbedded);
    }
}

// Empty content writes nothing but is still committed. A failed write raises before Commit is
// reached.
void WriteWhole(const std::string& fileName, std::string_view bytes) {
    TFileBeside out(fileName);
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out.File()) != bytes.size())
        RaiseError(FormatMsg("Cannot write %s", fileName));
    out.Commit();
}

// The error_code overload makes a missing or unreadable path give false instead of throwing.
bool FileExists(const std::string& name) {
    std::error_code ec;
    return !name.empty() && std::filesystem::is_regular_file(name, ec);
}

// The copy shows the sample content: a photo the sample picture, a text "Aa".
void ShowSampleContent(TdtpShape& copy, bool textEffect, const std::string& sampleImage) {
    // A 100 mm square with 15 mm margins on the 130 mm sample page.
    copy.SetDocRect(TFloatRect(15, 15, 115, 115));
    if (auto* photo = dynamic_cast<TdtpCropBitmap*>(&copy)) {
        // Cleared first, so that without a sample file the preview shows no photo rather than the
        // user's.
        photo->Image().Clear();
        if (FileExists(sampleImage)) {
            // A sample that cannot be read leaves the preview without a photo,
            // as a missing one does.
            try {
                photo->Image().LoadFromFile(sampleImage, kSamplePage, kSamplePage, kSampleDpi);
            } catch (const EdtpError&) {
                photo->Image().Clear();
            }
        }
        // The crop is reset to fit the sample picture, or the empty one.
        photo->SetCropRect(photo->GetDefaultCropRect());
    } else if (auto* text = dynamic_cast<TdtpPolygonText*>(&copy)) {
        const bool memo = dynamic_cast<TdtpPolygonMemo*>(&copy) != nullptr;
        text->SetAutoSize(true);
        text->SetTextUtf8("Aa");
        text->SetFontName("Tahoma");
        text->SetFontHeightPts(275);
        text->SetFontStyle(TFontStyles(fsBold));
        // A memo gets a narrower box (right edge 115 instead of 125), and a text effect starts
        // lower (top 25 instead of 5).
        const float right = memo ? 115 : 125, top = textEffect ? 25 : 5;
        text->SetDocRect(TFloatRect(5, top, right, 125));
    }
    copy.Regenerate();
}

// Only what the file kind carries stays below the root.
void KeepOnly(TXmlNode root, std::initializer_list<std::string_view> names) {
    // The next sibling is taken before c may be removed, since a removed node no longer leads to
    // it.
    for (TXmlNode c = root.first_child(); c;) {
        TXmlNode next = c.next_sibling();
        bool keep = false;
        for (std::string_view n : names) keep = keep || n == c.name();
        if (!keep) root.remove_child(c);
        c = next;
    }
}

// Composites onto white with rounding. For alpha 128 and a channel of 0: (0 + 255 * 127 + 127) /
// 255 = 127. Alpha 255 keeps the colour, and alpha 0 gives 255.
TBitmap32 OnWhite(const TBitmap32& src) {
    TBitmap32 out(src.Width(), src.Height());
    for (int y = 0; y < src.Height(); ++y) {
        const TColor32* p = src.ScanLine(y);
        TColor32* q = out.ScanLine(y);
        for (int x = 0; x < src.Width(); ++x) {
            const unsigned a = AlphaComponent(p[x]);
            auto mix = [a](unsigned v) { return uint8_t((v * a + 255 * (255 - a) + 127) / 255); };
            q[x] = Color32(mix(RedComponent(p[x])), mix(GreenComponent(p[x])), mix(BlueComponent(p[x])));
        }
    }
    return out;
}

void SaveContent(const TdtpShape& shape, const std::string& fileName, bool textEffect,
                 const TStyleSaveOptions& options) {
    TBitmap32 preview;
    TStyleFileContent content = MakeStyleContent(shape, textEffect, options, &preview);
    const std::string packed = ZlibDeflate(content.Xml, Z_DEFAULT_COMPRESSION);
    // A text effect keeps its transparency in PNG; a style preview, already flattened onto white,
    // goes to JPEG at quality 90.
    TBytes image = textEffect ? EncodePng(preview, 6, false, true) : EncodeJpeg(preview, 90, false);
    if (options.Progress) options.Progress(0.9f);
    // The XML is written before the preview. A failure on the first file raises, so the second is
    // not written.
    WriteWhole(fileName, packed);
    WriteWhole(CompanionFileName(fileName, textEffect ? ".png" : ".jpg"),
               std::string_view(reinterpret_cast<const char*>(image.data()), image.size()));
    if (options.Progress) options.Progress(1.0f);
}

} // namespace

TStyleFileContent MakeStyleContent(const TdtpShape& shape, bool textEffect, const TStyleSaveOptions& options,
                                   TBitmap32* preview) {
    // A step of 3 reports 0.3; SaveContent adds 0.9 and 1.0 around its writes.
    auto progress = [&](int step) {
        if (options.Progress) options.Progress(float(step) / 10);
    };
    if (textEffect && !dynamic_cast<const TdtpTextBaseShape*>(&shape))
        RaiseError("Only a text shape has a text effect");
    progress(1);
    // A document of its own, without undo, so nothing of this reaches the
    // user's project.
    TdtpDocument doc;
    doc.SetUndoEnabled(false);
    doc.SetDefaultPageWidth(kSamplePage);
    doc.SetDefaultPageHeight(kSamplePage);
    doc.SetPageCount(1);
    doc.SetCurrentPageIndex(0);
    TdtpPage* page = doc.Pages(0);
    page->SetPageWidth(kSamplePage);
    page->SetPageHeight(kSamplePage);
    // An instance of the same class joins the page first, then takes the shape's data. The page
    // owns it, and copy only points at it.
    std::unique_ptr<TdtpShape> owned = shape.NewInstance();
    TdtpShape* copy = owned.get();
    page->ShapeAdd(std::move(owned));
    copy->SetAsBinaryString(shape.AsBinaryString());
    progress(2);

    // The colour proof, the transparency and the colour adjustment belong
    // to one picture; a style is the decoration around it.
    auto* effects = dynamic_cast<TdtpEffectShape*>(copy);
    if (effects) {
        DeleteLastOf<TdtpCMYKEffect>(*effects);
        DeleteLastOf<TdtpTransparentEffect>(*effects);
        DeleteLastOf<TdtpImageEnEffect>(*effects);
    }
    // A style needs at least one effect left after the three removals; a text effect may have
    // none, since its font and outline fields are kept.
    if (!textEffect && (!effects || effects->EffectCount() == 0)) RaiseError("The shape has no effects to save");
    progress(3);
    ShowSampleContent(*copy, textEffect, options.SampleImage);
    EmbedResources(*copy);
    progress(4);

    pugi::xml_document xml;
    TXmlNode root = xml.append_child(pugi::node_element);
    copy->SaveToXml(root);
    progress(5);

    if (preview) {
        // A text effect is rendered on a transparent background. A style is rendered in printer
        // mode and then flattened onto white.
        std::unique_ptr<TBitmap32> rendered = textEffect
                                                  ? page->ExportToBitmap(kPreviewSize, kPreviewSize, 0, dtTransparent)
                                                  : page->ExportToBitmap(kPreviewSize, kPreviewSize, 1, dtPrinter);
        if (!rendered) RaiseError("The preview could not be made");
        *preview = textEffect ? std::move(*rendered) : OnWhite(*rendered);
    }
    progress(7);

    // A text effect keeps its font and outline fields beside the effects; a style keeps the
    // effects alone.
    if (textEffect)
        KeepOnly(root, {"Effect", "ClassName", "FontOutlineWidth", "FontOutlineColor", "FontUseOutline", "HeightLine",
                        "Font"});
    else
        KeepOnly(root, {"Effect"});
    // The root has no name: the file is its children one after another,
    // which the readers take as the content of their root.
    std::ostringstream out;
    out << kBom;
    for (TXmlNode c = root.first_child(); c; c = c.next_sibling())
        c.print(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    progress(8);
    return {out.str(), textEffect};
}

// Candidates are tried in order: the settings folder, its data folder, then the program's data
// folder. The first existing file wins, and an empty string means none was found. A candidate with
// no folder part, which an empty settingsDir gives for the first one, is skipped.
std::string FindSampleImage(const std::string& settingsDir, const std::string& programDir) {
    namespace fs = std::filesystem;
    for (fs::path p : {fs::path(settingsDir) / "face.jpg", fs::path(settingsDir) / "data" / "face.jpg",
                       fs::path(programDir) / "data" / "face.jpg"})
        if (!p.parent_path().empty() && FileExists(p.string())) return p.string();
    return {};
}

void SaveStyle(const TdtpShape& shape, const std::string& fileName, const TStyleSaveOptions& options) {
    SaveContent(shape, fileName, false, options);
}

void SaveTextEffect(const TdtpShape& shape, const std::string& fileName, const TStyleSaveOptions& options) {
    SaveContent(shape, fileName, true, options);
}

} // namespace orlenza
