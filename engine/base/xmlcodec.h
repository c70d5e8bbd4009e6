#pragma once
// XML value codec shared by every class that writes itself to XML. Each value
// is a child element named after the property whose text is the value; it is
// written even when it equals the default, and a reader takes the default for a
// missing or unreadable element.
#include "base/types.h"

#include <pugixml.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace orlenza {

using TXmlNode = pugi::xml_node;

// Writers (append a child element).
void WriteString(TXmlNode node, const char* name, std::string_view value);
void WriteBool(TXmlNode node, const char* name, bool value);
void WriteInt(TXmlNode node, const char* name, int64_t value);
void WriteFloat(TXmlNode node, const char* name, double value);
// "$" and eight hexadecimal digits of the BGR value.
void WriteColor(TXmlNode node, const char* name, TColor value);
// "$" and `digits` hexadecimal digits.
void WriteHex(TXmlNode node, const char* name, uint64_t value, int digits);

// Readers (first child element of that name; default when missing/unreadable).
std::string ReadString(TXmlNode node, const char* name, std::string_view def = {});
bool ReadBool(TXmlNode node, const char* name, bool def);
int64_t ReadInt(TXmlNode node, const char* name, int64_t def);
double ReadFloat(TXmlNode node, const char* name, double def);
TColor ReadColor(TXmlNode node, const char* name, TColor def);
uint32_t ReadHex(TXmlNode node, const char* name, uint32_t def);

// Text of a node (no trimming), empty when missing.
std::string NodeText(TXmlNode node);

// The deepest element nesting below node, found without recursion (the
// readers that call it check untrusted files against a limit with it).
int XmlElementDepth(TXmlNode node);

// Whole documents: UTF-8 with the declaration <?xml version="1.0" encoding="UTF-8"?>,
// no indentation. Parsing preserves white space and never expands entities
// beyond the predefined ones; a parse error raises EdtpError.
std::string XmlToString(const pugi::xml_document& doc);
void XmlFromString(pugi::xml_document& doc, std::string_view text);
// Creates the declaration and a root element of the given name.
TXmlNode XmlNewDocument(pugi::xml_document& doc, const char* rootName);

} // namespace orlenza
