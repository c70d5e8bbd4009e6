// TdtpShape: undo recording and replay, XML form, binary form, copies.
#include "base/error.h"
#include "base/numbers.h"
#include "core/document.h"
#include "core/shape.h"

#include <algorithm>
#include <cstring>

namespace orlenza {

// ---------------------------------------------------------------- undo recording

void TdtpShape::UndoAddString(TdtpCommandType cmd, const std::string& prop, const std::string& value) {
    // Nothing is recorded without a document. When undo is on, the command goes to the undo list.
    // Otherwise it goes to the redo list, but only while redo is being recorded; if neither holds,
    // the call does nothing.
    if (!FDocument) return;
    if (FDocument->UndoEnabled())
        FDocument->UndoAdd(std::make_unique<TdtpCommand>(cmd, FSessionRef, prop, value));
    else if (FDocument->RedoRecording())
        FDocument->RedoAdd(std::make_unique<TdtpCommand>(cmd, FSessionRef, prop, value));
}

void TdtpShape::UndoAddFloat(TdtpCommandType cmd, const std::string& prop, double value) {
    // Every command stores its value as text, so replay can go through SetPropertyByName whatever
    // the property's type.
    UndoAddString(cmd, prop, FloatToUndo(value));
}

void TdtpShape::UndoAddInteger(TdtpCommandType cmd, const std::string& prop, int64_t value) {
    UndoAddString(cmd, prop, IntToStr(value));
}

void TdtpShape::UndoAddBoolean(TdtpCommandType cmd, const std::string& prop, bool value) {
    // Booleans are stored as the words True and False.
    UndoAddString(cmd, prop, value ? "True" : "False");
}

void TdtpShape::UndoAddOptionSet(TdtpCommandType cmd, const std::string& prop, uint32_t flags) {
    // Bit i of flags selects names[i], and the selected names are joined in bit order with no
    // separator. For example, flags 0b101 gives "HolidaysSaturdays", zero gives an empty string,
    // and bits above 9 are ignored.
    static const char* names[] = {"Holidays", "Sundays",     "Saturdays", "Title",    "Year",
                                  "WeekNumbers", "Trailing", "DaysImie",  "LongName", "Vertical"};
    std::string s;
    for (int i = 0; i < 10; ++i)
        if (flags & (1u << i)) s += names[i];
    UndoAddString(cmd, prop, s);
}

void TdtpShape::UndoAddFontStyle(TdtpCommandType cmd, const std::string& prop, uint32_t style) {
    // Uses the same scheme with one letter per bit: bit 0 is B, bit 1 is I, bit 2 is U, bit 3 is
    // S. For example, style 0b0101 gives "BU".
    static const char letters[] = {'B', 'I', 'U', 'S'};
    std::string s;
    for (int i = 0; i < 4; ++i)
        if (style & (1u << i)) s += letters[i];
    UndoAddString(cmd, prop, s);
}

namespace {

// Writes v as four bytes, least significant first, so 258 becomes 02 01 00 00. Negative values
// keep their two's-complement bits because the cast to uint32_t is well defined.
void PutInt32(std::string& out, int32_t v) {
    uint32_t u = uint32_t(v);
    char b[4] = {char(u & 0xFF), char((u >> 8) & 0xFF), char((u >> 16) & 0xFF), char((u >> 24) & 0xFF)};
    out.append(b, 4);
}

// Bounds-checked little-endian reader over untrusted bytes.
class ByteReader {
public:
    // Only a reference is kept, so the source string must outlive the reader.
    explicit ByteReader(const std::string& s) : s_(s) {}
    int32_t Int32() {
        // pos_ never exceeds the size, so the subtraction cannot wrap. Comparing remaining space
        // avoids adding to pos_.
        if (s_.size() - pos_ < 4) RaiseError("Binary shape data is truncated");
        uint32_t u = uint32_t(uint8_t(s_[pos_])) | uint32_t(uint8_t(s_[pos_ + 1])) << 8 |
                     uint32_t(uint8_t(s_[pos_ + 2])) << 16 | uint32_t(uint8_t(s_[pos_ + 3])) << 24;
        pos_ += 4;
        return int32_t(u);
    }
    std::string Bytes(int32_t len) {
        // Negative lengths are rejected before the cast to size_t, which would turn them into huge
        // values.
        if (len < 0 || size_t(len) > s_.size() - pos_) RaiseError("Binary shape data is truncated");
        std::string r = s_.substr(pos_, size_t(len));
        pos_ += size_t(len);
        return r;
    }
    std::string Rest() { return s_.substr(pos_); }
    size_t Remaining() const { return s_.size() - pos_; }

private:
    const std::string& s_;
    size_t pos_ = 0;
};

} // namespace

namespace {
// The shape and its descendants, parents before children, in list order.
void CollectSubtree(TdtpShape* s, std::vector<TdtpShape*>& out) {
    // Recursion depth equals the depth of the tree.
    out.push_back(s);
    for (auto& c : s->ShapeList()) CollectSubtree(c.get(), out);
}
} // namespace

// The payload: Int32 child index, Int32 child session reference, Int32 length
// and the child's binary form, then Int32 count and the session references of
// the child's whole subtree in tree order, so that a re-inserted subtree is
// found again by the commands recorded for its descendants. The references
// live only in the command, never in files or on the clipboard.
void TdtpShape::UndoAddShape(TdtpCommandType cmd, TdtpShape* shape) {
    // Only insertions carry a payload; other command types are ignored here.
    if (!shape || !FDocument || cmd != cmdShapeInsert) return;
    bool undo = FDocument->UndoEnabled();
    if (!undo && !FDocument->RedoRecording()) return;
    std::string stream;
    // The index comes from this shape's own list, so replay puts the child back at the same
    // position.
    PutInt32(stream, ShapeIndexOf(shape));
    PutInt32(stream, shape->SessionRef());
    std::string bin = shape->AsBinaryString();
    PutInt32(stream, int32_t(bin.size()));
    stream += bin;
    std::vector<TdtpShape*> subtree;
    CollectSubtree(shape, subtree);
    PutInt32(stream, int32_t(subtree.size()));
    for (TdtpShape* s : subtree) PutInt32(stream, s->SessionRef());
    // Value holds the class name that PerformCommand passes to CreateShapeByClassName. Ref is this
    // shape's session reference, so replay finds the parent.
    auto c = std::make_unique<TdtpCommand>(cmd, FSessionRef, "ClassName", shape->ClassName(), std::move(stream));
    if (undo) FDocument->UndoAdd(std::move(c));
    else FDocument->RedoAdd(std::move(c));
}

bool TdtpShape::PerformCommand(const TdtpCommand& cmd) {
    // A matching command is handled here and true is returned. Otherwise children are searched
    // depth first, and the first that handles it wins. Ref 0 never matches.
    if (cmd.Ref() != 0 && cmd.Ref() == FSessionRef) {
        switch (cmd.Command()) {
        case cmdSetProp:
            // The result is ignored, so an unknown property name does nothing here.
            SetPropertyByName(cmd.Prop(), cmd.Value());
            break;
        case cmdShapeExchange: {
            auto i = ParseInt(cmd.Prop()), j = ParseInt(cmd.Value());
            // Both indices are parsed from text and must fall inside the child list; any failure
            // leaves the tree unchanged without an error.
            if (i && j && *i >= 0 && *j >= 0 && *i < int64_t(FShapes.size()) && *j < int64_t(FShapes.size()))
                ShapeExchange(int(*i), int(*j));
            break;
        }
        case cmdShapeDelete: {
            auto i = ParseInt(cmd.Value());
            if (i && *i >= 0 && *i < int64_t(FShapes.size())) ShapeDelete(int(*i));
            break;
        }
        case cmdShapeInsert: {
            ByteReader r(cmd.Stream());
            int32_t index = r.Int32();
            int32_t ref = r.Int32();
            int32_t len = r.Int32();
            std::string bin = r.Bytes(len);
            std::vector<int> refs;
            // The reference list is optional; a payload that ends after the binary form leaves
            // refs empty.
            if (r.Remaining() >= 4) {
                int32_t n = r.Int32();
                // The count is checked against the remaining bytes before resizing, so a forged
                // count cannot force a large allocation. For example, 12 remaining bytes allow n
                // up to 3.
                if (n < 0 || size_t(n) > r.Remaining() / 4) RaiseError("Binary shape data is truncated");
                refs.resize(size_t(n));
                for (auto& x : refs) x = r.Int32();
            }
            // Check the form before the tree changes.
            ParseShapeBinaryForm(bin);
            auto child = CreateShapeByClassName(cmd.Value());
            TdtpShape* c = child.get();
            // An out-of-range index is clamped: -1 becomes 0, and anything above the size becomes
            // the size, which appends.
            index = std::clamp(index, 0, int32_t(FShapes.size()));
            // The insertion is recorded once; the content loaded into the new
            // shape is part of it, not a change of its own.
            if (FDocument) FDocument->PauseRecording();
            // On failure the partly built child is removed and recording resumed before
            // rethrowing, so every pause is paired with a resume.
            try {
                ShapeInsert(index, std::move(child));
                c->SetAsBinaryString(bin);
            } catch (...) {
                int at = ShapeIndexOf(c);
                if (at >= 0) ShapeDelete(at);
                if (FDocument) FDocument->ResumeRecording();
                throw;
            }
            if (FDocument) FDocument->ResumeRecording();
            // The inverse, a delete at the same index, is recorded after recording resumes.
            // Through UndoAddString it lands in the undo or redo list, whichever is active.
            UndoAddInteger(cmdShapeDelete, "", index);
            std::vector<TdtpShape*> subtree;
            CollectSubtree(c, subtree);
            // Old session references are restored for the whole subtree, matched in tree order,
            // only when the rebuilt subtree has as many shapes as the recorded list. Otherwise
            // only the new child gets its old reference.
            if (subtree.size() == refs.size())
                for (size_t i = 0; i < refs.size(); ++i) subtree[i]->SetSessionRef(refs[i]);
            else
                c->SetSessionRef(ref);
            break;
        }
        default:
            break;
        }
        return true;
    }
    for (size_t i = 0; i < FShapes.size(); ++i)
        if (FShapes[i]->PerformCommand(cmd)) return true;
    return false;
}

void TdtpShape::UndoAddProperty(const char* name) {
    // Returns early before the table lookup when nothing would be recorded anyway.
    if (!FDocument || !(FDocument->UndoEnabled() || FDocument->RedoRecording())) return;
    const TShapeProperty* p = PropertyTable().Find(name);
    // Unknown names and properties without the pfUndo flag are skipped; otherwise the property's
    // current value is recorded as text.
    if (!p || !(p->Flags & pfUndo)) return;
    UndoAddString(cmdSetProp, p->Name, p->UndoText(*this));
}

bool TdtpShape::SetPropertyByName(const std::string& name, const std::string& value) {
    // The property table converts the text to the property's type; its success flag is returned
    // unchanged.
    return PropertyTable().SetText(*this, name, value);
}

// ---------------------------------------------------------------- XML

namespace {
// Position i names anchor kind TShapeAnchorKind(i). Writing and reading both map by position, so
// this order must follow the enum.
const char* const kAnchorNames[] = {"default",  "PosXProp", "PosYProp",  "SizeXProp", "SizeYProp",
                                    "LeftLock", "TopLock",  "RightLock", "BottomLock"};
} // namespace

const TShapePropertyTable& TdtpShape::Properties() {
    using P = TShapeProperty;
    using S = TdtpShape;
    using C = TFloatSizeConstraint;
    // A function-local static, so the table is built once, on first call.
    static const TShapePropertyTable table(nullptr, {
        P::Custom("ClassName", [](const S& s, TXmlNode n) { WriteString(n, "ClassName", s.ClassName()); }, nullptr),
        P::Color<&S::FBHandleEdgeColor>("BHandleEdgeColor", 0xFFFFFF),
        P::Bool<&S::FAllowResize>("AllowResize", true),
        P::Bool<&S::FAllowMove>("AllowMove", true),
        P::Bool<&S::FAllowRotate>("AllowRotate", true),
        P::Bool<&S::FAllowSelect>("AllowSelect", true),
        P::Bool<&S::FAllowDelete>("AllowDelete", true),
        P::Bool<&S::FAllowEdit>("AllowEdit", true),
        // A set written as one boolean per member; a file without it keeps the anchors.
        P::Custom(
            "Anchors",
            [](const S& s, TXmlNode n) {
                auto an = n.append_child("Anchors");
                for (int i = 0; i < 9; ++i) WriteBool(an, kAnchorNames[i], s.FAnchors.Has(TShapeAnchorKind(i)));
            },
            [](S& s, TXmlNode n) {
                auto an = n.child("Anchors");
                // A missing Anchors element leaves FAnchors as it was. A present element rebuilds
                // the set, and absent entries count as false, so an empty element clears every
                // anchor.
                if (!an) return;
                TShapeAnchors a;
                for (int i = 0; i < 9; ++i)
                    if (ReadBool(an, kAnchorNames[i], false)) a.Include(TShapeAnchorKind(i));
                s.FAnchors = a;
            }),
        P::Float<&S::FAspectRatio>("AspectRatio", 0),
        P::Float<&S::FCurbLeft>("CurbLeft", 0),
        P::Float<&S::FCurbTop>("CurbTop", 0),
        P::Float<&S::FCurbRight>("CurbRight", 0),
        P::Float<&S::FCurbBottom>("CurbBottom", 0),
        P::Float<&S::FStoredCurbLeft>("StoredCurbLeft", 0),
        P::Float<&S::FStoredCurbTop>("StoredCurbTop", 0),
        P::Float<&S::FStoredCurbRight>("StoredCurbRight", 0),
        P::Float<&S::FStoredCurbBottom>("StoredCurbBottom", 0),
        P::Float<&S::FConstraints, &C::MinHeight>("ConstraintMinHeight", 0),
        P::Float<&S::FConstraints, &C::MinWidth>("ConstraintMinWidth", 0),
        P::Float<&S::FConstraints, &C::MaxHeight>("ConstraintMaxHeight", 0),
        P::Float<&S::FConstraints, &C::MaxWidth>("ConstraintMaxWidth", 0),
        P::Float<&S::FDocAngle>("DocAngle", 0).LoadWith<&S::StoreAngle>().Undoable<&S::SetDocAngle>(),
        P::Float<&S::FDocLeft>("DocLeft", 0).Undoable<&S::SetDocLeft>(),
        P::Float<&S::FDocTop>("DocTop", 0).Undoable<&S::SetDocTop>(),
        P::Float<&S::FDocHeight>("DocHeight", 0).Undoable<&S::SetDocHeight>(),
        P::Float<&S::FDocWidth>("DocWidth", 0).Undoable<&S::SetDocWidth>(),
        P::Bool<&S::FFlipped>("Flipped", false),
        P::Bool<&S::FGrouped>("Grouped", false),
        P::Bool<&S::FMirrored>("Mirrored", false),
        P::String<&S::FName>("Name", ""),
        P::Bool<&S::FPreserveAspect>("PreserveAspect", false),
        P::Int<&S::FTag>("Tag", 0).Range(INT32_MIN, INT32_MAX),
        P::Bool<&S::FVisible>("Visible", true),
        P::Int<&S::FMasterAlpha>("MasterAlpha", 255).Hex(2).Range(0, 255).Undoable<&S::SetMasterAlpha>(),
        P::Float<&S::FCacheDpm>("CacheDPM", 0),
    });
    return table;
}

void TdtpShape::SaveToXml(TXmlNode node) const {
    // The output order is fixed: chain entries from index 1 that report BeforeInherited, then
    // entry 0, then child shapes, then the document hook, then the remaining entries. The chain
    // must not be empty.
    auto chain = PropertyTable().Chain();
    for (size_t i = 1; i < chain.size(); ++i)
        if (chain[i]->BeforeInherited()) chain[i]->SaveOwn(*this, node);
    chain[0]->SaveOwn(*this, node);
    for (size_t i = 0; i < FShapes.size(); ++i) {
        auto c = node.append_child("Shape");
        // Index is 1-based. LoadFromXml matches children by the order of Shape elements, not by
        // this attribute.
        c.append_attribute("Index") = int(i + 1);
        FShapes[i]->SaveToXml(c);
    }
    if (FDocument && FDocument->OnShapeSaveAdditionalInfo)
        FDocument->OnShapeSaveAdditionalInfo(const_cast<TdtpShape*>(this), node);
    for (size_t i = 1; i < chain.size(); ++i)
        if (!chain[i]->BeforeInherited()) chain[i]->SaveOwn(*this, node);
}

namespace {
// Groups nest a few levels in practice; a hostile file must not be able to
// nest shapes deep enough to exhaust the stack.
constexpr int kMaxShapeNesting = 64;
// thread_local keeps loads on different threads from sharing one count.
thread_local int tLoadDepth = 0;
struct TLoadDepth {
    TLoadDepth() {
        // The counter is undone before raising, since a destructor does not run when its
        // constructor throws. Entering a 65th nested level raises.
        if (++tLoadDepth > kMaxShapeNesting) {
            --tLoadDepth;
            RaiseError("Shapes are nested too deeply");
        }
    }
    ~TLoadDepth() { --tLoadDepth; }
};
} // namespace

void TdtpShape::LoadFromXml(TXmlNode node) {
    // Declared first so the guard covers the whole call, including recursion through child
    // LoadFromXml.
    TLoadDepth depth;
    Clear();
    if (!node) RaiseError("XML node is not assigned");
    auto chain = PropertyTable().Chain();
    // Only entry 0 loads before the children; the other chain entries load after the children and
    // the hook.
    chain[0]->LoadOwn(*this, node);

    int total = 0;
    // This count is used only for the progress fraction.
    for (auto c = node.child("Shape"); c; c = c.next_sibling("Shape")) ++total;
    int pos = 0;
    for (auto c = node.child("Shape"); c; c = c.next_sibling("Shape"), ++pos) {
        std::string cls = ReadString(c, "ClassName", "");
        // The new name is written into the XML node too, so the child's own load sees the same
        // class name.
        if (cls == "TdtpPolygonText") {
            cls = "TdtpCurvedText";
            auto cn = c.child("ClassName");
            cn.text().set(cls.c_str());
        }
        try {
            // A child already present at this position is reused; a null result means one is
            // created and appended.
            TdtpShape* child = GetShape(pos);
            if (!child) {
                if (FDocument && FDocument->IsLoading())
                    FDocument->DoProgress(ptCreate2, pos + 1, total, float(pos + 1) / float(total));
                auto created = CreateShapeByClassName(cls);
                child = created.get();
                ShapeAdd(std::move(created));
            }
            child->LoadFromXml(c);
            child->AfterLoad();
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception&) {
            // A child that fails to load is left out; the rest still loads.
            if (!FShapes.empty()) {
                // The last child is detached from this parent before pop_back destroys it.
                FShapes.back()->FParent = nullptr;
                FShapes.pop_back();
            }
            // With the loop's ++pos, the next Shape element takes the same slot.
            --pos;
        }
    }
    if (FDocument && FDocument->OnShapeLoadAdditionalInfo) FDocument->OnShapeLoadAdditionalInfo(this, node);
    for (size_t i = 1; i < chain.size(); ++i) chain[i]->LoadOwn(*this, node);
}

// ---------------------------------------------------------------- binary form and copies

void TdtpShape::AddArchiveResourceNames(std::vector<std::string>& names) const {
    // Names are gathered from every descendant; this level adds none of its own.
    for (auto& c : FShapes) c->AddArchiveResourceNames(names);
}

std::string TdtpShape::AsBinaryString() const {
    // The layout is an Int32 stream count, then for each stream its Int32 name length, name, Int32
    // data length and data, then the Int32 XML length and the XML text.
    std::string out;
    std::vector<std::string> names;
    // Streams are included only when the document has an archive; otherwise the count is 0.
    if (FDocument && FDocument->Archive()) AddArchiveResourceNames(names);
    PutInt32(out, int32_t(names.size()));
    for (auto& n : names) {
        PutInt32(out, int32_t(n.size()));
        out += n;
        // A name missing from the archive is written with zero-length data, which
        // SetAsBinaryString skips when restoring.
        std::string data = FDocument->ArchiveStreamExists(n) ? FDocument->ArchiveReadStream(n) : std::string();
        PutInt32(out, int32_t(data.size()));
        out += data;
    }
    pugi::xml_document doc;
    auto root = XmlNewDocument(doc, "shape");
    SaveToXml(root);
    std::string xml = XmlToString(doc);
    PutInt32(out, int32_t(xml.size()));
    out += xml;
    return out;
}

TShapeBinaryForm ParseShapeBinaryForm(const std::string& data) {
    TShapeBinaryForm form;
    ByteReader r(data);
    int32_t n = r.Int32();
    // Each stream needs at least 8 bytes for its two lengths, so an impossible count is rejected
    // before looping. For example, 20 bytes of data allow at most n = 2. int64_t avoids overflow.
    if (n < 0 || int64_t(n) * 8 > int64_t(data.size())) RaiseError("Binary shape data is truncated");
    for (int32_t i = 0; i < n; ++i) {
        std::string name = r.Bytes(r.Int32());
        std::string bytes = r.Bytes(r.Int32());
        form.Streams.emplace_back(std::move(name), std::move(bytes));
    }
    // Any bytes after the XML are ignored.
    form.Xml = r.Bytes(r.Int32());
    return form;
}

void TdtpShape::SetAsBinaryString(const std::string& data) {
    TShapeBinaryForm form = ParseShapeBinaryForm(data);
    // Parse before touching the archive, so malformed data changes nothing.
    pugi::xml_document doc;
    XmlFromString(doc, form.Xml);
    auto root = doc.document_element();
    // A document without a root element is rejected before the archive is written.
    if (!root) RaiseError("XML node is not assigned");
    // Streams with an empty name or empty data are not written.
    if (FDocument && FDocument->Archive())
        for (auto& [name, bytes] : form.Streams)
            if (!bytes.empty() && !name.empty()) FDocument->ArchiveWriteStream(name, bytes);
    // Loading is followed by AfterLoad, in the same order LoadFromXml uses for each child.
    LoadFromXml(root);
    AfterLoad();
}

void TdtpShape::RenameArchiveResources(const std::map<std::string, std::string>& oldToNew) {
    // The map is passed to every child; this level renames nothing itself.
    for (auto& c : FShapes) c->RenameArchiveResources(oldToNew);
}

void TdtpShape::Assign(const TdtpShape& source) {
    Clear();
    // The copy goes through the binary form, so archive streams travel with it when the document
    // has an archive. Events are not in that form and are copied afterwards.
    SetAsBinaryString(source.AsBinaryString());
    AssignEvents(source);
}

void TdtpShape::AssignEvents(const TdtpShape& source) {
    // Children are paired by position and only while their class names match. A mismatched pair,
    // and everything under it, keeps its own events.
    for (size_t i = 0; i < FShapes.size() && i < source.FShapes.size(); ++i)
        if (std::strcmp(FShapes[i]->ClassName(), source.FShapes[i]->ClassName()) == 0)
            FShapes[i]->AssignEvents(*source.FShapes[i]);
    OnChange = source.OnChange;
    OnResize = source.OnResize;
    OnDblClick = source.OnDblClick;
}

std::unique_ptr<TdtpShape> TdtpShape::CreateCopy() const {
    pugi::xml_document doc;
    auto root = XmlNewDocument(doc, "shape");
    auto* self = const_cast<TdtpShape*>(this);
    TdtpResourceStorage storage = Storage();
    // Storage is switched to rsEmbedded for the save and restored on both the normal and the
    // exception path. The copy is then loaded from the in-memory XML.
    if (storage != rsEmbedded) self->SetStorage(rsEmbedded);
    try {
        SaveToXml(root);
    } catch (...) {
        if (storage != rsEmbedded) self->SetStorage(storage);
        throw;
    }
    if (storage != rsEmbedded) self->SetStorage(storage);
    auto copy = NewInstance();
    copy->LoadFromXml(root);
    return copy;
}

std::unique_ptr<TdtpShape> TdtpShape::CreateFromXml(const std::string& className, TXmlNode node) {
    // If loading throws, the unique_ptr frees the new shape.
    auto s = CreateShapeByClassName(className);
    s->LoadFromXml(node);
    return s;
}

} // namespace orlenza
