/*
 * Stores typed values as child elements of pugixml nodes, each value being the text of a child
 * named after the field. The readers return the caller's default when that child is missing or its
 * text does not parse. Booleans, integers, floats, colours and hex values go through shared string
 * conversions; colours are written as 8 hex digits. Whole documents are converted to and from
 * UTF-8 strings, and XmlNewDocument clears a document and gives it an XML declaration and a root
 * to write into.
 */
#include "core/xmlcodec.h"

#include "core/error.h"
#include "core/numbers.h"

#include <sstream>

namespace orlenza {

void WriteString(TXmlNode node, const char* name, std::string_view value) {
    auto c = node.append_child(name);
    // An empty value writes an element with no text node, which NodeText reads back as the empty
    // string.
    if (!value.empty()) c.append_child(pugi::node_pcdata).set_value(std::string(value).c_str());
}

void WriteBool(TXmlNode node, const char* name, bool value) { WriteString(node, name, value ? "true" : "false"); }
void WriteInt(TXmlNode node, const char* name, int64_t value) { WriteString(node, name, IntToStr(value)); }
void WriteFloat(TXmlNode node, const char* name, double value) { WriteString(node, name, FloatToXml(value)); }
void WriteColor(TXmlNode node, const char* name, TColor value) {
    WriteString(node, name, IntToHex(static_cast<uint32_t>(value), 8));
}
void WriteHex(TXmlNode node, const char* name, uint64_t value, int digits) {
    WriteString(node, name, IntToHex(value, digits));
}

// Joins only the direct text and CDATA children, so text split by comments is rejoined and the
// text of nested elements is ignored. A null node gives the empty string.
std::string NodeText(TXmlNode node) {
    if (!node) return {};
    std::string s;
    for (auto c : node.children())
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) s += c.value();
    return s;
}

std::string ReadString(TXmlNode node, const char* name, std::string_view def) {
    auto c = node.child(name);
    // Only a missing element gives the default; an empty element gives the empty string.
    if (!c) return std::string(def);
    return NodeText(c);
}

bool ReadBool(TXmlNode node, const char* name, bool def) {
    auto c = node.child(name);
    if (!c) return def;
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
    // The parsed integer is truncated to 32 bits. ReadHex does the same.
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
// Collects pugixml's output chunks in a single string.
struct StringWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};
} // namespace

std::string XmlToString(const pugi::xml_document& doc) {
    StringWriter w;
    // format_raw writes no indentation and no newlines between elements.
    doc.save(w, "", pugi::format_raw, pugi::encoding_utf8);
    return std::move(w.out);
}

void XmlFromString(pugi::xml_document& doc, std::string_view text) {
    auto res = doc.load_buffer(text.data(), text.size(),
                               pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_declaration,
                               pugi::encoding_auto);
    if (!res) RaiseError(std::string("XML parse error: ") + res.description());
}

TXmlNode XmlNewDocument(pugi::xml_document& doc, const char* rootName) {
    // Clears any earlier content before the declaration is added.
    doc.reset();
    auto decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    return doc.append_child(rootName);
}

} // namespace orlenza
