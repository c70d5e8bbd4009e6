// Clipboard paste: any text is pasted into a fresh document that already holds
// the document's own streams. A text that pastes nothing changes nothing; a
// text that pastes writes only freshly named resource streams, gives no two
// shapes one stream, and undoes and redoes exactly.
#include "base/error.h"
#include "base/storage.h"
#include "core/document.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

using namespace orlenza;

namespace {

// A shape that keeps a resource in an archive stream, so that pasted stream
// references are exercised.
class TFuzzResourceShape : public TdtpShape {
public:
    const char* ClassName() const override { return "TFuzzResourceShape"; }
    std::unique_ptr<TdtpShape> NewInstance() const override { return std::make_unique<TFuzzResourceShape>(); }
    std::string FStream;
    void SaveToXml(TXmlNode node) const override {
        TdtpShape::SaveToXml(node);
        WriteString(node, "Stream", FStream);
    }
    void LoadFromXml(TXmlNode node) override {
        TdtpShape::LoadFromXml(node);
        FStream = ReadString(node, "Stream", "");
    }
    void AddArchiveResourceNames(std::vector<std::string>& names) const override {
        TdtpShape::AddArchiveResourceNames(names);
        if (!FStream.empty()) names.push_back(FStream);
    }
    void RenameArchiveResources(const std::map<std::string, std::string>& oldToNew) override {
        TdtpShape::RenameArchiveResources(oldToNew);
        auto it = oldToNew.find(FStream);
        if (it != oldToNew.end()) FStream = it->second;
    }
};

class FuzzDoc : public TdtpDocument {
public:
    using TdtpDocument::PasteXml;
    using TdtpDocument::SelectionToXml;
};

std::string PageXml(const TdtpDocument& doc) {
    pugi::xml_document x;
    auto root = XmlNewDocument(x, "shape");
    doc.CurrentPage()->SaveToXml(root);
    return XmlToString(x);
}

std::map<std::string, std::string> Streams(TdtpDocument& doc) {
    std::map<std::string, std::string> m;
    for (auto& info : doc.Archive()->StreamList()) m[info.Name] = doc.ArchiveReadStream(info.Name);
    return m;
}

void Fail(const char* what, int line) {
    std::fprintf(stderr, "fuzz_paste: %s (line %d)\n", what, line);
    std::abort();
}
#define Check(x) ((x) ? (void)0 : Fail(#x, __LINE__))

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = [] {
        RegisterCoreShapeClasses();
        RegisterShapeClass("TFuzzResourceShape", &MakeShape<TFuzzResourceShape>);
        return true;
    }();
    (void)registered;

    FuzzDoc doc;
    doc.ArchiveWriteStream("Index.xml", "<index/>");
    doc.ArchiveWriteStream("Page0001.xml", "<page/>");
    doc.ArchiveWriteStream("TMP0000001.dat", "owned by nobody on this page");
    const std::string before = PageXml(doc);
    const auto streamsBefore = Streams(doc);

    const std::string text(reinterpret_cast<const char*>(data), size);
    int pasted;
    try {
        TUndoGroup group(doc);
        pasted = doc.PasteXml(text);
    } catch (const EdtpError&) {
        std::abort(); // pasting reports failure by pasting nothing
    }
    if (pasted == 0) {
        Check(PageXml(doc) == before);
        Check(Streams(doc) == streamsBefore);
        Check(doc.UndoCount() == 0);
        return 0;
    }
    Check(doc.ShapeCount() == pasted);

    // The document's own streams are untouched; new ones have generated names
    // and belong to one shape each.
    const auto streamsAfter = Streams(doc);
    for (auto& [name, bytes] : streamsBefore) Check(streamsAfter.count(name) && streamsAfter.at(name) == bytes);
    for (auto& [name, bytes] : streamsAfter) Check(streamsBefore.count(name) || TsdStorage::StreamIsUnique(name));
    std::set<std::string> used;
    for (int i = 0; i < doc.ShapeCount(); ++i) {
        std::vector<std::string> names;
        doc.Shapes(i)->AddArchiveResourceNames(names);
        for (auto& n : names) Check(used.insert(n).second && !streamsBefore.count(n));
    }

    // One undo takes the whole paste back; redo brings it back as it was.
    const std::string after = PageXml(doc);
    doc.Undo();
    Check(PageXml(doc) == before);
    Check(Streams(doc) == streamsBefore);
    doc.Redo();
    Check(PageXml(doc) == after);
    Check(Streams(doc) == streamsAfter);

    // What was pasted copies and pastes again.
    for (int i = 0; i < doc.ShapeCount(); ++i) doc.Shapes(i)->SetSelected(true);
    const std::string again = doc.SelectionToXml();
    const int selected = doc.SelectionCount();
    Check(doc.PasteXml(again) == selected);
    return 0;
}
