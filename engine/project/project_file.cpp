#include "project/project_file.h"

#include "base/error.h"
#include "base/storage.h"
#include "base/streams.h"
#include "core/document.h"
#include "images/image_codecs.h"
#include "raster/bitmap32.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>

namespace orlenza {

namespace {

std::string ReadPrefix(const std::string& path, size_t n) {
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
    if (head.size() < 2) return pfkUnknown;
    if (head == "STOR") {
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
    if ((cmf & 0x0F) == 8 && ((cmf << 8) | flg) % 31 == 0) return pfkZlibDocument;
    return pfkUnknown;
}

std::string ZlibDeflate(const std::string& data, int level,
                        const std::function<void(int64_t, int64_t)>& progress) {
    z_stream z{};
    if (deflateInit(&z, level) != Z_OK) RaiseError("zlib: cannot start compression");
    std::string out;
    out.resize(deflateBound(&z, uLong(data.size())) + 64);
    const size_t chunk = 1 << 20;
    size_t in = 0;
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        size_t n = std::min(chunk, data.size() - in);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + in));
        z.avail_in = uInt(n);
        in += n;
        rc = deflate(&z, in >= data.size() ? Z_FINISH : Z_NO_FLUSH);
        if (rc == Z_STREAM_ERROR || (rc == Z_BUF_ERROR && z.avail_out == 0)) {
            deflateEnd(&z);
            RaiseError("zlib: compression failed");
        }
        if (progress) progress(int64_t(in), int64_t(data.size()));
    }
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string ZlibInflate(const std::string& data, int64_t maxOut) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) RaiseError("zlib: cannot start decompression");
    std::string out;
    char buf[65536];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    int rc;
    do {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&z);
            RaiseError("The project file is damaged (compressed data is corrupt)");
        }
        size_t got = sizeof buf - z.avail_out;
        if (int64_t(out.size() + got) > maxOut) {
            inflateEnd(&z);
            RaiseError("The project file is damaged (unpacked document is too large)");
        }
        out.append(buf, got);
        if (rc == Z_OK && got == 0 && z.avail_in == 0) {
            inflateEnd(&z);
            RaiseError("The project file is damaged (compressed data is truncated)");
        }
    } while (rc != Z_STREAM_END);
    inflateEnd(&z);
    return out;
}

void LoadProjectFile(TdtpDocument& doc, const std::string& path) {
    std::string head = ReadPrefix(path, 4);
    if (head.empty()) {
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) RaiseError(FormatMsg("Cannot find file \"%s\"", path));
        std::fclose(f);
        RaiseError("File is not a storage file");
    }
    std::string packed;
    if (head == "STOR") {
        TsdStorage outer;
        outer.LoadFromFile(path);
        if (!outer.StreamExists("pagepf")) {
            outer.Clear();
            doc.LoadFromFile(path); // the older bare document archive
            return;
        }
        packed = ReadStream(outer, "pagepf");
    } else {
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) RaiseError(FormatMsg("Cannot find file \"%s\"", path));
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) packed.append(buf, n);
        std::fclose(f);
    }
    std::string unpacked = ZlibInflate(packed, kMaxUnpackedDocument);
    packed.clear();
    packed.shrink_to_fit();
    TMemoryStream ms(unpacked);
    unpacked.clear();
    unpacked.shrink_to_fit();
    doc.LoadFromStream(ms);
}

void ProjectPreviewSize(double pageWidth, double pageHeight, int& width, int& height) {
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

void SaveProjectFile(TdtpDocument& doc, const std::string& path, const TBitmap32* preview) {
    TMemoryStream docStream;
    doc.SaveToStream(docStream);
    std::string raw = docStream.AsString();
    docStream.Clear();
    std::string packed = ZlibDeflate(raw, Z_BEST_SPEED, [&](int64_t done, int64_t total) {
        doc.DoProgress(ptSaveFile, int(done >> 10), int(total >> 10),
                       total > 0 ? float(double(done) / double(total)) : 1.0f);
    });
    raw.clear();
    raw.shrink_to_fit();

    TsdStorage outer;
    if (preview && !preview->Empty()) {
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
    doc.SetModified(false);
}

bool ReadProjectPreview(const std::string& path, TBitmap32& out) {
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
