// TdtpEffectShape: the effect list, its undo commands and its XML form. The
// chain that runs the effects is in effect_chain.cpp.
#include "effects/effect_shape.h"

#include "base/error.h"
#include "base/numbers.h"
#include "base/storage.h"
#include "core/document.h"
#include "effects/effect_blob.h"
#include "effects/unknown_effect.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>

namespace orlenza {

TdtpEffectShape::TdtpEffectShape() = default;

// The effects are detached first, so nothing that runs while the vector frees them finds a parent
// pointer into a shape being destroyed.
TdtpEffectShape::~TdtpEffectShape() {
    for (auto& e : FEffects) e->SetParent(nullptr);
}

// Negative indexes also give nullptr, because the bounds are checked as signed ints.
TdtpEffect* TdtpEffectShape::Effects(int index) const {
    if (index < 0 || index >= int(FEffects.size())) return nullptr;
    return FEffects[size_t(index)].get();
}

int TdtpEffectShape::EffectIndexOf(const TdtpEffect* effect) const {
    if (!effect) return -1;
    for (size_t i = 0; i < FEffects.size(); ++i)
        if (FEffects[i].get() == effect) return int(i);
    return -1;
}

// Matches the exact class name only, unlike EffectByClass, which also accepts derived classes.
TdtpEffect* TdtpEffectShape::EffectByClassName(const std::string& className) const {
    for (auto& e : FEffects)
        if (className == e->ClassName()) return e.get();
    return nullptr;
}

// ---------------------------------------------------------------- undo records

void TdtpEffectShape::RecordEffectCommand(TdtpCommandType type, const std::string& prop, const std::string& value,
                                          std::string stream) {
    // Commands go to undo while undo is enabled, otherwise to redo while redo is recording,
    // otherwise nowhere; a shape without a document records nothing. Each command names this shape
    // by FSessionRef, which PerformCommand checks on replay.
    if (!FDocument) return;
    if (FDocument->UndoEnabled())
        FDocument->UndoAdd(std::make_unique<TdtpCommand>(type, FSessionRef, prop, value, std::move(stream)));
    else if (FDocument->RedoRecording())
        FDocument->RedoAdd(std::make_unique<TdtpCommand>(type, FSessionRef, prop, value, std::move(stream)));
}

// Effects outside this list record nothing. The property path joins index and name: index 2 and
// "Radius" give "2.Radius", which replay splits at the first dot.
void TdtpEffectShape::RecordEffectPropertyChange(const TdtpEffect& effect, const std::string& prop,
                                                 const std::string& oldValue) {
    int index = EffectIndexOf(&effect);
    if (index < 0) return;
    RecordEffectCommand(cmdEffectSetProp, IntToStr(index) + "." + prop, oldValue);
}

// ---------------------------------------------------------------- list

int TdtpEffectShape::EffectAdd(std::unique_ptr<TdtpEffect> effect) {
    if (!effect) return -1;
    return EffectInsert(EffectCount(), std::move(effect));
}

int TdtpEffectShape::EffectInsert(int index, std::unique_ptr<TdtpEffect> effect) {
    if (!effect || index < 0 || index > EffectCount()) return -1; // the effect is freed here
    Invalidate();
    // Records the inverse, a delete at the same index, before the list changes.
    RecordEffectCommand(cmdEffectDelete, "", IntToStr(index));
    TdtpEffect* e = effect.get();
    FEffects.insert(FEffects.begin() + index, std::move(effect));
    e->SetParent(this);
    Refresh();
    Changed();
    return index;
}

TdtpEffect* TdtpEffectShape::EffectAddClass(const TEffectClassHolder* cls, bool enabled) {
    return EffectInsertClass(EffectCount(), cls, enabled);
}

TdtpEffect* TdtpEffectShape::EffectInsertClass(int index, const TEffectClassHolder* cls, bool enabled) {
    if (!cls) return nullptr;
    auto e = cls->Create();
    e->SetEnabled(enabled); // no parent yet: nothing recorded
    TdtpEffect* p = e.get();
    // nullptr when the index is out of range; EffectInsert has then already freed the new
    // instance.
    return EffectInsert(index, std::move(e)) >= 0 ? p : nullptr;
}

void TdtpEffectShape::EffectDelete(int index) {
    TdtpEffect* e = Effects(index);
    if (!e) return;
    Invalidate();
    if (FDocument && (FDocument->UndoEnabled() || FDocument->RedoRecording())) {
        // Serialised while the effect is still in the list and parented, so it sees the same
        // document it was used with.
        std::string blob = MakeEffectBlob(*e, FDocument);
        std::string stream;
        uint32_t n = uint32_t(blob.size());
        // A 4-byte little-endian length, then the blob; a 300-byte blob starts 0x2C 0x01 0x00
        // 0x00. The insert case of PerformCommand reads the same layout, with Prop as the index
        // and Value as the class name.
        char len[4] = {char(n & 0xFF), char((n >> 8) & 0xFF), char((n >> 16) & 0xFF), char((n >> 24) & 0xFF)};
        stream.append(len, 4);
        stream += blob;
        RecordEffectCommand(cmdEffectInsert, IntToStr(index), e->ClassName(), std::move(stream));
    }
    // Streams with generated names that nothing else of the shape uses go
    // with the effect; their bytes travel in the undo step.
    if (FDocument && FDocument->Archive()) {
        std::vector<std::string> names, all;
        e->AddArchiveResourceNames(names);
        if (!names.empty()) {
            AddArchiveResourceNames(all); // the whole shape, this effect included
            std::map<std::string, int> uses;
            // Every name the whole shape lists counts one use, and each of the effect's own names
            // takes one back. A picture named once by this effect and once by another counts 2 - 1
            // = 1 and is kept; a count of 0 means only this effect used it.
            for (auto& n : all) ++uses[n];
            for (auto& n : names) --uses[n];
            for (auto& n : names)
                if (TsdStorage::StreamIsUnique(n) && uses[n] <= 0) FDocument->ArchiveDeleteStream(n);
        }
    }
    // Moved out and erased before it is detached and freed, so the list never holds an entry being
    // destroyed.
    std::unique_ptr<TdtpEffect> gone = std::move(FEffects[size_t(index)]);
    FEffects.erase(FEffects.begin() + index);
    gone->SetParent(nullptr);
    gone.reset();
    Refresh();
    Changed();
}

// The index the effect had before deletion, or -1.
int TdtpEffectShape::EffectRemove(TdtpEffect* effect) {
    int index = EffectIndexOf(effect);
    if (index >= 0) EffectDelete(index);
    return index;
}

void TdtpEffectShape::EffectExchange(int index1, int index2) {
    // The same index twice, or an index out of range, changes nothing and records nothing.
    if (index1 == index2 || !Effects(index1) || !Effects(index2)) return;
    Invalidate();
    // Commands name effects by index: an exchange that undo did not know of
    // would send later undo steps to the wrong effect.
    RecordEffectCommand(cmdEffectExchange, IntToStr(index1), IntToStr(index2));
    // Only the owning pointers swap; each effect keeps its parent.
    std::swap(FEffects[size_t(index1)], FEffects[size_t(index2)]);
    Refresh();
    Changed();
}

// No Invalidate, Refresh, Changed or undo step; LoadEffects updates the margins once after the
// whole list is read.
void TdtpEffectShape::AppendLoaded(std::unique_ptr<TdtpEffect> effect) {
    TdtpEffect* e = effect.get();
    FEffects.push_back(std::move(effect));
    e->SetParent(this);
}

// ---------------------------------------------------------------- shape overrides

bool TdtpEffectShape::HasEffects() const {
    // Disabled effects do not count.
    if (TdtpShape::HasEffects()) return true;
    for (auto& e : FEffects)
        if (e->Enabled()) return true;
    return false;
}

// Frees the effects without recording undo steps or deleting their archive streams, unlike
// EffectDelete.
void TdtpEffectShape::Clear() {
    if (!FEffects.empty()) {
        Invalidate();
        for (auto& e : FEffects) e->SetParent(nullptr);
        FEffects.clear();
        Refresh();
    }
    TdtpShape::Clear();
}

// The shape's own names first, then each effect's in list order. Duplicates stay in, which the use
// count in EffectDelete relies on.
void TdtpEffectShape::AddArchiveResourceNames(std::vector<std::string>& names) const {
    TdtpShape::AddArchiveResourceNames(names);
    for (auto& e : FEffects) e->AddArchiveResourceNames(names);
}

void TdtpEffectShape::RenameArchiveResources(const std::map<std::string, std::string>& oldToNew) {
    TdtpShape::RenameArchiveResources(oldToNew);
    for (auto& e : FEffects) e->RenameArchiveResources(oldToNew);
}

// Effects widen the margins in list order before the inherited step runs.
void TdtpEffectShape::ValidateCurbSizes(float& left, float& top, float& right, float& bottom) const {
    for (auto& e : FEffects) e->AdjustCurbs(left, top, right, bottom);
    TdtpShape::ValidateCurbSizes(left, top, right, bottom);
}

// ---------------------------------------------------------------- undo replay

namespace {
// Only 0 .. INT32_MAX passes. Negative, too large or unparsable text gives nothing, so a malformed
// command is skipped instead of wrapping to another index.
std::optional<int> IndexText(const std::string& s) {
    auto v = ParseInt(s);
    if (!v || *v < 0 || *v > INT32_MAX) return std::nullopt;
    return int(*v);
}
} // namespace

bool TdtpEffectShape::PerformCommand(const TdtpCommand& cmd) {
    // A command with no session reference (0), or one recorded by another shape, goes to the base.
    if (cmd.Ref() == 0 || cmd.Ref() != FSessionRef) return TdtpShape::PerformCommand(cmd);
    switch (cmd.Command()) {
    case cmdEffectDelete:
        // An out-of-range index does nothing. EffectDelete records the re-insert, so the step can
        // be replayed back.
        if (auto i = IndexText(cmd.Value())) EffectDelete(*i);
        return true;
    case cmdEffectInsert: {
        // Int32 length and the blob; checked before the list changes.
        const std::string& s = cmd.Stream();
        if (s.size() < 4) RaiseError("Binary shape data is truncated");
        uint32_t len = uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
                       uint32_t(uint8_t(s[3])) << 24;
        // Compared against size - 4, which cannot wrap once the size is at least 4. A 10-byte
        // stream claiming 8 bytes fails, since 8 > 6.
        if (len > s.size() - 4) RaiseError("Binary shape data is truncated");
        std::string blob = s.substr(4, len);
        {
            // Parsed only to fail early; the form and XML are discarded at the end of this scope.
            TShapeBinaryForm form = ParseShapeBinaryForm(blob);
            pugi::xml_document x;
            XmlFromString(x, form.Xml);
        }
        // A missing or invalid index appends, and a too-large one is clamped: "7" with 3 effects
        // inserts at 3.
        int index = std::clamp(IndexText(cmd.Prop()).value_or(EffectCount()), 0, EffectCount());
        // An unregistered class name yields a TdtpUnknownEffect.
        auto effect = CreateEffectByClassName(cmd.Value());
        TdtpEffect* e = effect.get();
        // The insertion is recorded once, after its content is in place.
        if (FDocument) FDocument->PauseRecording();
        try {
            EffectInsert(index, std::move(effect));
            LoadEffectBlob(*e, blob, FDocument);
        } catch (...) {
            EffectRemove(e);
            if (FDocument) FDocument->ResumeRecording();
            throw;
        }
        if (FDocument) FDocument->ResumeRecording();
        // The inverse is recorded once recording is back on, with the index actually used.
        RecordEffectCommand(cmdEffectDelete, "", IntToStr(index));
        e->Refresh();
        Changed();
        return true;
    }
    case cmdEffectSetProp: {
        const std::string& p = cmd.Prop();
        size_t dot = p.find('.');
        // A property path with no dot is ignored but still reported as handled.
        if (dot == std::string::npos) return true;
        auto i = IndexText(p.substr(0, dot));
        if (TdtpEffect* e = i ? Effects(*i) : nullptr) e->SetPropertyByName(p.substr(dot + 1), cmd.Value());
        return true;
    }
    case cmdEffectExchange: {
        auto i = IndexText(cmd.Prop()), j = IndexText(cmd.Value());
        // EffectExchange records the swap again, so the step can be replayed back.
        if (i && j) EffectExchange(*i, *j);
        return true;
    }
    default:
        return TdtpShape::PerformCommand(cmd);
    }
}

// ---------------------------------------------------------------- XML

const TShapePropertyTable& TdtpEffectShape::Properties() {
    using P = TShapeProperty;
    using S = TdtpShape;
    // Built once. The single "Effect" entry saves and loads the whole list through SaveEffects and
    // LoadEffects.
    static const TShapePropertyTable table(&TdtpShape::Properties(), {
        P::Custom(
            "Effect", [](const S& s, TXmlNode n) { static_cast<const TdtpEffectShape&>(s).SaveEffects(n); },
            [](S& s, TXmlNode n) { static_cast<TdtpEffectShape&>(s).LoadEffects(n); }),
    });
    return table;
}

void TdtpEffectShape::SaveEffects(TXmlNode node) const {
    for (size_t i = 0; i < FEffects.size(); ++i) {
        TXmlNode e = node.append_child("Effect");
        // 1-based: the first effect is written as "1".
        e.append_attribute("Index") = int(i + 1);
        FEffects[i]->SaveToXml(e);
    }
}

void TdtpEffectShape::LoadEffects(TXmlNode node) {
    for (TXmlNode c = node.child("Effect"); c; c = c.next_sibling("Effect")) {
        std::string cls = ReadString(c, "ClassName", "");
        std::unique_ptr<TdtpEffect> e = CreateEffectByClassName(cls);
        // The effect knows its shape while it loads: the pictures of frames
        // and masks read their archive streams through the shape's document.
        e->SetParent(this);
        try {
            e->LoadFromXml(c);
            e->Prepare();
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception&) {
            // An effect that cannot take its element is kept as the element,
            // so that saving writes back what was read.
            e = std::make_unique<TdtpUnknownEffect>(cls);
            e->SetParent(this);
            // Outside the try, so a replacement that fails to load ends the whole load.
            e->LoadFromXml(c);
        }
        AppendLoaded(std::move(e));
    }
    // Margins are recomputed once, and only when the list holds effects.
    if (!FEffects.empty()) UpdateCurbs();
}

void RegisterEffectShapeClasses() { RegisterShapeClass("TdtpEffectShape", &MakeShape<TdtpEffectShape>); }

} // namespace orlenza
