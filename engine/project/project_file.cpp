/*
 * Reads, identifies and writes project files. A project is a TsdStorage holding an optional JPEG
 * "thumb" and a "pagepf" stream, which is a zlib-compressed document archive. Older files are
 * either a bare zlib stream or the document archive itself. UnpackDocument tells these apart by
 * their first bytes and inflates the compressed forms, under a size limit, into a paged memory
 * stream that must start with "STOR". That stream goes to the document or to ReadProjectSummary.
 * Saving packs the document with ZlibDeflate, renders an optional first-page preview and stores
 * both in a new outer storage.
 */
#include "project/project_file.h"

#include "base/error.h"
#include "base/storage.h"
#include "base/streams.h"
#include "base/xmlcodec.h"
#include "core/document.h"
#include "core/page.h"
#include "images/image_codecs.h"
#include "images/map_stream.h"
#include "raster/bitmap32.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace orlenza {

namespace {

std::string ReadPrefix(const std::string& path, size_t n) {
    // A missing file gives "", and a short one gives fewer than n bytes.
    std::string out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    out.resize(n);
    size_t got = std::fread(out.data(), 1, n, f);
    std::fclose(f);
    out.resize(got);
    return out;
}

std::string ReadStream(TsdStorage& st, const std::string& name) {
    TMemoryStream ms;
    st.StreamRead(name, ms);
    return ms.AsString();
}

} // namespace

const char* ProjectFileKindName(TProjectFileKind kind) {
    switch (kind) {
    case pfkProject: return "project";
    case pfkZlibDocument: return "compressed document archive";
    case pfkDocumentArchive: return "document archive";
    default: return "unknown";
    }
}

TProjectFileKind DetectProjectFileKind(const std::string& path) {
    std::string head = ReadPrefix(path, 4);
    // Fewer than two bytes cannot hold a zlib header.
    if (head.size() < 2) return pfkUnknown;
    if (head == "STOR") {
        // Opening errors are swallowed and reported as pfkUnknown. A storage with "pagepf" is a
        // project even when it also has "Index.xml".
        try {
            TsdStorage st;
            st.LoadFromFile(path);
            if (st.StreamExists("pagepf")) return pfkProject;
            if (st.StreamExists("Index.xml")) return pfkDocumentArchive;
        } catch (const std::exception&) {
        }
        return pfkUnknown;
    }
    // A zlib stream starts with CMF 0x78 and a header check multiple of 31.
    unsigned cmf = uint8_t(head[0]), flg = uint8_t(head[1]);
    // For example 0x78 0x9C passes: the low nibble of 0x78 is 8, and 0x789C = 30876 = 31 * 996.
    if ((cmf & 0x0F) == 8 && ((cmf << 8) | flg) % 31 == 0) return pfkZlibDocument;
    return pfkUnknown;
}

std::string ZlibDeflate(const std::string& data, int level,
                        const std::function<void(int64_t, int64_t)>& progress) {
    z_stream z{};
    if (deflateInit(&z, level) != Z_OK) RaiseError("zlib: cannot start compression");
    std::string out;
    // The whole output fits in one buffer sized by deflateBound, so the loop never supplies fresh
    // output room.
    out.resize(deflateBound(&z, uLong(data.size())) + 64);
    const size_t chunk = 1 << 20;
    size_t in = 0;
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        // Input goes in slices of at most 1 MiB so progress can be reported between them. An empty
        // input goes straight to Z_FINISH.
        size_t n = std::min(chunk, data.size() - in);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + in));
        z.avail_in = uInt(n);
        in += n;
        // Only the call that receives the last slice asks to finish. deflate returns Z_STREAM_END
        // once all output is written, which ends the loop.
        rc = deflate(&z, in >= data.size() ? Z_FINISH : Z_NO_FLUSH);
        // A stream error, or a buffer error with no output room left, ends compression with an
        // error.
        if (rc == Z_STREAM_ERROR || (rc == Z_BUF_ERROR && z.avail_out == 0)) {
            deflateEnd(&z);
            RaiseError("zlib: compression failed");
        }
        // Progress counts input bytes handed over so far.
        if (progress) progress(int64_t(in), int64_t(data.size()));
    }
    // total_out is the compressed size, and the rest of the buffer is dropped.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

void ZlibInflateTo(const uint8_t* data, size_t size, TStream& out, int64_t maxOut, const std::string& prefix) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) RaiseError("zlib: cannot start decompression");
    struct TEnd {
        z_stream* z;
        ~TEnd() { inflateEnd(z); }
    } end{&z};
    std::vector<char> buf(65536);
    std::string head;
    int64_t total = 0;
    size_t left = size;
    z.next_in = const_cast<Bytef*>(data);
    int rc;
    do {
        if (z.avail_in == 0 && left > 0) {
            // avail_in is a 32-bit count, so large input is handed over in slices of at most 1
            // GiB. next_in already points past whatever inflate has consumed.
            const size_t n = std::min<size_t>(left, 1u << 30);
            z.avail_in = uInt(n);
            left -= n;
        }
        z.next_out = reinterpret_cast<Bytef*>(buf.data());
        z.avail_out = uInt(buf.size());
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) RaiseError("The project file is damaged (compressed data is corrupt)");
        const size_t got = buf.size() - z.avail_out;
        // The limit is checked before writing, so out never receives more than maxOut bytes. The
        // message gives the limit in MB: for example 536870912 >> 20 = 512.
        if (total + int64_t(got) > maxOut)
            RaiseError("The project file is damaged (its document would unpack to more than " +
                       std::to_string(maxOut >> 20) + " MB)");
        // The first bytes out are compared with prefix as they arrive, so data that inflates to
        // something else fails at its first output rather than after unpacking it all.
        if (head.size() < prefix.size()) {
            head.append(buf.data(), std::min(got, prefix.size() - head.size()));
            if (head.compare(0, head.size(), prefix, 0, head.size()) != 0)
                RaiseError("The project file is damaged (the compressed data is not a document)");
        }
        out.WriteBuffer(buf.data(), int64_t(got));
        total += int64_t(got);
        // Z_OK with no output while all input is used up means the stream stopped before its end.
        if (rc == Z_OK && got == 0 && z.avail_in == 0 && left == 0)
            RaiseError("The project file is damaged (compressed data is truncated)");
    } while (rc != Z_STREAM_END);
    // Output shorter than prefix cannot be a document.
    if (head.size() < prefix.size()) RaiseError("The project file is damaged (the compressed data is not a document)");
}

std::string ZlibInflate(const std::string& data, int64_t maxOut) {
    TMemoryStream ms;
    // No prefix is required here, so any zlib data is accepted.
    ZlibInflateTo(reinterpret_cast<const uint8_t*>(data.data()), data.size(), ms, maxOut);
    return ms.AsString();
}

int64_t UnpackLimit(int64_t packedSize) {
    // The packed size is capped before multiplying by kMaxUnpackRatio, which bounds the product.
    // Small files still get kMinUnpackLimit, and no file gets more than kMaxUnpackedDocument.
    return std::min(kMaxUnpackedDocument,
                    std::max(kMinUnpackLimit, std::min(packedSize, kMaxUnpackedDocument) * kMaxUnpackRatio));
}

namespace {

// Names a file that is not a project by what it is.
[[noreturn]] void NotAProject(const std::string& path, const std::string& head) {
    // The first bytes are tested against known image formats, so a picture opened by mistake is
    // named as such.
    TImageFormat f = SniffImageFormat(TByteSpan(reinterpret_cast<const uint8_t*>(head.data()), head.size()), path);
    if (f != ifUnknown) RaiseError("\"" + path + "\" is not a project: it is a " + ImageFormatName(f) + " image");
    RaiseError(FormatMsg("\"%s\" is not a project (its content is not a project file)", path));
}

std::string ReadWholeFile(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) RaiseError(FormatMsg("Cannot find file \"%s\"", path));
    std::string out;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        // The check comes before appending, so the file is refused as soon as it would pass
        // kMaxUnpackedDocument.
        if (out.size() + n > size_t(kMaxUnpackedDocument)) {
            std::fclose(f);
            RaiseError(FormatMsg("\"%s\" is too large for a project", path));
        }
        out.append(buf, n);
    }
    std::fclose(f);
    return out;
}

// The document archive of a project or of an older compressed document,
// unpacked into memory (nullptr for a bare document archive, which is read
// from the file itself).
std::unique_ptr<TMapStream> UnpackDocument(const std::string& path, TProjectFileKind& kind) {
    std::string head = ReadPrefix(path, 64);
    // No bytes read means either no file or an empty one, and opening it again decides which
    // message to raise.
    if (head.empty()) {
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) RaiseError(FormatMsg("Cannot find file \"%s\"", path));
        std::fclose(f);
        RaiseError(FormatMsg("\"%s\" is empty: it is not a project", path));
    }
    std::string packed;
    // A storage without "pagepf" is the older bare document archive, which the caller reads from
    // the file itself.
    if (head.compare(0, 4, "STOR") == 0) {
        TsdStorage outer;
        outer.LoadFromFile(path);
        if (!outer.StreamExists("pagepf")) {
            kind = pfkDocumentArchive;
            return nullptr;
        }
        kind = pfkProject;
        packed = ReadStream(outer, "pagepf");
    } else {
        // A one-byte file takes 0 as its FLG byte.
        const unsigned cmf = uint8_t(head[0]), flg = head.size() > 1 ? uint8_t(head[1]) : 0;
        if ((cmf & 0x0F) != 8 || ((cmf << 8) | flg) % 31 != 0) NotAProject(path, head);
        kind = pfkZlibDocument;
        packed = ReadWholeFile(path);
    }
    // Paged: the unpacked document never needs one block of memory, nor the
    // copies of a block that grows.
    auto ms = std::make_unique<TMapStream>(int64_t(1) << 20);
    // The unpacked data must itself be a storage, so its first four bytes must be "STOR".
    ZlibInflateTo(reinterpret_cast<const uint8_t*>(packed.data()), packed.size(), *ms,
                  UnpackLimit(int64_t(packed.size())), "STOR");
    // Rewound so the reader starts at the storage's header.
    ms->SetPosition(0);
    return ms;
}

} // namespace

void LoadProjectFile(TdtpDocument& doc, const std::string& path) {
    TProjectFileKind kind = pfkUnknown;
    std::unique_ptr<TMapStream> unpacked = UnpackDocument(path, kind);
    if (!unpacked) {
        doc.LoadFromFile(path); // the older bare document archive
        return;
    }
    doc.LoadFromStream(*unpacked);
}

TProjectSummary ReadProjectSummary(const std::string& path) {
    TProjectSummary sum;
    std::unique_ptr<TMapStream> unpacked = UnpackDocument(path, sum.Kind);
    TsdStorage st;
    // The storage is loaded as a copy, so the unpacked stream can be freed at once.
    if (unpacked) st.LoadCopyFromStream(*unpacked);
    else st.LoadFromFile(path);
    unpacked.reset();
    if (!st.StreamExists("Index.xml")) RaiseError("No index found in archive");
    pugi::xml_document index;
    XmlFromString(index, ReadStream(st, "Index.xml"));
    TXmlNode root = index.document_element();
    if (!root) RaiseError("No index found in archive");
    // Missing version attributes default to this program's own version.
    sum.CreatedWithVersion = ReadString(root, "CreatedWithVersion", TdtpDocument::Version());
    sum.ModifiedWithVersion = ReadString(root, "ModifiedWithVersion", TdtpDocument::Version());
    const double defW = ReadFloat(root, "DefaultPageWidth", 210), defH = ReadFloat(root, "DefaultPageHeight", 297);
    std::vector<std::string> names;
    for (auto& s : st.StreamList()) names.push_back(s.Name);
    // Pages are counted from the stream names, so a page whose stream is missing or empty still
    // appears, with the default size and no shapes.
    const int count = CountPagesInStreamNames(names);
    for (int n = 1; n <= count; ++n) {
        TProjectSummary::TPage page{defW, defH, 0};
        const std::string name = PageStreamName(n);
        if (st.StreamExists(name)) {
            std::string text = ReadStream(st, name);
            if (!text.empty()) {
                pugi::xml_document xml;
                XmlFromString(xml, text);
                TXmlNode p = xml.document_element();
                // A default page reads DocWidth and DocHeight, falling back to the document's
                // defaults (210 x 297 when those are absent too). A page marked not default reads
                // PageWidth and PageHeight instead, with 0 when absent.
                page.Width = ReadFloat(p, "DocWidth", defW);
                page.Height = ReadFloat(p, "DocHeight", defH);
                if (!ReadBool(p, "IsDefaultPage", true)) {
                    page.Width = ReadFloat(p, "PageWidth", 0);
                    page.Height = ReadFloat(p, "PageHeight", 0);
                }
                // Only direct Shape children are counted, so shapes nested inside groups are not.
                for (TXmlNode c = p.child("Shape"); c; c = c.next_sibling("Shape")) ++page.Shapes;
            }
        }
        sum.Pages.push_back(page);
    }
    return sum;
}

void ProjectPreviewSize(double pageWidth, double pageHeight, int& width, int& height) {
    // Portrait pages get 200 x 300, square ones 300 x 300 and landscape ones 300 x 200.
    if (pageHeight > pageWidth) {
        width = 200;
        height = 300;
    } else if (pageHeight == pageWidth) {
        width = height = 300;
    } else {
        width = 300;
        height = 200;
    }
}

namespace {

// Resolution of the caches a preview is made from (150 dots per inch).
constexpr float kThumbnailMaxRes = 5.905512f;

std::string PackDocument(TdtpDocument& doc) {
    TMemoryStream docStream;
    doc.SaveToStream(docStream);
    std::string raw = docStream.AsString();
    // The stream is cleared once its contents are copied, before compression starts.
    docStream.Clear();
    return ZlibDeflate(raw, Z_BEST_SPEED, [&](int64_t done, int64_t total) {
        // Progress is reported in KiB, with a fraction of 1 for an empty document.
        doc.DoProgress(ptSaveFile, int(done >> 10), int(total >> 10),
                       total > 0 ? float(double(done) / double(total)) : 1.0f);
    });
}

void WriteProject(TdtpDocument& doc, const std::string& path, const std::string& packed, const TBitmap32* preview) {
    TsdStorage outer;
    if (preview && !preview->Empty()) {
        // The preview is stored as a JPEG at quality 80.
        TBytes jpeg = EncodeJpeg(*preview, 80, false);
        TMemoryStream js(jpeg.data(), jpeg.size());
        outer.StreamWrite("thumb", js);
    }
    {
        TMemoryStream ps(packed);
        outer.StreamWrite("pagepf", ps);
    }
    outer.Defragment();
    outer.SaveToFile(path);
    // Reached only when SaveToFile returns, so a save that raises leaves the document marked
    // modified.
    doc.SetModified(false);
}

} // namespace

void SaveProjectFile(TdtpDocument& doc, const std::string& path, const TBitmap32* preview) {
    WriteProject(doc, path, PackDocument(doc), preview);
}

void SaveProjectFile(TdtpDocument& doc, const std::string& path) {
    std::string packed = PackDocument(doc);
    TBitmap32 preview;
    bool have = MakeProjectPreview(doc, preview);
    WriteProject(doc, path, packed, have ? &preview : nullptr);
}

bool RenderProjectPreview(TdtpDocument& doc, int width, int height, TBitmap32& out) {
    TdtpPage* page = doc.Pages(0);
    if (!page || width <= 0 || height <= 0) return false;
    out.SetSize(width, height);
    out.Clear(clWhite32);
    TBitmap32 rendered(width, height);
    // The page is rendered into a separate bitmap, which the loop below flattens into out.
    page->PrintScreen(rendered, TRect(0, 0, width, height), true, kThumbnailMaxRes);
    // JPEG has no alpha: whatever the page left translucent goes onto white.
    for (int y = 0; y < height; ++y) {
        const TColor32* s = rendered.ScanLine(y);
        TColor32* d = out.ScanLine(y);
        for (int x = 0; x < width; ++x) {
            uint32_t a = AlphaComponent(s[x]);
            // Blends onto white with rounding: a = 255 keeps c, a = 0 gives 255, and c = 0 at a =
            // 128 gives (32385 + 127) / 255 = 127.
            auto mix = [a](uint32_t c) { return uint8_t((c * a + 255 * (255 - a) + 127) / 255); };
            d[x] = Color32(mix(RedComponent(s[x])), mix(GreenComponent(s[x])), mix(BlueComponent(s[x])));
        }
    }
    return true;
}

bool MakeProjectPreview(TdtpDocument& doc, TBitmap32& out) {
    TdtpPage* first = doc.Pages(0);
    // A document without pages gets no preview.
    if (!first) return false;
    int w = 0, h = 0;
    ProjectPreviewSize(first->PageWidth(), first->PageHeight(), w, h);
    int current = doc.CurrentPageIndex();
    bool made = false;
    // Any exception while rendering, running out of memory included, only leaves the project
    // without a preview.
    try {
        made = RenderProjectPreview(doc, w, h, out);
    } catch (const std::bad_alloc&) {
        made = false;
    } catch (const std::exception&) {
        made = false; // a project without preview is still a good project
    }
    // If rendering left another page current, the one that was current before is put back.
    if (doc.CurrentPageIndex() != current) doc.SetCurrentPageIndex(current);
    return made;
}

bool ReadProjectPreview(const std::string& path, TBitmap32& out) {
    // Any exception while opening the storage, reading "thumb" or decoding it gives false, as does
    // a file without "thumb".
    try {
        TsdStorage st;
        st.LoadFromFile(path);
        if (!st.StreamExists("thumb")) return false;
        std::string jpeg = ReadStream(st, "thumb");
        DecodeImage(TByteSpan(reinterpret_cast<const uint8_t*>(jpeg.data()), jpeg.size()), out);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace orlenza
