/*
 * Reads the XML companion files kept beside pictures, which may hold plain XML or a zlib stream of
 * it. LoadCompanionFile reads the whole file within a size limit and hands the bytes to
 * ParseCompanionXml. That function inflates when needed, strips a byte-order mark and a
 * declaration, and wraps the text in the given root element so that several top-level elements
 * still parse. Faults in the content are raised as errors that name the file as damaged.
 */
#include "core/companion_file.h"

#include "base/error.h"
#include "images/resource.h"
#include "project/export_pages.h"
#include "project/project_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace orlenza {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Plain XML starts with '<' at the first byte or right after a byte-order
// mark (leading blanks of hand-made files allowed); anything else is taken
// for a zlib stream.
bool IsPlainXml(std::string_view b) {
    // The mark is skipped before the blanks, so a blank placed before the mark makes the text not
    // XML.
    if (b.substr(0, 3) == kBom) b.remove_prefix(3);
    size_t i = 0;
    while (i < b.size() && IsBlank(b[i])) ++i;
    return i < b.size() && b[i] == '<';
}

[[noreturn]] void Damaged(const std::string& what, const char* why) {
    RaiseError("The file is damaged: " + what + " (" + why + ")");
}

} // namespace

std::string CompanionOf(const std::string& pictureFile, const char* ext) { return CompanionFileName(pictureFile, ext); }

TXmlNode ParseCompanionXml(std::string_view bytes, const char* rootName, pugi::xml_document& doc,
                           const std::string& what) {
    std::string inflated;
    std::string_view text = bytes;
    if (!IsPlainXml(bytes)) {
        // Empty input is not plain XML, so it is caught here rather than passed to the inflater.
        if (bytes.empty()) Damaged(what, "empty");
        // Text packs at most about 1000 : 1; a stream claiming more is a bomb.
        const int64_t cap = std::min<int64_t>(kMaxCompanionXml, int64_t(bytes.size()) * 1100 + 4096);
        try {
            inflated = ZlibInflate(std::string(bytes), cap);
        } catch (const EdtpError&) {
            Damaged(what, "neither XML nor a zlib stream of it");
        }
        if (!IsPlainXml(inflated)) Damaged(what, "not XML");
        text = inflated;
    } else if (int64_t(bytes.size()) > kMaxCompanionXml) {
        Damaged(what, "too large");
    }
    if (text.substr(0, 3) == kBom) text.remove_prefix(3);
    // A declaration goes before the wrapping root.
    size_t lead = 0;
    while (lead < text.size() && IsBlank(text[lead])) ++lead;
    // Only a declaration right after the leading blanks is cut, up to and including its "?>",
    // since a declaration inside the wrapper would be malformed XML.
    if (text.compare(lead, 5, "<?xml") == 0) {
        size_t end = text.find("?>", lead);
        if (end == std::string_view::npos) Damaged(what, "unterminated declaration");
        text.remove_prefix(end + 2);
    }
    std::string wrapped;
    wrapped.reserve(text.size() + 2 * std::strlen(rootName) + 5);
    wrapped.append("<").append(rootName).append(">");
    wrapped.append(text);
    wrapped.append("</").append(rootName).append(">");
    // The inflated copy is freed before parsing, since wrapped holds its own copy of the text.
    inflated.clear();
    inflated.shrink_to_fit();
    try {
        XmlFromString(doc, wrapped);
    } catch (const EdtpError&) {
        Damaged(what, "malformed XML");
    }
    TXmlNode root = doc.document_element();
    if (!root) Damaged(what, "no content");
    // A file that had the root already: its own element counts.
    TXmlNode only;
    int elements = 0;
    // Only element children count; text and comment nodes are skipped.
    for (TXmlNode c = root.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && ++elements == 1) only = c;
    // A file that already had the root parses as the root inside the wrapper. With exactly one
    // element child of that name, the inner element is used, so both forms give the same root.
    if (elements == 1 && std::strcmp(only.name(), rootName) == 0) root = only;
    if (XmlElementDepth(root) > kMaxCompanionDepth) Damaged(what, "nested too deeply");
    return root;
}

TXmlNode LoadCompanionFile(const std::string& fileName, const char* rootName, pugi::xml_document& doc) {
    if (!RegularFileExists(fileName)) RaiseError(FormatMsg("File does not exist: %s", fileName));
    std::error_code ec;
    const auto size = std::filesystem::file_size(fileName, ec);
    if (ec) RaiseError(FormatMsg("Cannot read %s", fileName));
    // The size is checked before reading, so an oversized file is never loaded into memory.
    if (int64_t(size) > kMaxCompanionFile) Damaged(fileName, "too large");
    FILE* f = std::fopen(fileName.c_str(), "rb");
    if (!f) RaiseError(FormatMsg("Cannot read %s", fileName));
    std::string data(size_t(size), '\0');
    // A zero size skips fread. A short read keeps only the bytes it got, and only a stream error
    // fails.
    const size_t got = size ? std::fread(data.data(), 1, data.size(), f) : 0;
    const bool bad = std::ferror(f);
    std::fclose(f);
    if (bad) RaiseError(FormatMsg("Cannot read %s", fileName));
    data.resize(got);
    return ParseCompanionXml(data, rootName, doc, fileName);
}

} // namespace orlenza
