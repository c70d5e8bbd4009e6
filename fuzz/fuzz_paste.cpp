// Clipboard paste: any text is pasted into a fresh document that already holds
// the document's own streams. A text that pastes nothing changes nothing; a
// text that pastes writes only freshly named resource streams, gives no two
// shapes one stream, and undoes and redoes exactly. Deleting the effects of
// the pasted shapes undoes exactly too (the effect blob written and read
// back), and the same bytes read as an effect blob by the undo step of an
// effect deletion either insert one effect or are refused, changing nothing.
#include "base/error.h"
#include "base/storage.h"
#include "core/document.h"
#include "effects/effect_blob.h"
#include "effects/effect_shape.h"
#include "project/engine_setup.h"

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

namespace {

// The bytes as the blob of an effect deletion's undo step: one effect more,
// or an error and no change.
void InsertAsEffectBlob(const std::string& bytes) {
    static const char* const classes[] = {"TdtpShadowEffect", "TdtpReflectionEffect", "TdtpTransparentEffect",
                                          "TdtpEffect", "TdtpFutureEffect"};
    TdtpDocument doc;
    auto owned = std::make_unique<TdtpEffectShape>();
    TdtpEffectShape* shape = owned.get();
    doc.CurrentPage()->ShapeAdd(std::move(owned));
    shape->SetDocBounds(0, 0, 20, 10);
    std::string stream(4, '\0');
    uint32_t n = uint32_t(bytes.size());
    for (int i = 0; i < 4; ++i) stream[size_t(i)] = char((n >> (8 * i)) & 0xFF);
    stream += bytes;
    const char* cls = classes[bytes.size() % (sizeof classes / sizeof classes[0])];
    TdtpCommand c(cmdEffectInsert, shape->SessionRef(), "0", cls, stream);
    try {
        shape->PerformCommand(c);
    } catch (const EdtpError&) {
        Check(shape->EffectCount() == 0);
        return;
    }
    Check(shape->EffectCount() == 1);
    // What was read writes a blob that reads back to the same effect.
    TdtpEffect& e = *shape->Effects(0);
    std::string blob = MakeEffectBlob(e, &doc);
    auto again = e.NewInstance();
    LoadEffectBlob(*again, blob, &doc);
    Check(MakeEffectBlob(*again, &doc) == blob);
    // And it draws, when its margins leave the cache small.
    if (double(shape->CurbedWidth()) * shape->CurbedHeight() > 20000) return;
    TBitmap32 target(16, 16);
    TDeviceContext dc;
    dc.DeviceType = dtPrinter;
    dc.ActualDpm = dc.CacheDpm = 1.5f;
    shape->Render(target, TFloatRect(-50, -50, 50, 50), false, dc);
}

} // namespace

// fontconfig keeps its configuration, read once when a text (a placeholder's
// hint among them) looks up its face, until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = [] {
        RegisterEngineClasses();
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
    InsertAsEffectBlob(text);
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
        std::set<std::string> own(names.begin(), names.end()); // a shape may name a stream twice
        for (auto& n : own) Check(used.insert(n).second && !streamsBefore.count(n));
    }

    // One undo takes the whole paste back; redo brings it back as it was.
    const std::string after = PageXml(doc);
    doc.Undo();
    Check(PageXml(doc) == before);
    Check(Streams(doc) == streamsBefore);
    doc.Redo();
    Check(PageXml(doc) == after);
    Check(Streams(doc) == streamsAfter);

    // Deleting every effect of the pasted shapes is one step that undoes to
    // the same page and streams.
    for (int i = 0; i < doc.ShapeCount(); ++i) doc.Shapes(i)->CacheDrop();
    {
        const std::string withEffects = PageXml(doc);
        const auto streamsWithEffects = Streams(doc);
        bool any = false;
        {
            TUndoGroup group(doc);
            for (int i = 0; i < doc.ShapeCount(); ++i)
                if (auto* es = dynamic_cast<TdtpEffectShape*>(doc.Shapes(i)))
                    while (es->EffectCount() > 0) {
                        es->EffectDelete(0);
                        any = true;
                    }
        }
        if (any) {
            const std::string without = PageXml(doc);
            doc.Undo();
            Check(PageXml(doc) == withEffects);
            Check(Streams(doc) == streamsWithEffects);
            doc.Redo();
            Check(PageXml(doc) == without);
            doc.Undo();
            Check(PageXml(doc) == withEffects);
        }
    }

    // What was pasted copies and pastes again.
    for (int i = 0; i < doc.ShapeCount(); ++i) doc.Shapes(i)->SetSelected(true);
    const std::string again = doc.SelectionToXml();
    const int selected = doc.SelectionCount();
    Check(doc.PasteXml(again) == selected);
    return 0;
}
