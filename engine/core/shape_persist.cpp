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
    if (!FDocument) return;
    if (FDocument->UndoEnabled())
        FDocument->UndoAdd(std::make_unique<TdtpCommand>(cmd, FSessionRef, prop, value));
    else if (FDocument->RedoRecording())
        FDocument->RedoAdd(std::make_unique<TdtpCommand>(cmd, FSessionRef, prop, value));
}

void TdtpShape::UndoAddFloat(TdtpCommandType cmd, const std::string& prop, double value) {
    UndoAddString(cmd, prop, FloatToUndo(value));
}

void TdtpShape::UndoAddInteger(TdtpCommandType cmd, const std::string& prop, int64_t value) {
    UndoAddString(cmd, prop, IntToStr(value));
}

void TdtpShape::UndoAddBoolean(TdtpCommandType cmd, const std::string& prop, bool value) {
    UndoAddString(cmd, prop, value ? "True" : "False");
}

void TdtpShape::UndoAddOptionSet(TdtpCommandType cmd, const std::string& prop, uint32_t flags) {
    static const char* names[] = {"Holidays", "Sundays",     "Saturdays", "Title",    "Year",
                                  "WeekNumbers", "Trailing", "DaysImie",  "LongName", "Vertical"};
    std::string s;
    for (int i = 0; i < 10; ++i)
        if (flags & (1u << i)) s += names[i];
    UndoAddString(cmd, prop, s);
}

void TdtpShape::UndoAddFontStyle(TdtpCommandType cmd, const std::string& prop, uint32_t style) {
    static const char letters[] = {'B', 'I', 'U', 'S'};
    std::string s;
    for (int i = 0; i < 4; ++i)
        if (style & (1u << i)) s += letters[i];
    UndoAddString(cmd, prop, s);
}

namespace {

void PutInt32(std::string& out, int32_t v) {
    uint32_t u = uint32_t(v);
    char b[4] = {char(u & 0xFF), char((u >> 8) & 0xFF), char((u >> 16) & 0xFF), char((u >> 24) & 0xFF)};
    out.append(b, 4);
}

// Bounds-checked little-endian reader over untrusted bytes.
class ByteReader {
public:
    explicit ByteReader(const std::string& s) : s_(s) {}
    int32_t Int32() {
        if (s_.size() - pos_ < 4) RaiseError("Binary shape data is truncated");
        uint32_t u = uint32_t(uint8_t(s_[pos_])) | uint32_t(uint8_t(s_[pos_ + 1])) << 8 |
                     uint32_t(uint8_t(s_[pos_ + 2])) << 16 | uint32_t(uint8_t(s_[pos_ + 3])) << 24;
        pos_ += 4;
        return int32_t(u);
    }
    std::string Bytes(int32_t len) {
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
    if (!shape || !FDocument || cmd != cmdShapeInsert) return;
    bool undo = FDocument->UndoEnabled();
    if (!undo && !FDocument->RedoRecording()) return;
    std::string stream;
    PutInt32(stream, ShapeIndexOf(shape));
    PutInt32(stream, shape->SessionRef());
    std::string bin = shape->AsBinaryString();
    PutInt32(stream, int32_t(bin.size()));
    stream += bin;
    std::vector<TdtpShape*> subtree;
    CollectSubtree(shape, subtree);
    PutInt32(stream, int32_t(subtree.size()));
    for (TdtpShape* s : subtree) PutInt32(stream, s->SessionRef());
    auto c = std::make_unique<TdtpCommand>(cmd, FSessionRef, "ClassName", shape->ClassName(), std::move(stream));
    if (undo) FDocument->UndoAdd(std::move(c));
    else FDocument->RedoAdd(std::move(c));
}

bool TdtpShape::PerformCommand(const TdtpCommand& cmd) {
    if (cmd.Ref() != 0 && cmd.Ref() == FSessionRef) {
        switch (cmd.Command()) {
        case cmdSetProp:
            SetPropertyByName(cmd.Prop(), cmd.Value());
            break;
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
            if (r.Remaining() >= 4) {
                int32_t n = r.Int32();
                if (n < 0 || size_t(n) > r.Remaining() / 4) RaiseError("Binary shape data is truncated");
                refs.resize(size_t(n));
                for (auto& x : refs) x = r.Int32();
            }
            // Check the form before the tree changes.
            ParseShapeBinaryForm(bin);
            auto child = CreateShapeByClassName(cmd.Value());
            TdtpShape* c = child.get();
            index = std::clamp(index, 0, int32_t(FShapes.size()));
            // The insertion is recorded once; the content loaded into the new
            // shape is part of it, not a change of its own.
            if (FDocument) FDocument->PauseRecording();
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
            UndoAddInteger(cmdShapeDelete, "", index);
            std::vector<TdtpShape*> subtree;
            CollectSubtree(c, subtree);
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

namespace {
bool NameIs(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}
} // namespace

bool TdtpShape::SetPropertyByName(const std::string& name, const std::string& value) {
    auto f = ParseFloat(value);
    if (NameIs(name, "DocLeft")) {
        if (f) SetDocLeft(float(*f));
    } else if (NameIs(name, "DocTop")) {
        if (f) SetDocTop(float(*f));
    } else if (NameIs(name, "DocWidth")) {
        if (f) SetDocWidth(float(*f));
    } else if (NameIs(name, "DocHeight")) {
        if (f) SetDocHeight(float(*f));
    } else if (NameIs(name, "DocAngle")) {
        if (f) SetDocAngle(float(*f));
    } else if (NameIs(name, "MasterAlpha")) {
        auto i = ParseInt(value);
        if (!i && f) i = RoundInt(*f);
        if (i) SetMasterAlpha(uint32_t(std::clamp<int64_t>(*i, 0, 255)));
    } else {
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- XML

void TdtpShape::SaveToXml(TXmlNode node) const {
    WriteString(node, "ClassName", ClassName());
    WriteColor(node, "BHandleEdgeColor", FBHandleEdgeColor);
    WriteBool(node, "AllowResize", FAllowResize);
    WriteBool(node, "AllowMove", FAllowMove);
    WriteBool(node, "AllowRotate", FAllowRotate);
    WriteBool(node, "AllowSelect", FAllowSelect);
    WriteBool(node, "AllowDelete", FAllowDelete);
    WriteBool(node, "AllowEdit", FAllowEdit);
    auto an = node.append_child("Anchors");
    static const char* anchorNames[] = {"default",  "PosXProp", "PosYProp",  "SizeXProp", "SizeYProp",
                                        "LeftLock", "TopLock",  "RightLock", "BottomLock"};
    for (int i = 0; i < 9; ++i) WriteBool(an, anchorNames[i], FAnchors.Has(TShapeAnchorKind(i)));
    WriteFloat(node, "AspectRatio", FAspectRatio);
    WriteFloat(node, "CurbLeft", FCurbLeft);
    WriteFloat(node, "CurbTop", FCurbTop);
    WriteFloat(node, "CurbRight", FCurbRight);
    WriteFloat(node, "CurbBottom", FCurbBottom);
    WriteFloat(node, "StoredCurbLeft", FStoredCurbLeft);
    WriteFloat(node, "StoredCurbTop", FStoredCurbTop);
    WriteFloat(node, "StoredCurbRight", FStoredCurbRight);
    WriteFloat(node, "StoredCurbBottom", FStoredCurbBottom);
    WriteFloat(node, "ConstraintMinHeight", FConstraints.MinHeight);
    WriteFloat(node, "ConstraintMinWidth", FConstraints.MinWidth);
    WriteFloat(node, "ConstraintMaxHeight", FConstraints.MaxHeight);
    WriteFloat(node, "ConstraintMaxWidth", FConstraints.MaxWidth);
    WriteFloat(node, "DocAngle", FDocAngle);
    WriteFloat(node, "DocLeft", FDocLeft);
    WriteFloat(node, "DocTop", FDocTop);
    WriteFloat(node, "DocHeight", FDocHeight);
    WriteFloat(node, "DocWidth", FDocWidth);
    WriteBool(node, "Flipped", FFlipped);
    WriteBool(node, "Grouped", FGrouped);
    WriteBool(node, "Mirrored", FMirrored);
    WriteString(node, "Name", FName);
    WriteBool(node, "PreserveAspect", FPreserveAspect);
    WriteInt(node, "Tag", FTag);
    WriteBool(node, "Visible", FVisible);
    WriteHex(node, "MasterAlpha", FMasterAlpha, 2);
    WriteFloat(node, "CacheDPM", FCacheDpm);
    for (size_t i = 0; i < FShapes.size(); ++i) {
        auto c = node.append_child("Shape");
        c.append_attribute("Index") = int(i + 1);
        FShapes[i]->SaveToXml(c);
    }
    if (FDocument && FDocument->OnShapeSaveAdditionalInfo)
        FDocument->OnShapeSaveAdditionalInfo(const_cast<TdtpShape*>(this), node);
}

namespace {
float ReadF(TXmlNode n, const char* name, double def) {
    double v = ReadFloat(n, name, def);
    if (!std::isfinite(v) || v > 3.0e38 || v < -3.0e38) return float(def);
    return float(v);
}
} // namespace

namespace {
// Groups nest a few levels in practice; a hostile file must not be able to
// nest shapes deep enough to exhaust the stack.
constexpr int kMaxShapeNesting = 64;
thread_local int tLoadDepth = 0;
struct TLoadDepth {
    TLoadDepth() {
        if (++tLoadDepth > kMaxShapeNesting) {
            --tLoadDepth;
            RaiseError("Shapes are nested too deeply");
        }
    }
    ~TLoadDepth() { --tLoadDepth; }
};
} // namespace

void TdtpShape::LoadFromXml(TXmlNode node) {
    TLoadDepth depth;
    Clear();
    if (!node) RaiseError("XML node is not assigned");
    FBHandleEdgeColor = ReadColor(node, "BHandleEdgeColor", 0xFFFFFF);
    FAllowResize = ReadBool(node, "AllowResize", true);
    FAllowMove = ReadBool(node, "AllowMove", true);
    FAllowRotate = ReadBool(node, "AllowRotate", true);
    FAllowSelect = ReadBool(node, "AllowSelect", true);
    FAllowDelete = ReadBool(node, "AllowDelete", true);
    FAllowEdit = ReadBool(node, "AllowEdit", true);
    if (auto an = node.child("Anchors")) {
        static const char* anchorNames[] = {"default",  "PosXProp", "PosYProp",  "SizeXProp", "SizeYProp",
                                            "LeftLock", "TopLock",  "RightLock", "BottomLock"};
        TShapeAnchors a;
        for (int i = 0; i < 9; ++i)
            if (ReadBool(an, anchorNames[i], false)) a.Include(TShapeAnchorKind(i));
        FAnchors = a;
    }
    FAspectRatio = ReadF(node, "AspectRatio", 0);
    FCurbLeft = ReadF(node, "CurbLeft", 0);
    FCurbTop = ReadF(node, "CurbTop", 0);
    FCurbRight = ReadF(node, "CurbRight", 0);
    FCurbBottom = ReadF(node, "CurbBottom", 0);
    FStoredCurbLeft = ReadF(node, "StoredCurbLeft", 0);
    FStoredCurbTop = ReadF(node, "StoredCurbTop", 0);
    FStoredCurbRight = ReadF(node, "StoredCurbRight", 0);
    FStoredCurbBottom = ReadF(node, "StoredCurbBottom", 0);
    FConstraints.MinHeight = ReadF(node, "ConstraintMinHeight", 0);
    FConstraints.MinWidth = ReadF(node, "ConstraintMinWidth", 0);
    FConstraints.MaxHeight = ReadF(node, "ConstraintMaxHeight", 0);
    FConstraints.MaxWidth = ReadF(node, "ConstraintMaxWidth", 0);
    StoreAngle(ReadF(node, "DocAngle", 0));
    FDocLeft = ReadF(node, "DocLeft", 0);
    FDocTop = ReadF(node, "DocTop", 0);
    FDocHeight = ReadF(node, "DocHeight", 0);
    FDocWidth = ReadF(node, "DocWidth", 0);
    FFlipped = ReadBool(node, "Flipped", false);
    FMirrored = ReadBool(node, "Mirrored", false);
    FGrouped = ReadBool(node, "Grouped", false);
    FPreserveAspect = ReadBool(node, "PreserveAspect", false);
    FName = ReadString(node, "Name", "");
    FTag = int(std::clamp<int64_t>(ReadInt(node, "Tag", 0), INT32_MIN, INT32_MAX));
    FVisible = ReadBool(node, "Visible", true);
    FMasterAlpha = uint32_t(std::clamp<int64_t>(ReadInt(node, "MasterAlpha", 255), 0, 255));
    FCacheDpm = ReadF(node, "CacheDPM", 0);

    int total = 0;
    for (auto c = node.child("Shape"); c; c = c.next_sibling("Shape")) ++total;
    int pos = 0;
    for (auto c = node.child("Shape"); c; c = c.next_sibling("Shape"), ++pos) {
        std::string cls = ReadString(c, "ClassName", "");
        if (cls == "TdtpPolygonText") {
            cls = "TdtpCurvedText";
            auto cn = c.child("ClassName");
            cn.text().set(cls.c_str());
        }
        try {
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
                FShapes.back()->FParent = nullptr;
                FShapes.pop_back();
            }
            --pos;
        }
    }
    if (FDocument && FDocument->OnShapeLoadAdditionalInfo) FDocument->OnShapeLoadAdditionalInfo(this, node);
}

// ---------------------------------------------------------------- binary form and copies

void TdtpShape::AddArchiveResourceNames(std::vector<std::string>& names) const {
    for (auto& c : FShapes) c->AddArchiveResourceNames(names);
}

std::string TdtpShape::AsBinaryString() const {
    std::string out;
    std::vector<std::string> names;
    if (FDocument && FDocument->Archive()) AddArchiveResourceNames(names);
    PutInt32(out, int32_t(names.size()));
    for (auto& n : names) {
        PutInt32(out, int32_t(n.size()));
        out += n;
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
    if (n < 0 || int64_t(n) * 8 > int64_t(data.size())) RaiseError("Binary shape data is truncated");
    for (int32_t i = 0; i < n; ++i) {
        std::string name = r.Bytes(r.Int32());
        std::string bytes = r.Bytes(r.Int32());
        form.Streams.emplace_back(std::move(name), std::move(bytes));
    }
    form.Xml = r.Bytes(r.Int32());
    return form;
}

void TdtpShape::SetAsBinaryString(const std::string& data) {
    TShapeBinaryForm form = ParseShapeBinaryForm(data);
    // Parse before touching the archive, so malformed data changes nothing.
    pugi::xml_document doc;
    XmlFromString(doc, form.Xml);
    auto root = doc.document_element();
    if (!root) RaiseError("XML node is not assigned");
    if (FDocument && FDocument->Archive())
        for (auto& [name, bytes] : form.Streams)
            if (!bytes.empty() && !name.empty()) FDocument->ArchiveWriteStream(name, bytes);
    LoadFromXml(root);
    AfterLoad();
}

void TdtpShape::RenameArchiveResources(const std::map<std::string, std::string>& oldToNew) {
    for (auto& c : FShapes) c->RenameArchiveResources(oldToNew);
}

void TdtpShape::Assign(const TdtpShape& source) {
    Clear();
    SetAsBinaryString(source.AsBinaryString());
    AssignEvents(source);
}

void TdtpShape::AssignEvents(const TdtpShape& source) {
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
    auto s = CreateShapeByClassName(className);
    s->LoadFromXml(node);
    return s;
}

} // namespace orlenza
