/*
 * Reads IPTC and EXIF keywords, orientation and the preview list from image files or memory
 * through libexiv2, extracts embedded preview bytes, and rewrites keywords. Every public entry
 * point calls InitLibrary before the library parses anything. Reads go through ReadFrom, which
 * opens the image, maps its type to TMetadataFormat and lets Collect fill a TImageMetadata;
 * library errors are raised only in strict mode. WriteImageKeywords loads the whole file, edits
 * its metadata in a MemIo and reads the result back. WriteReplacing then swaps that result in by a
 * rename, so the original is replaced only once the new copy is complete.
 */
#include "core/image_metadata.h"

#include "base/error.h"
#include "core/library_text.h"

#include <exiv2/exiv2.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

// The library's pointer types are std::auto_ptr, which newer compilers mark
// as deprecated; they are used here only as the library hands them out.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace orlenza {

namespace {

constexpr const char* kIptcKeywords = "Iptc.Application2.Keywords";
constexpr const char* kIptcCharset = "Iptc.Envelope.CharacterSet";
constexpr const char* kXpKeywords = "Exif.Image.XPKeywords";
constexpr const char* kUtf8Marker = "\x1b%G";
// Largest file read whole into memory for a metadata rewrite.
constexpr int64_t kMaxRewriteBytes = int64_t(1) << 30;

// The library keeps process-wide state (its log level, the XMP toolkit);
// both are set once, before any thread reads a file.
void InitLibrary() {
    static std::once_flag once;
    // std::call_once makes concurrent first callers wait until the setup has run, so no thread
    // parses with the library half set up.
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
    });
}

std::string SysError(int err) { return std::strerror(err); }

// A regular file's size; raises a clear error for anything else.
int64_t RegularFileSize(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // A missing file gets its own message; every other stat failure reports the system error
        // text.
        if (errno == ENOENT) RaiseError(FormatMsg("File does not exist: %s", path));
        RaiseError(path + ": " + SysError(errno));
    }
    // stat follows symlinks, so a link to a regular file passes, while directories, devices and
    // FIFOs are refused before anything opens them.
    if (!S_ISREG(st.st_mode)) RaiseError(path + ": not a regular file");
    return int64_t(st.st_size);
}

std::vector<uint8_t> ReadWhole(const std::string& path) {
    const int64_t size = RegularFileSize(path);
    // The limit is checked before the buffer is allocated, so no more than kMaxRewriteBytes is
    // ever reserved.
    if (size > kMaxRewriteBytes) RaiseError(path + ": the file is too large");
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) RaiseError(path + ": " + SysError(errno));
    std::vector<uint8_t> data(static_cast<size_t>(size));
    size_t got = 0;
    while (got < data.size()) {
        ssize_t n = ::read(fd, data.data() + got, data.size() - got);
        if (n < 0 && errno == EINTR) continue;
        // A read interrupted by a signal is retried; end of file or any other error ends the loop,
        // and the shortfall is reported below.
        if (n <= 0) break;
        got += size_t(n);
    }
    ::close(fd);
    // A file that shrank after stat leaves got short, e.g. stat reports 5000 bytes but only 4000
    // arrive.
    if (got != data.size()) RaiseError(path + ": the file changed while it was read");
    return data;
}

std::vector<uint8_t> ReadHead(const std::string& path, size_t n) {
    std::vector<uint8_t> head(n);
    // This runs before the regular-file check, and O_NONBLOCK keeps open and read from waiting on
    // a FIFO. A failed open gives an empty head, which MetadataFormatOf treats as mfNone.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return {};
    ssize_t got = ::read(fd, head.data(), n);
    ::close(fd);
    // A single read may return fewer than n bytes, so the head is cut to what arrived: a 3-byte
    // file yields 3 bytes, and an error yields none.
    head.resize(got > 0 ? size_t(got) : 0);
    return head;
}

// IPTC text: UTF-8 when marked so or when it is valid UTF-8, else Latin-1.
std::string IptcText(const std::string& raw, bool utf8) {
    // Without the charset marker, text that is already valid UTF-8 is kept; a lone 0xE9 byte is
    // not valid UTF-8, so such text is converted as Latin-1.
    if (utf8 || IsValidUtf8(raw)) return raw;
    return Latin1ToUtf8(raw);
}

TMetadataFormat FormatOfImage(const Exiv2::Image& img) {
    // Only the four formats handled here map to a value. Any other type the library recognises
    // gives mfNone, and callers then stop before reading metadata.
    switch (img.imageType()) {
    case Exiv2::ImageType::jpeg: return mfJpeg;
    case Exiv2::ImageType::tiff: return mfTiff;
    case Exiv2::ImageType::psd: return mfPsd;
    case Exiv2::ImageType::png: return mfPng;
    default: return mfNone;
    }
}

void Collect(Exiv2::Image& img, TImageMetadata& m) {
    const Exiv2::IptcData& iptc = img.iptcData();
    bool utf8 = false;
    auto cs = iptc.findKey(Exiv2::IptcKey(kIptcCharset));
    // The charset record must equal kUtf8Marker exactly; a missing or different value leaves utf8
    // false, and each keyword is then judged alone by IptcText.
    if (cs != iptc.end() && cs->toString() == kUtf8Marker) utf8 = true;
    for (const Exiv2::Iptcdatum& d : iptc) {
        // Keywords are repeatable records, one per word, so every matching datum is taken in file
        // order.
        if (d.key() != kIptcKeywords) continue;
        std::string w = IptcText(d.toString(), utf8);
        // A record may hold the NULs some writers pad with.
        w.erase(std::find(w.begin(), w.end(), '\0'), w.end());
        // Cutting at the first NUL turns "sky\0\0" into "sky"; a record that held only padding
        // becomes empty and is skipped.
        if (!w.empty()) m.IptcKeywords.push_back(std::move(w));
    }
    const Exiv2::ExifData& exif = img.exifData();
    auto xp = exif.findKey(Exiv2::ExifKey(kXpKeywords));
    if (xp != exif.end()) {
        // Set even when the field has no bytes, so an empty field can be told from an absent one.
        m.HasXpKeywords = true;
        const long n = xp->size();
        if (n > 0) {
            std::vector<uint8_t> bytes(static_cast<size_t>(n));
            // The bytes are copied little-endian to match the UTF-16LE decoding that follows; the
            // decoded text is then split into words.
            xp->copy(bytes.data(), Exiv2::littleEndian);
            m.XpKeywords = SplitKeywordList(Utf16LeToUtf8(bytes.data(), bytes.size()));
        }
    }
    auto orient = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    if (orient != exif.end() && orient->count() > 0) {
        long o = orient->toLong(0);
        // A value outside 1..8 leaves the default 1.
        if (o >= 1 && o <= 8) m.Orientation = int(o);
    }
    // Only the properties of each preview are listed here; no preview image is extracted.
    Exiv2::PreviewManager pm(img);
    for (const Exiv2::PreviewProperties& p : pm.getPreviewProperties())
        m.Previews.push_back({p.width_, p.height_, p.size_, p.mimeType_});
}

TImageMetadata ReadFrom(Exiv2::BasicIo::AutoPtr io, bool strict, const std::string& name) {
    InitLibrary();
    TImageMetadata m;
    try {
        Exiv2::Image::AutoPtr img = Exiv2::ImageFactory::open(io);
        // An unrecognised stream gives a result with Format mfNone.
        if (!img.get()) return m;
        m.Format = FormatOfImage(*img);
        // Unsupported types return before readMetadata, so their metadata is never parsed.
        if (m.Format == mfNone) return m;
        img->readMetadata();
        Collect(*img, m);
    } catch (const Exiv2::AnyError& e) {
        if (strict) RaiseError(name + ": cannot read the metadata (" + e.what() + ")");
    } catch (const std::bad_alloc&) {
        if (strict) RaiseError(name + ": cannot read the metadata (out of memory)");
    }
    return m;
}

void WriteReplacing(const std::string& path, const uint8_t* data, size_t size, mode_t mode) {
    // Beside the original, so the rename stays on one file system.
    const size_t slash = path.rfind('/');
    // A path without '/' uses the working directory, e.g. "a.jpg" gives
    // "./.orlenza-keywords-XXXXXX"; mkostemp replaces the X's and creates the file exclusively.
    const std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    std::string tmp = dir + "/.orlenza-keywords-XXXXXX";
    int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) RaiseError(path + ": cannot write beside the file (" + SysError(errno) + ")");
    // The copy takes the original's permission bits. EPERM is tolerated, so the write goes on with
    // the temporary file's own mode.
    bool ok = ::fchmod(fd, mode & 07777) == 0 || errno == EPERM;
    size_t done = 0;
    while (ok && done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += size_t(n);
    }
    int err = errno;
    // fsync runs before the rename, so the new name never points at data still in the cache.
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        err = errno;
    }
    // close always runs, but its failure counts only when nothing failed earlier, so err keeps the
    // first error.
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        RaiseError(path + ": cannot save the keywords (" + SysError(err) + ")");
    }
}

} // namespace

TMetadataFormat MetadataFormatOf(const uint8_t* head, size_t size) {
    // Each test checks the length first, so a head shorter than a signature can match only shorter
    // ones; 3 bytes can be only JPEG. TIFF is accepted in either byte order.
    if (size >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return mfJpeg;
    if (size >= 4 && ((head[0] == 'I' && head[1] == 'I' && head[2] == 42 && head[3] == 0) ||
                      (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && head[3] == 42)))
        return mfTiff;
    if (size >= 4 && std::memcmp(head, "8BPS", 4) == 0) return mfPsd;
    if (size >= 8 && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0) return mfPng;
    return mfNone;
}

TMetadataFormat MetadataFormatOfName(std::string_view fileName) {
    // Only the text after the last dot counts, and only ASCII letters are lowered: "IMG.Final.JPG"
    // gives "jpg", so mfJpeg. A name without a dot, or ending in '.', gives mfNone.
    const size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos) return mfNone;
    std::string ext(fileName.substr(dot + 1));
    for (char& c : ext) c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (ext == "jpg" || ext == "jpeg" || ext == "jpe" || ext == "jfif" || ext == "jif") return mfJpeg;
    if (ext == "tif" || ext == "tiff") return mfTiff;
    if (ext == "psd") return mfPsd;
    if (ext == "png") return mfPng;
    return mfNone;
}

std::string TImageMetadata::CatalogueKeywords() const {
    // Nothing is deduplicated here, so a word in both lists appears twice in the string.
    std::vector<std::string> all = IptcKeywords;
    all.insert(all.end(), XpKeywords.begin(), XpKeywords.end());
    return JoinKeywords(all);
}

std::vector<std::string> TImageMetadata::EditableKeywords() const {
    // Repeats within the IPTC list stay, while a Windows word is added only if it is not already
    // in the result. The match is exact, so "Sky" and "sky" both remain.
    std::vector<std::string> all = IptcKeywords;
    for (const std::string& w : XpKeywords)
        if (std::find(all.begin(), all.end(), w) == all.end()) all.push_back(w);
    return all;
}

TImageMetadata ReadImageMetadata(const std::string& path, bool strict) {
    // Called for its checks: a missing or non-regular file raises before the library opens
    // anything, whatever strict is.
    RegularFileSize(path);
    // Only a plain file: the library would otherwise also fetch addresses.
    Exiv2::BasicIo::AutoPtr io(new Exiv2::FileIo(path));
    return ReadFrom(io, strict, path);
}

TImageMetadata ReadImageMetadata(const uint8_t* data, size_t size, bool strict) {
    // An empty or over-limit buffer gives an empty result without raising, even when strict is
    // set.
    if (size == 0 || size > size_t(kMaxRewriteBytes)) return {};
    Exiv2::BasicIo::AutoPtr io(new Exiv2::MemIo(data, long(size)));
    return ReadFrom(io, strict, "image");
}

std::vector<uint8_t> ReadEmbeddedPreview(const std::string& path, int minWidth, int* orientation) {
    InitLibrary();
    // Reset first so every early return still leaves a defined orientation.
    if (orientation) *orientation = 1;
    try {
        std::vector<uint8_t> head = ReadHead(path, 8);
        // The 8-byte signature test rejects other files before stat and the library are involved.
        if (MetadataFormatOf(head.data(), head.size()) == mfNone) return {};
        RegularFileSize(path);
        Exiv2::BasicIo::AutoPtr io(new Exiv2::FileIo(path));
        Exiv2::Image::AutoPtr img = Exiv2::ImageFactory::open(io);
        if (!img.get() || FormatOfImage(*img) == mfNone) return {};
        img->readMetadata();
        if (orientation) {
            const Exiv2::ExifData& exif = img->exifData();
            auto o = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
            if (o != exif.end() && o->count() > 0 && o->toLong(0) >= 1 && o->toLong(0) <= 8)
                *orientation = int(o->toLong(0));
        }
        Exiv2::PreviewManager pm(*img);
        Exiv2::PreviewPropertiesList list = pm.getPreviewProperties();
        if (list.empty()) return {};
        // The list is ordered from the smallest to the largest.
        const Exiv2::PreviewProperties* pick = &list.back();
        // With widths 160 and 1024 and minWidth 300, 1024 is picked. With minWidth 2000 none
        // qualifies and the last, largest one stays. With minWidth 0 the smallest is picked.
        for (const auto& p : list)
            if (int64_t(p.width_) >= minWidth) {
                pick = &p;
                break;
            }
        Exiv2::PreviewImage pi = pm.getPreviewImage(*pick);
        const Exiv2::byte* d = pi.pData();
        return std::vector<uint8_t>(d, d + pi.size());
    } catch (...) {
        return {};
    }
}

void WriteImageKeywords(const std::string& path, const std::vector<std::string>& words) {
    InitLibrary();
    struct stat st {};
    std::vector<uint8_t> original = ReadWhole(path);
    // The mode from this stat is what WriteReplacing gives the new file.
    if (::stat(path.c_str(), &st) != 0) RaiseError(path + ": " + SysError(errno));
    // The format comes from the bytes just read, not the name; PSD can be read but is refused
    // here.
    const TMetadataFormat fmt = MetadataFormatOf(original.data(), original.size());
    if (fmt != mfJpeg && fmt != mfTiff && fmt != mfPng)
        RaiseError(path + ": keywords can be saved in JPEG, TIFF and PNG files only");

    std::vector<std::string> clean;
    // ascii stays true only if every byte of every kept word is below 0x80; one non-ASCII word
    // marks the whole IPTC block as UTF-8.
    bool ascii = true;
    for (const std::string& w0 : words) {
        std::vector<std::string> parts = SplitKeywordList(w0); // trims; a ';' would split the Windows field
        for (std::string& w : parts) {
            // Repeats are dropped by exact match, keeping each word's first position.
            if (std::find(clean.begin(), clean.end(), w) != clean.end()) continue;
            for (unsigned char c : w) ascii &= c < 0x80;
            clean.push_back(std::move(w));
        }
    }
    std::vector<uint8_t> rewritten;
    try {
        Exiv2::BasicIo::AutoPtr io(new Exiv2::MemIo(original.data(), long(original.size())));
        Exiv2::Image::AutoPtr img = Exiv2::ImageFactory::open(io);
        if (!img.get()) RaiseError(path + ": not an image");
        img->readMetadata();
        Exiv2::IptcData& iptc = img->iptcData();
        // Every existing keyword record is removed first; other IPTC records stay.
        for (auto it = iptc.begin(); it != iptc.end();) {
            if (it->key() == kIptcKeywords) it = iptc.erase(it);
            else ++it;
        }
        // For all-ASCII words any existing charset record is left as it is.
        if (!ascii) {
            Exiv2::StringValue marker(kUtf8Marker);
            iptc[kIptcCharset].setValue(&marker);
        }
        for (const std::string& w : clean) {
            Exiv2::StringValue v(w);
            if (iptc.add(Exiv2::IptcKey(kIptcKeywords), &v) != 0) RaiseError(path + ": cannot add a keyword");
        }
        Exiv2::ExifData& exif = img->exifData();
        auto xp = exif.findKey(Exiv2::ExifKey(kXpKeywords));
        // The Windows field is rewritten only when the file already has one; it is never created.
        if (xp != exif.end()) {
            std::vector<uint8_t> u16 = Utf8ToUtf16Le(JoinKeywords(clean));
            Exiv2::DataValue v(u16.data(), long(u16.size()), Exiv2::invalidByteOrder, Exiv2::unsignedByte);
            xp->setValue(&v);
        }
        // writeMetadata rewrites the MemIo, whose contents are then the whole new file.
        img->writeMetadata();
        Exiv2::BasicIo& out = img->io();
        const long n = out.size();
        if (n <= 0) RaiseError(path + ": the rewritten file is empty");
        out.seek(0, Exiv2::BasicIo::beg);
        Exiv2::DataBuf buf = out.read(n);
        if (buf.size_ != n) RaiseError(path + ": cannot read back the rewritten file");
        rewritten.assign(buf.pData_, buf.pData_ + buf.size_);
    } catch (const Exiv2::AnyError& e) {
        RaiseError(path + ": cannot save the keywords (" + e.what() + ")");
    }
    // Outside the try, so errors from WriteReplacing pass through unchanged.
    WriteReplacing(path, rewritten.data(), rewritten.size(), st.st_mode);
}

} // namespace orlenza
