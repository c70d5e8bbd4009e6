// TdtpDocument: cut, copy and paste through the "Selection" XML, on the host's
// clipboard or in the document's private string.
//
// Pasted text is untrusted: it may come from another program or another
// document. It is taken apart completely (strict Base64, the bounds-checked
// binary form, the XML, the stream names) before anything changes, and a text
// with any fault pastes nothing. Archive streams of pasted shapes are written
// only under freshly generated names, and the shapes' references are pointed
// at them, so that a paste can neither overwrite a stream of the document nor
// make two shapes share one (deleting one would delete the other's data).
#include "base/base64.h"
#include "base/error.h"
#include "base/storage.h"
#include "core/document.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string_view>

namespace orlenza {

namespace {

std::string Fold(const std::string& s) {
    std::string r = s;
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return r;
}

// The extension of a generated stream name ("TMP1234567.jpg" -> ".jpg"),
// or "" when it has none or an unusual one.
std::string StreamExtension(const std::string& name) {
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot < 3) return {};
    std::string ext = name.substr(dot);
    if (ext.size() < 2 || ext.size() > 9) return {};
    for (size_t i = 1; i < ext.size(); ++i) {
        char c = ext[i];
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!ok) return {};
    }
    return ext;
}

// The element's own text: its text and CDATA children, joined.
std::string OwnText(TXmlNode node) {
    std::string s;
    for (TXmlNode c = node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) s += c.value();
    return s;
}

struct TPasteItem {
    std::string ClassName;
    TShapeBinaryForm Form;
    std::unique_ptr<pugi::xml_document> Xml;
};

// What a paste has taken so far, against the limits.
struct TPasteBudget {
    size_t Elements = 0;
    size_t Streams = 0;
};

// Every element starts with "<", so counting them bounds the elements before
// a document is built.
size_t CountTags(std::string_view text) { return size_t(std::count(text.begin(), text.end(), '<')); }

// Takes one "shape" element apart; false when anything in it is malformed.
bool ReadPasteItem(TXmlNode element, TPasteItem& item, TPasteBudget& budget) {
    item.ClassName = ReadString(element, "ClassName", "");
    std::optional<std::string> bin = Base64Decode(OwnText(element));
    if (!bin) return false;
    try {
        item.Form = ParseShapeBinaryForm(*bin);
    } catch (const EdtpError&) {
        return false;
    }
    // Only generated resource names travel with a shape; anything else would
    // be a document's own stream ("Index.xml", pages, thumbnails, fonts).
    for (auto& [name, bytes] : item.Form.Streams)
        if (!TsdStorage::StreamIsUnique(name)) return false;
    budget.Streams += item.Form.Streams.size();
    budget.Elements += CountTags(item.Form.Xml);
    if (budget.Streams > kMaxPasteStreams || budget.Elements > kMaxPasteElements) return false;
    item.Xml = std::make_unique<pugi::xml_document>();
    try {
        XmlFromString(*item.Xml, item.Form.Xml);
    } catch (const EdtpError&) {
        return false;
    }
    TXmlNode root = item.Xml->document_element();
    if (!root || XmlElementDepth(root) > kMaxPasteXmlDepth) return false;
    return true;
}

} // namespace

std::string TdtpDocument::SelectionToXml() const {
    TdtpPage* page = CurrentPage();
    if (!page || SelectionCount() == 0) return {};
    pugi::xml_document doc;
    TXmlNode root = XmlNewDocument(doc, "Selection");
    for (auto& s : page->ShapeList()) {
        if (!s->Selected()) continue;
        TXmlNode e = root.append_child("shape");
        WriteString(e, "ClassName", s->ClassName());
        // The Base64 lines start on a line of their own.
        std::string b64 = "\n" + Base64Encode(s->AsBinaryString(), 76, "\n") + "\n";
        e.append_child(pugi::node_pcdata).set_value(b64.c_str(), b64.size());
    }
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_indent, pugi::encoding_utf8);
    return out.str();
}

int TdtpDocument::PasteXml(const std::string& text) {
    TdtpPage* page = CurrentPage();
    if (!page || !FArchive || text.empty() || text.size() > kMaxPasteTextSize) return 0;
    TPasteBudget budget;
    budget.Elements = CountTags(text);
    if (budget.Elements > kMaxPasteElements) return 0;
    pugi::xml_document doc;
    try {
        XmlFromString(doc, text);
    } catch (const EdtpError&) {
        return 0;
    }
    TXmlNode root = doc.document_element();
    if (!root || std::string(root.name()) != "Selection" || !root.first_child()) return 0;

    // Take every shape apart before anything changes.
    std::vector<TPasteItem> items;
    for (TXmlNode e = root.child("shape"); e; e = e.next_sibling("shape")) {
        TPasteItem item;
        if (!ReadPasteItem(e, item, budget)) return 0;
        items.push_back(std::move(item));
    }
    doc.reset();
    if (items.empty()) return 0;

    ClearSelection();
    int pasted = 0;
    // Folded names handed out by this paste; names given to empty streams are
    // not in the archive, so the archive alone cannot keep them unique.
    std::set<std::string> handedOut;
    for (TPasteItem& item : items) {
        auto created = CreateShapeByClassName(item.ClassName);
        TdtpShape* shape = created.get();
        std::vector<std::string> written;
        std::set<std::string> mine; // folded names given to this shape
        auto freshName = [&](const std::string& oldName) {
            std::string ext = StreamExtension(oldName);
            for (;;) {
                std::string n = FArchive->GetUniqueStreamName(ext);
                if (handedOut.insert(Fold(n)).second) {
                    mine.insert(Fold(n));
                    return n;
                }
            }
        };
        auto undoThisShape = [&] {
            int at = page->ShapeIndexOf(shape);
            if (at >= 0) page->ShapeDelete(at);
            for (auto& n : written) ArchiveDeleteStream(n);
            ResumeRecording();
        };
        // The insertion is recorded once, after the content has loaded.
        PauseRecording();
        int index = -1;
        try {
            index = page->ShapeAdd(std::move(created));
            std::map<std::string, std::string> renames;
            std::set<std::string> seen;
            for (auto& [name, bytes] : item.Form.Streams) {
                if (!seen.insert(Fold(name)).second) continue; // the first of duplicates counts
                std::string n = freshName(name);
                renames[name] = n;
                if (!bytes.empty()) {
                    ArchiveWriteStream(n, bytes);
                    written.push_back(n);
                }
            }
            shape->LoadFromXml(item.Xml->document_element());
            shape->RenameArchiveResources(renames);
            // A reference the form did not carry a stream for would point at
            // whatever the document holds under that name: give it a fresh
            // name that names nothing.
            std::vector<std::string> used;
            shape->AddArchiveResourceNames(used);
            std::map<std::string, std::string> strays;
            for (auto& n : used)
                if (!mine.count(Fold(n)) && !strays.count(n)) strays[n] = freshName(n);
            if (!strays.empty()) shape->RenameArchiveResources(strays);
            // A carried stream that nothing refers to would stay behind after
            // the shape is gone.
            std::set<std::string> usedFolded;
            for (auto& n : used) usedFolded.insert(Fold(n));
            for (auto it = written.begin(); it != written.end();) {
                if (usedFolded.count(Fold(*it))) {
                    ++it;
                } else {
                    ArchiveDeleteStream(*it);
                    it = written.erase(it);
                }
            }
            shape->AfterLoad();
        } catch (const std::bad_alloc&) {
            undoThisShape();
            throw;
        } catch (const std::exception&) {
            // A shape whose content its class refuses is left out.
            undoThisShape();
            continue;
        }
        ResumeRecording();
        page->UndoAddInteger(cmdShapeDelete, "", index);
        item.Xml.reset();
        shape->AfterPaste();
        shape->Regenerate();
        shape->SetSelected(true);
        ++pasted;
    }
    if (OnShapeListChanged) OnShapeListChanged();
    return pasted;
}

void TdtpDocument::Copy() {
    CheckNotWorking();
    if (!HasSelection()) return;
    std::string xml = SelectionToXml();
    // A document without a window has no system clipboard: it keeps its own.
    if (FUseClipboard && FScreen) FScreen->SetClipboardText(xml);
    else FInternalClipboard = std::move(xml);
    FClipboardPage = CurrentPage();
}

void TdtpDocument::Cut() {
    CheckNotWorking();
    if (!HasSelection()) return;
    TUndoGroup group(*this);
    Copy();
    DeleteSelectedShapes();
    // Pasting a cut puts the shapes back at their old place.
    FClipboardPage = nullptr;
}

void TdtpDocument::Paste() {
    CheckNotWorking();
    TUndoGroup group(*this);
    std::string text = FUseClipboard && FScreen ? FScreen->ClipboardText() : FInternalClipboard;
    int pasted = PasteXml(text);
    // A text that pastes nothing leaves the clipboard and the selection alone.
    if (pasted == 0) return;
    TdtpPage* page = CurrentPage();
    if (page && page == FClipboardPage) {
        for (auto& s : page->ShapeList()) {
            if (!s->Selected()) continue;
            TFloatPoint off = s->PasteOffset();
            s->SetLeft(s->Left() + off.X);
            s->SetTop(s->Top() + off.Y);
        }
    }
    FClipboardPage = page;
    // The clipboard now holds the moved copies: the next paste lands a further
    // offset away.
    Copy();
}

int TdtpDocument::PasteClipboardText(const std::string& text, TFloatPoint centre) {
    CheckNotWorking();
    TUndoGroup group(*this);
    const int pasted = PasteXml(text);
    TdtpPage* page = CurrentPage();
    if (pasted == 0 || !page || !std::isfinite(centre.X) || !std::isfinite(centre.Y)) return pasted;
    bool any = false;
    TFloatRect box;
    for (auto& s : page->ShapeList()) {
        if (!s->Selected()) continue;
        const TFloatRect r = s->ParentRect();
        box = any ? TFloatRect(std::min(box.Left, r.Left), std::min(box.Top, r.Top), std::max(box.Right, r.Right),
                               std::max(box.Bottom, r.Bottom))
                  : r;
        any = true;
    }
    if (!any) return pasted;
    const float dx = centre.X - (box.Left + box.Right) / 2, dy = centre.Y - (box.Top + box.Bottom) / 2;
    if (!std::isfinite(dx) || !std::isfinite(dy)) return pasted;
    for (auto& s : page->ShapeList())
        if (s->Selected()) {
            s->SetLeft(s->Left() + dx);
            s->SetTop(s->Top() + dy);
        }
    return pasted;
}

int TdtpDocument::DuplicateSelection() {
    CheckNotWorking();
    if (!HasSelection()) return 0;
    TUndoGroup group(*this);
    return PasteXml(SelectionToXml());
}

bool TdtpDocument::HasClipboardData() const {
    if (FUseClipboard && FScreen) return FScreen->ClipboardText().compare(0, 5, "<?xml") == 0;
    return !FInternalClipboard.empty();
}

} // namespace orlenza
