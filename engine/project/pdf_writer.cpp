/*
 * Writes a PDF 1.4 file front to back as calls arrive, and records in FOffsets the byte offset
 * where each numbered object starts so Close can emit the cross-reference table. Objects 1 to 3
 * (catalogue, page tree, information) are reserved at construction but written only by Close, and
 * images, content streams and pages take the numbers after them as they are made. Calls nest as
 * BeginPage, then DrawImage or BeginImage, ImageRows and EndImage any number of times, then
 * EndPage, repeated per page, with Close last. FInPage and FEncoder hold that order by raising
 * errors.
 */
#include "project/pdf_writer.h"

#include "base/error.h"

#include <charconv>
#include <cmath>
#include <ctime>

namespace orlenza {

namespace {

// A number as PDF writes it: plain decimal, at most four decimals, no
// exponent, locale-independent.
std::string Num(double v) {
    // Rounds to four decimals in fixed notation, then strips trailing zeros and a bare point: 12.5
    // gives "12.5000" and then "12.5", and 3.0 gives "3". -0.00001 gives "-0.0000", is trimmed to
    // "-0" and then becomes "0". Infinities and NaN are written as 0.
    if (!std::isfinite(v)) v = 0;
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 4);
    std::string s(buf, r.ptr);
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    if (s == "-0" || s.empty()) s = "0";
    return s;
}

// A text string of the Info dictionary: UTF-16BE with its byte-order mark,
// written in hexadecimal (no escaping questions).
std::string HexTextString(const std::string& utf8) {
    std::u16string u;
    for (size_t i = 0; i < utf8.size();) {
        auto c = uint8_t(utf8[i]);
        uint32_t cp = 0xFFFD;
        // The lead byte fixes the sequence length. A stray continuation byte (0x80 to 0xBF) counts
        // as a one-byte sequence and becomes U+FFFD.
        size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        // A sequence running past the end of the string becomes U+FFFD and consumes only its lead
        // byte, so the bytes after it are decoded afresh.
        if (i + len <= utf8.size()) {
            if (len == 1) cp = c < 0x80 ? c : 0xFFFD;
            else {
                // The mask keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three,
                // 0x07 for four.
                cp = c & (0xFF >> (len + 1));
                bool ok = true;
                for (size_t k = 1; k < len; ++k) {
                    auto d = uint8_t(utf8[i + k]);
                    ok &= (d & 0xC0) == 0x80;
                    cp = (cp << 6) | (d & 0x3F);
                }
                // Bad continuation bytes, values above U+10FFFF and surrogate values all become
                // U+FFFD, while all len bytes are still skipped.
                if (!ok || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) cp = 0xFFFD;
            }
        } else {
            len = 1;
        }
        i += len;
        // Code points past U+FFFF become a surrogate pair. U+1F600 minus 0x10000 is 0xF600, which
        // gives 0xD83D (0xD800 + 0x3D) and 0xDE00 (0xDC00 + 0x200).
        if (cp >= 0x10000) {
            cp -= 0x10000;
            u += char16_t(0xD800 + (cp >> 10));
            u += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            u += char16_t(cp);
        }
    }
    static const char* hex = "0123456789ABCDEF";
    std::string out = "<FEFF";
    // Each UTF-16 unit becomes four hex digits, most significant nibble first.
    for (char16_t ch : u)
        for (int shift = 12; shift >= 0; shift -= 4) out += hex[(ch >> shift) & 15];
    out += ">";
    return out;
}

} // namespace

// 25.4 mm is one inch of 72 points, so A4's 210 mm width gives about 595.28 points.
double MmToPoints(double mm) { return mm / 25.4 * 72.0; }

TPdfWriter::TPdfWriter(const std::string& fileName) : FOut(fileName) {
    // Index 0 stands for the free entry of the cross-reference table, and 1 to 3 are kept for the
    // objects Close writes, so the first number NewObject gives is 4.
    FOffsets.resize(4, 0); // 1 catalogue, 2 page tree, 3 information
    // The binary comment tells transfer programs that the file is binary.
    Write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
}

TPdfWriter::~TPdfWriter() = default;

int TPdfWriter::NewObject() {
    // The offset stays 0 until StartObject records where the object begins.
    FOffsets.push_back(0);
    return int(FOffsets.size()) - 1;
}

void TPdfWriter::StartObject(int number) {
    // The offset is taken before the "N 0 obj" header, which is where the cross-reference entry
    // must point.
    FOffsets[size_t(number)] = std::ftell(FOut.File());
    Write(std::to_string(number) + " 0 obj\n");
}

void TPdfWriter::Write(const std::string& s) {
    // A short write calls CheckWrite, which raises only when the stream's error flag is set.
    if (!s.empty() && std::fwrite(s.data(), 1, s.size(), FOut.File()) != s.size()) CheckWrite();
}

void TPdfWriter::CheckWrite() {
    if (std::ferror(FOut.File())) RaiseError(FormatMsg("Cannot write %s", FOut.Target()));
}

void TPdfWriter::BeginPage(double widthPt, double heightPt) {
    if (FInPage) RaiseError("PDF page not ended");
    // The range is tested in negated form so NaN sizes fail too. 14400 points is 200 inches.
    if (!(widthPt >= 1 && widthPt <= 14400 && heightPt >= 1 && heightPt <= 14400))
        RaiseError("The page is too large for a PDF file (at most 5 m on a side)");
    FInPage = true;
    FPageW = widthPt;
    FPageH = heightPt;
    // Each page starts with no drawing operators and no image resources, so /Im indices restart at
    // 0 on every page.
    FContent.clear();
    FPageImages.clear();
}

void TPdfWriter::BeginImage(int width, int height, const TPdfRect& place, const TJpegStreamOptions& opt) {
    // The encoder check also rejects an image begun inside another one, since a single encoder
    // writes into the file.
    if (!FInPage || FEncoder) RaiseError("PDF image outside a page");
    FImageObject = NewObject();
    FImageLengthObject = NewObject();
    StartObject(FImageObject);
    // The stream's length is an object of its own, written after the
    // stream: the encoder's output goes into the file as it is produced.
    Write("<< /Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
          std::to_string(height) + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode /Length " +
          std::to_string(FImageLengthObject) + " 0 R >>\nstream\n");
    CheckWrite();
    // The position just after "stream\n" is where the JPEG bytes begin, and EndImage measures the
    // stream's length from it.
    FImageStart = std::ftell(FOut.File());
    TJpegStreamOptions o = opt;
    o.Dpi = 0;
    // The encoder writes straight into the same FILE, so nothing else may be written between
    // BeginImage and EndImage.
    FEncoder = std::make_unique<TJpegStreamEncoder>();
    FEncoder->Begin(FOut.File(), width, height, o);
    // PDF's image space is the unit square; the page's y axis points up.
    int index = int(FPageImages.size());
    FPageImages.push_back(FImageObject);
    // PDF measures y from the page's bottom. On a page 842 points high, a rectangle at Top 100
    // with Height 200 puts the image's lower-left corner at y = 842 - 300 = 542.
    double y = FPageH - (place.Top + place.Height);
    // The cm matrix scales the unit square to the rectangle's width and height and moves it to its
    // lower-left corner. q and Q keep that transform from reaching later images.
    FContent += "q " + Num(place.Width) + " 0 0 " + Num(place.Height) + " " + Num(place.Left) + " " + Num(y) +
                " cm /Im" + std::to_string(index) + " Do Q\n";
}

void TPdfWriter::ImageRows(const TBitmap32& strip) {
    if (!FEncoder) RaiseError("PDF image not begun");
    FEncoder->Rows(strip);
    CheckWrite();
}

void TPdfWriter::EndImage() {
    if (!FEncoder) RaiseError("PDF image not begun");
    FEncoder->Finish();
    FEncoder.reset();
    CheckWrite();
    // The length covers only the encoder's bytes and is measured before the "\nendstream" that
    // follows.
    long length = std::ftell(FOut.File()) - FImageStart;
    Write("\nendstream\nendobj\n");
    // The length object is written after the stream that refers to it, and the cross-reference
    // table finds it by its recorded offset.
    StartObject(FImageLengthObject);
    Write(std::to_string(length) + "\nendobj\n");
    CheckWrite();
}

void TPdfWriter::DrawImage(const TBitmap32& bmp, const TPdfRect& place, const TJpegStreamOptions& opt) {
    BeginImage(bmp.Width(), bmp.Height(), place, opt);
    ImageRows(bmp);
    EndImage();
}

void TPdfWriter::EndPage() {
    if (!FInPage || FEncoder) RaiseError("PDF page not begun");
    int content = NewObject();
    StartObject(content);
    // FContent holds only ASCII operators, so its byte count is the stream's /Length.
    Write("<< /Length " + std::to_string(FContent.size()) + " >>\nstream\n" + FContent + "endstream\nendobj\n");
    int page = NewObject();
    StartObject(page);
    std::string xobjects;
    // The names /Im0, /Im1 and so on map, in placement order, to the image objects, matching the
    // Do operators of the content stream.
    for (size_t i = 0; i < FPageImages.size(); ++i)
        xobjects += "/Im" + std::to_string(i) + " " + std::to_string(FPageImages[i]) + " 0 R ";
    // Parent 2 0 R is the page tree that Close writes as object 2.
    Write("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + Num(FPageW) + " " + Num(FPageH) +
          "] /Resources << /ProcSet [/PDF /ImageC] /XObject << " + xobjects + ">> >> /Contents " +
          std::to_string(content) + " 0 R >>\nendobj\n");
    CheckWrite();
    FPageObjects.push_back(page);
    FInPage = false;
}

void TPdfWriter::Close() {
    if (FInPage || FEncoder) RaiseError("PDF page not ended");
    if (FPageObjects.empty()) RaiseError("The PDF has no pages");
    // The reserved objects are written last, so they sit later in the file than higher-numbered
    // objects. The table is ordered by number, not by position.
    StartObject(1);
    Write("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    StartObject(2);
    std::string kids;
    for (int p : FPageObjects) kids += std::to_string(p) + " 0 R ";
    Write("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(FPageObjects.size()) + " >>\nendobj\n");
    StartObject(3);
    char date[32] = "";
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    // The date is in UTC. If gmtime_r fails, CreationDate is written empty.
    if (gmtime_r(&now, &tm)) std::strftime(date, sizeof date, "D:%Y%m%d%H%M%SZ", &tm);
    std::string info = "<< /Producer (Orlenza) /CreationDate (" + std::string(date) + ")";
    if (!Title.empty()) info += " /Title " + HexTextString(Title);
    Write(info + " >>\nendobj\n");
    long xref = std::ftell(FOut.File());
    Write("xref\n0 " + std::to_string(FOffsets.size()) + "\n0000000000 65535 f \n");
    char line[24];
    for (size_t i = 1; i < FOffsets.size(); ++i) {
        // Each entry is exactly 20 bytes: a ten-digit offset, a space, a five-digit generation, a
        // space, "n", a space and a newline.
        std::snprintf(line, sizeof line, "%010ld 00000 n \n", FOffsets[i]);
        Write(line);
    }
    // /Size counts object 0, so it equals FOffsets.size().
    Write("trailer\n<< /Size " + std::to_string(FOffsets.size()) + " /Root 1 0 R /Info 3 0 R >>\nstartxref\n" +
          std::to_string(xref) + "\n%%EOF\n");
    CheckWrite();
    // Commit is reached only after every write has passed CheckWrite.
    FOut.Commit();
}

} // namespace orlenza
