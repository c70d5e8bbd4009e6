/*
 * Reads and writes typed values as child elements of pugixml nodes, each value stored as the text
 * of an element named after it. The Write functions append one child holding formatted text, and
 * the Read functions find that child, join its text and parse it, falling back to a default when
 * the child is missing or does not parse. XmlFromString accepts element names that begin with a
 * digit by marking them before pugixml parses the text and restoring the names afterwards. The
 * traversals walk the tree iteratively, never recursing.
 */
#include "base/xmlcodec.h"

#include "base/error.h"
#include "base/numbers.h"

#include <algorithm>
#include <sstream>
#include <string>

namespace orlenza {

void WriteString(TXmlNode node, const char* name, std::string_view value) {
    auto c = node.append_child(name);
    // An empty value produces an element with no text child; ReadString then returns "" for it,
    // not the default.
    if (!value.empty()) c.append_child(pugi::node_pcdata).set_value(std::string(value).c_str());
}

void WriteBool(TXmlNode node, const char* name, bool value) { WriteString(node, name, value ? "true" : "false"); }
void WriteInt(TXmlNode node, const char* name, int64_t value) { WriteString(node, name, IntToStr(value)); }
void WriteFloat(TXmlNode node, const char* name, double value) { WriteString(node, name, FloatToXml(value)); }
void WriteColor(TXmlNode node, const char* name, TColor value) {
    // The colour is reinterpreted as unsigned, so a negative TColor is written as eight hex digits
    // rather than with a minus sign.
    WriteString(node, name, IntToHex(static_cast<uint32_t>(value), 8));
}
void WriteHex(TXmlNode node, const char* name, uint64_t value, int digits) {
    WriteString(node, name, IntToHex(value, digits));
}

std::string NodeText(TXmlNode node) {
    if (!node) return {};
    std::string s;
    // Joins every plain-text and CDATA child in order; nested elements and comments contribute
    // nothing.
    for (auto c : node.children())
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) s += c.value();
    return s;
}

std::string ReadString(TXmlNode node, const char* name, std::string_view def) {
    auto c = node.child(name);
    if (!c) return std::string(def);
    return NodeText(c);
}

bool ReadBool(TXmlNode node, const char* name, bool def) {
    auto c = node.child(name);
    if (!c) return def;
    // Both a missing element and text that does not parse return def.
    return ParseBool(NodeText(c)).value_or(def);
}

int64_t ReadInt(TXmlNode node, const char* name, int64_t def) {
    auto c = node.child(name);
    if (!c) return def;
    return ParseInt(NodeText(c)).value_or(def);
}

double ReadFloat(TXmlNode node, const char* name, double def) {
    auto c = node.child(name);
    if (!c) return def;
    return ParseFloat(NodeText(c)).value_or(def);
}

TColor ReadColor(TXmlNode node, const char* name, TColor def) {
    auto c = node.child(name);
    if (!c) return def;
    auto v = ParseInt(NodeText(c));
    if (!v) return def;
    // Goes through uint32_t so that only the low 32 bits of the parsed value are kept.
    return static_cast<TColor>(static_cast<uint32_t>(*v));
}

uint32_t ReadHex(TXmlNode node, const char* name, uint32_t def) {
    auto c = node.child(name);
    if (!c) return def;
    auto v = ParseInt(NodeText(c));
    if (!v) return def;
    return static_cast<uint32_t>(*v);
}

namespace {
struct StringWriter : pugi::xml_writer {
    std::string out;
    // Collects pugixml's output chunks into one string.
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};
} // namespace

std::string XmlToString(const pugi::xml_document& doc) {
    StringWriter w;
    // format_raw writes no indentation or line breaks; the result is UTF-8.
    doc.save(w, "", pugi::format_raw, pugi::encoding_utf8);
    return std::move(w.out);
}

namespace {

// Element names that begin with a digit ("0", "1", ... : the numbered guides
// of a page) are written as they are, but the parser takes a name only from a
// letter, '_' or ':'. Before parsing, such tags get kDigitNameMark in front,
// which is taken off the parsed elements again. Comments, CDATA sections,
// processing instructions and the document type are copied untouched.
constexpr std::string_view kDigitNameMark = "_orlenza-digit_";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// True when text holds a tag whose name begins with a digit.
bool HasDigitTags(std::string_view text) {
    // A quick scan that saves copying the text when no tag needs marking; a '<' inside a comment
    // may still trigger marking, which copies such sections unchanged.
    for (size_t i = text.find('<'); i != std::string_view::npos; i = text.find('<', i + 1)) {
        size_t j = i + 1;
        if (j < text.size() && text[j] == '/') ++j;
        if (j < text.size() && IsDigit(text[j])) return true;
    }
    return false;
}

std::string MarkDigitTags(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 256);
    size_t i = 0;
    // Copies from i through the end marker; an unterminated section copies the rest of the text.
    auto copyThrough = [&](std::string_view end) {
        size_t e = text.find(end, i);
        e = e == std::string_view::npos ? text.size() : e + end.size();
        out.append(text.substr(i, e - i));
        i = e;
    };
    while (i < text.size()) {
        size_t lt = text.find('<', i);
        if (lt == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, lt - i));
        i = lt;
        std::string_view rest = text.substr(i);
        if (rest.starts_with("<!--")) {
            copyThrough("-->");
        } else if (rest.starts_with("<![CDATA[")) {
            copyThrough("]]>");
        } else if (rest.starts_with("<?")) {
            copyThrough("?>");
        } else if (rest.starts_with("<!")) {
            // The document type, with an internal subset in brackets.
            size_t e = i + 2;
            int depth = 0;
            // Stops at the first '>' outside brackets, so a '>' inside the internal subset does
            // not end the declaration.
            while (e < text.size() && !(text[e] == '>' && depth == 0)) {
                if (text[e] == '[') ++depth;
                else if (text[e] == ']' && depth > 0) --depth;
                ++e;
            }
            // Includes the closing '>' and never reads past the end.
            e = std::min(e + 1, text.size());
            out.append(text.substr(i, e - i));
            i = e;
        } else {
            size_t j = i + 1;
            if (j < text.size() && text[j] == '/') ++j;
            out.append(text.substr(i, j - i));
            // Only '<' or '</' is copied here; the tag's remaining text is copied by the next
            // pass. Example: "<0>x</0>" becomes "<_orlenza-digit_0>x</_orlenza-digit_0>".
            if (j < text.size() && IsDigit(text[j])) out.append(kDigitNameMark);
            i = j;
        }
    }
    return out;
}

void UnmarkDigitNames(pugi::xml_node node) {
    // Iterative: the input is untrusted and may nest deeply.
    pugi::xml_node n = node.first_child();
    while (n) {
        if (n.type() == pugi::node_element) {
            std::string_view name = n.name();
            // Strips the mark from elements only, so text that merely starts with the mark is left
            // alone.
            if (name.starts_with(kDigitNameMark)) n.set_name(std::string(name.substr(kDigitNameMark.size())).c_str());
            // Goes down first, visiting nodes in document order.
            if (n.first_child()) {
                n = n.first_child();
                continue;
            }
        }
        while (n && !n.next_sibling() && n != node) n = n.parent();
        // Climbing back to the starting node ends the walk, so siblings of node are never visited.
        if (!n || n == node) break;
        n = n.next_sibling();
    }
}

} // namespace

void XmlFromString(pugi::xml_document& doc, std::string_view text) {
    // parse_ws_pcdata keeps whitespace-only text nodes and parse_declaration keeps the XML
    // declaration, so both survive a round trip.
    const unsigned options = pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_declaration;
    pugi::xml_parse_result res;
    bool marked = HasDigitTags(text);
    if (marked) {
        std::string copy = MarkDigitTags(text);
        // pugixml copies the buffer by default, so the local copy may be freed once load_buffer
        // returns.
        res = doc.load_buffer(copy.data(), copy.size(), options, pugi::encoding_auto);
    } else {
        res = doc.load_buffer(text.data(), text.size(), options, pugi::encoding_auto);
    }
    // Raises before unmarking, so doc is not restored after a failed parse.
    if (!res) RaiseError(std::string("XML parse error: ") + res.description());
    if (marked) UnmarkDigitNames(doc);
}

TXmlNode XmlNewDocument(pugi::xml_document& doc, const char* rootName) {
    // Discards any previous content before adding the declaration and the new root, which is
    // returned.
    doc.reset();
    auto decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    return doc.append_child(rootName);
}

// Counts element levels below node. Example: node containing <a><b/></a> gives 2; a node with only
// text children gives 0.
int XmlElementDepth(TXmlNode node) {
    int depth = 0, maxDepth = 0;
    TXmlNode n = node.first_child();
    while (n) {
        if (n.type() == pugi::node_element) {
            maxDepth = std::max(maxDepth, depth + 1);
            if (n.first_child()) {
                n = n.first_child();
                ++depth;
                continue;
            }
        }
        while (n && !n.next_sibling() && n != node) {
            n = n.parent();
            --depth;
        }
        // Stops when the climb reaches node or passes above it, so siblings of node are never
        // counted.
        if (!n || n == node || depth < 0) break;
        n = n.next_sibling();
    }
    return maxDepth;
}

} // namespace orlenza
