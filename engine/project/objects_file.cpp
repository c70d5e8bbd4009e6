/*
 * Saves a shape with its subtree as a zlib-packed XML fragment with a JPEG preview beside it, and
 * loads such files back into a new shape. Saving builds the XML, packs it, renders and encodes the
 * preview, then writes each file whole through a TFileBeside. Loading reads the bytes under a size
 * cap and takes them either as plain XML or inflates them. It strips any byte-order mark and XML
 * declaration, wraps the text in a NowyShape root and parses it, then builds the shape class named
 * by the ClassName element.
 */
#include "project/objects_file.h"

#include "base/error.h"
#include "base/numbers.h"
#include "base/xmlcodec.h"
#include "core/device.h"
#include "core/shape.h"
#include "images/image_codecs.h"
#include "project/export_pages.h"
#include "project/file_beside.h"
#include "project/project_file.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <vector>

#include <zlib.h>

namespace orlenza {

namespace {

constexpr const char* kBom = "\xEF\xBB\xBF";
constexpr const char* kDamaged = "The objects file is damaged";
// Nesting beyond this is no shape a program wrote (loading recurses).
constexpr int kMaxObjectsDepth = 128;

// Pre-order: the shape itself, then each child's subtree.
void CollectSubtree(TdtpShape& s, std::vector<TdtpShape*>& out) {
    out.push_back(&s);
    for (auto& c : s.ShapeList()) CollectSubtree(*c, out);
}

void WriteWhole(const std::string& fileName, const std::string& bytes) {
    TFileBeside out(fileName);
    // An empty string skips fwrite, so Commit produces an empty file.
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out.File()) != bytes.size())
        RaiseError(FormatMsg("Cannot write %s", fileName));
    out.Commit();
}

bool LooksLikePlainXml(const std::string& data) {
    // Skips a UTF-8 byte-order mark and leading whitespace: "\xEF\xBB\xBF  <A" counts as plain
    // XML, while a zlib stream, whose first byte is not '<', does not.
    size_t i = data.compare(0, 3, kBom) == 0 ? 3 : 0;
    while (i < data.size() && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n')) ++i;
    return i < data.size() && data[i] == '<';
}

} // namespace

std::string ShapeToObjectsXml(const TdtpShape& constShape) {
    // Storage is switched for the time of writing, hence the const_cast; the shape gets its
    // storage back on return and on throw.
    auto& shape = const_cast<TdtpShape&>(constShape);
    // Images kept in the archive or in outside files are embedded for the
    // time of writing, and given back their storage afterwards.
    std::vector<TdtpShape*> subtree;
    CollectSubtree(shape, subtree);
    std::vector<std::pair<TdtpShape*, TdtpResourceStorage>> changed;
    auto restore = [&] {
        // Restored in reverse order of change.
        for (auto it = changed.rbegin(); it != changed.rend(); ++it) it->first->SetStorage(it->second);
    };
    pugi::xml_document doc;
    TXmlNode root = doc.append_child("NowyShape");
    try {
        for (TdtpShape* s : subtree) {
            TdtpResourceStorage st = s->Storage();
            if (st == rsArchive || st == rsExternal) {
                s->SetStorage(rsEmbedded);
                changed.emplace_back(s, st);
            }
        }
        shape.SaveToXml(root);
    } catch (...) {
        restore();
        throw;
    }
    restore();
    // The root's children only: the file has no root element of its own.
    std::ostringstream out;
    // Written ahead of the elements; ShapeFromObjectsData skips it when reading.
    out << kBom;
    for (TXmlNode c = root.first_child(); c; c = c.next_sibling())
        c.print(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return out.str();
}

TBitmap32 RenderShapePreview(TdtpShape& shape, int width, int height) {
    TBitmap32 out(std::max(1, width), std::max(1, height));
    out.Clear(clWhite32);
    double W = shape.DocWidth(), H = shape.DocHeight();
    if (!(W > 0) || !(H > 0)) return out;
    // Fits the shape: a 400 x 100 shape in 200 x 200 gives s = 0.5, an image of 200 x 50, placed
    // at oy = 75.
    double s = std::min(out.Width() / W, out.Height() / H);
    int w = std::max(1, RoundInt(W * s)), h = std::max(1, RoundInt(H * s));
    TBitmap32 img(w, h);
    // Alpha zero: pixels the shape does not paint stay transparent and come out white after
    // blending.
    img.Clear(SetAlpha(Color32(shape.BHandleEdgeColor()), 0));
    TDeviceContext dc;
    dc.DeviceType = dtPrinter;
    dc.Background = 0x00FFFFFFu;
    dc.ActualDpm = dc.CacheDpm = float(s);
    dc.Quality = dtpsfLinear;
    dc.ForceResolution = true;
    shape.Render(img, TFloatRect(0, 0, float(W), float(H)), true, dc);
    // Over white.
    int ox = (out.Width() - w) / 2, oy = (out.Height() - h) / 2;
    for (int y = 0; y < h; ++y) {
        const TColor32* p = img.ScanLine(y);
        TColor32* q = out.ScanLine(oy + y) + ox;
        for (int x = 0; x < w; ++x) {
            unsigned a = AlphaComponent(p[x]);
            // Blends over white with rounding: a = 0 gives 255, a = 255 gives v, and v = 0 at a =
            // 128 gives (255 * 127 + 127) / 255 = 127.
            auto mix = [a](unsigned v) { return uint8_t((v * a + 255 * (255 - a) + 127) / 255); };
            q[x] = Color32(mix(RedComponent(p[x])), mix(GreenComponent(p[x])), mix(BlueComponent(p[x])));
        }
    }
    // The shape's cache now has the preview's resolution: the next paint
    // builds it again for its own.
    shape.InvalidateChain();
    shape.Invalidate();
    return out;
}

void SaveObjectsFile(TdtpShape& shape, const std::string& fileName) {
    std::string xml = ShapeToObjectsXml(shape);
    std::string packed = ZlibDeflate(xml, Z_DEFAULT_COMPRESSION);
    TBitmap32 preview = RenderShapePreview(shape, 200, 200);
    TBytes jpeg = EncodeJpeg(preview, 90, false);
    // The objects file is written first, then the preview, each committed on its own.
    WriteWhole(fileName, packed);
    WriteWhole(CompanionFileName(fileName, ".jpg"), std::string(reinterpret_cast<const char*>(jpeg.data()), jpeg.size()));
}

std::unique_ptr<TdtpShape> ShapeFromObjectsData(const std::string& data) {
    std::string text;
    if (LooksLikePlainXml(data)) {
        if (data.size() > kMaxObjectsXml) RaiseError(kDamaged);
        text = data;
    } else {
        // zlib packs text at most about 1000 : 1.
        int64_t cap = std::min<int64_t>(int64_t(kMaxObjectsXml), int64_t(data.size()) * 1100 + 4096);
        try {
            text = ZlibInflate(data, cap);
        } catch (const EdtpError&) {
            RaiseError(kDamaged);
        }
    }
    size_t start = text.compare(0, 3, kBom) == 0 ? 3 : 0;
    // An XML declaration of a hand-made file goes before the wrapping root.
    std::string_view body(text);
    body.remove_prefix(start);
    size_t lead = body.find_first_not_of(" \t\r\n");
    if (lead != std::string_view::npos && body.compare(lead, 5, "<?xml") == 0) {
        size_t end = body.find("?>", lead);
        if (end == std::string_view::npos) RaiseError(kDamaged);
        body.remove_prefix(end + 2);
    }
    // Counting '<' bounds the number of elements before parsing: more than 4,000,000 is refused.
    if (size_t(std::count(body.begin(), body.end(), '<')) > 4000000) RaiseError(kDamaged);
    pugi::xml_document doc;
    std::string wrapped;
    wrapped.reserve(body.size() + 24);
    wrapped += "<NowyShape>";
    wrapped += body;
    wrapped += "</NowyShape>";
    try {
        XmlFromString(doc, wrapped);
    } catch (const EdtpError&) {
        RaiseError(kDamaged);
    }
    // Frees the wrapped copy's memory before the shape is loaded.
    wrapped.clear();
    wrapped.shrink_to_fit();
    TXmlNode root = doc.document_element();
    // A file that already had the root: its own element counts.
    if (root && !root.child("ClassName") && std::string(root.first_child().name()) == "NowyShape" &&
        !root.first_child().next_sibling())
        root = root.first_child();
    if (!root || XmlElementDepth(root) > kMaxObjectsDepth) RaiseError(kDamaged);
    std::string className = ReadString(root, "ClassName");
    if (className.empty()) RaiseError(kDamaged);
    TShapeClassHolder holder = FindShapeClass(className);
    // The returned class's name must match the requested one, so a lookup that falls back to
    // another class is refused; pages are refused too.
    if (std::string(holder.FClassName) != className || className == "TdtpPage")
        RaiseError(FormatMsg("Unknown shape class: %s", className));
    std::unique_ptr<TdtpShape> shape = holder.FClass();
    shape->LoadFromXml(root);
    return shape;
}

std::unique_ptr<TdtpShape> LoadObjectsFile(const std::string& fileName) {
    FILE* f = std::fopen(fileName.c_str(), "rb");
    if (!f) RaiseError(FormatMsg("File does not exist: %s", fileName));
    std::string data;
    char buf[65536];
    size_t n;
    // Reading stops as soon as the data passes kMaxObjectsXml, so a huge file is never read whole.
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        data.append(buf, n);
        if (data.size() > kMaxObjectsXml) {
            std::fclose(f);
            RaiseError(kDamaged);
        }
    }
    bool bad = std::ferror(f);
    std::fclose(f);
    if (bad) RaiseError(FormatMsg("Cannot read %s", fileName));
    return ShapeFromObjectsData(data);
}

} // namespace orlenza
