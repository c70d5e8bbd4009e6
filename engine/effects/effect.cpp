/*
 * Implements the effect base: state setters, change notices to the parent shape, undo recording of
 * table properties, and XML save, load and copy. A setter records the old value before storing it.
 * EffectChanged then rebuilds derived data, refreshes, and tells the parent. Load and save walk
 * the property table's chain, each table handling its own properties.
 */
#include "effects/effect.h"

#include "base/error.h"
#include "core/document.h"
#include "effects/effect_shape.h"

#include <algorithm>

namespace orlenza {

TdtpEffect::TdtpEffect() = default;
TdtpEffect::~TdtpEffect() = default;

std::string TdtpEffect::EffectNameOf(std::string_view className) {
    // Names of ten characters or fewer are kept whole. Longer ones drop four leading and six
    // trailing characters: "TdtpShadowEffect" (16 characters) gives substr(4, 6) = "Shadow".
    if (className.size() <= 10) return std::string(className);
    return std::string(className.substr(4, className.size() - 10));
}

int TdtpEffect::Index() const { return FParent ? FParent->EffectIndexOf(this) : -1; }

// ---------------------------------------------------------------- state

void TdtpEffect::SetEnabled(bool v) {
    // Enabled bypasses ChangeValue. The old value's undo text is recorded before the store, then
    // Refresh and EffectChanged run.
    if (v == FEnabled) return;
    UndoAddProperty("Enabled");
    FEnabled = v;
    Refresh();
    EffectChanged();
}

// Values below -2 are clamped to -2 (none) before the comparison, so -5 stores -2.
void TdtpEffect::SetSource(int v) { ChangeValue(FSource, std::max(v, -2), "Source"); }

void TdtpEffect::BeforeChange() {
    if (FParent) FParent->Invalidate();
}

void TdtpEffect::Apply(TEffectRun& /*run*/) {}

void TdtpEffect::ApplyTo(TBitmap32& bitmap, const TDeviceContext& dc) {
    TEffectRun run{bitmap, dc, bitmap.BoundsRect(),
                   TFloatRect(0, 0, float(bitmap.Width()), float(bitmap.Height()))};
    Apply(run);
}

void TdtpEffect::Refresh() {
    if (FParent) FParent->Refresh();
}

void TdtpEffect::EffectChanged() {
    // Prepare runs first so that the refresh redraws with rebuilt tables or palettes.
    Prepare();
    Refresh();
    if (FParent) FParent->Changed();
}

void TdtpEffect::NextUndoNoRepeatedPropertyChange() {
    if (FParent) FParent->NextUndoNoRepeatedPropertyChange();
}

// ---------------------------------------------------------------- undo

void TdtpEffect::RecordPropertyChange(const std::string& prop, const std::string& oldValueText) {
    if (FParent) FParent->RecordEffectPropertyChange(*this, prop, oldValueText);
}

void TdtpEffect::UndoAddProperty(const char* name) {
    if (!FParent) return;
    TdtpDocument* doc = FParent->Document();
    // Nothing is recorded unless the document is recording undo or redo.
    if (!doc || !(doc->UndoEnabled() || doc->RedoRecording())) return;
    const TEffectProperty* p = PropertyTable().Find(name);
    // Names missing from the table, or lacking pfUndo, are not recorded.
    if (!p || !(p->Flags & pfUndo)) return;
    RecordPropertyChange(p->Name, p->UndoText(*this));
}

bool TdtpEffect::SetPropertyByName(const std::string& name, const std::string& value) {
    return PropertyTable().SetText(*this, name, value);
}

// ---------------------------------------------------------------- XML

const TEffectPropertyTable& TdtpEffect::Properties() {
    using P = TEffectProperty;
    using E = TdtpEffect;
    // Built once on the first call and shared by every effect whose table chain reaches it.
    static const TEffectPropertyTable table(nullptr, {
        P::Custom("ClassName", [](const E& e, TXmlNode n) { WriteString(n, "ClassName", e.ClassName()); }, nullptr),
        P::Bool<&E::FEnabled>("Enabled", false).Undoable<&E::SetEnabled>(),
        // A source below "none" reads as none; one at or after the effect is
        // treated as none when the chain runs.
        P::Int<&E::FSource>("Source", -2).Range(-2, INT32_MAX).Undoable<&E::SetSource>(),
    });
    return table;
}

void TdtpEffect::LoadFromXml(TXmlNode node) {
    // A null node raises an error before any field is touched.
    if (!node) RaiseError("XML node is not assigned");
    // Each table in the chain reads only its own properties, so derived classes add theirs without
    // repeating the base's.
    for (const TEffectPropertyTable* t : PropertyTable().Chain()) t->LoadOwn(*this, node);
}

void TdtpEffect::SaveToXml(TXmlNode node) const {
    for (const TEffectPropertyTable* t : PropertyTable().Chain()) t->SaveOwn(*this, node);
}

void TdtpEffect::Assign(const TdtpEffect& source) {
    // Self-assignment returns at once.
    if (&source == this) return;
    // The copy goes through a temporary XML document, so only properties the tables save are
    // carried over.
    pugi::xml_document doc;
    TXmlNode root = XmlNewDocument(doc, "effect");
    source.SaveToXml(root);
    LoadFromXml(root);
}

} // namespace orlenza
