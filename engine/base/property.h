#pragma once
// Per-class property tables: every persisted or undoable property of a class
// family (shapes, effects, ...) is declared once, in its class's table, with
// its element name, its kind (which fixes the text forms), its default when
// missing from a file and its flags. From that one line the family's base
// class gets:
//   - the XML element on saving and on loading (in table order; elements
//     written even when they hold the default, the default taken for a
//     missing one),
//   - the undo record (the current value as undo text: UndoText),
//   - SetPropertyByName (the undo text parsed and applied through the
//     property's public setter, so replay records the inverse step).
// A derived class's table names its base class's table; a family's base
// walks the chain (base class first), so derived classes append their
// elements after the inherited ones. What a table cannot say (a sub-element
// with children, child objects, resources, loads with side effects) stays a
// hand-written hook: a Custom entry at its place in the order, or code in
// the class's own SaveToXml/LoadFromXml around the table.
//
// Text forms by kind (the file format; change none of them):
//   kind     XML text                                   undo text
//   Bool     "true" / "false"                           "True" / "False"
//   Int      decimal, or "$" + N hex digits (Hex(N))    decimal
//   Float    6 significant digits (FloatToXml)          15 significant digits
//   Color    "$" + 8 hex digits of the BGR value        decimal
//   String   the text                                   the text
// Readers accept what base/xmlcodec.h accepts ("$" hex for integers, any
// float notation, booleans as integers). SetPropertyByName also takes a
// float text for an integer (rounded to nearest, ties to even).
//
// Example: a star shape with a persisted, undoable point count.
//
//   // shapes/star_shape.h
//   class TdtpStarShape : public TdtpPolygonShape {
//   public:
//       static const TShapePropertyTable& Properties();
//       const TShapePropertyTable& PropertyTable() const override { return Properties(); }
//       int Points() const { return FPoints; }
//       void SetPoints(int v); // if changed: UndoAddProperty("Points"), store, Regenerate, Changed
//   protected:
//       int FPoints = 5;
//   };
//
//   // shapes/star_shape.cpp
//   const TShapePropertyTable& TdtpStarShape::Properties() {
//       using P = TShapeProperty;
//       static const TShapePropertyTable table(&TdtpPolygonShape::Properties(), {
//           P::Int<&TdtpStarShape::FPoints>("Points", 5).Range(3, 100).Undoable<&TdtpStarShape::SetPoints>(),
//       });
//       return table;
//   }
//
// That is all: "Points" is saved after the polygon's elements, loaded with
// default 5 (clamped to 3..100), recorded by SetPoints and replayed by undo.
// Effects declare theirs the same way over their own family base
// (TProperty<TdtpEffect>).
//
// Builders (Owner is the class that declares the member, Root the family base):
//   Bool/Int/Float/Color/String<&Owner::FField>(name, default)
//   Bool/Int/Float/Color/String<&Owner::FRecord, &TRecord::Field>(name, default)
//       a field of a member record (FConstraints.MinHeight)
//   Bool/Int/Float/Color/String<&Owner::Getter, &Owner::Store>(name, default)
//       for values kept elsewhere (Getter: T() const; Store: void(T), raw: no
//       undo, no notification)
//   Custom(name, save, load)  a hand-written element at this place in the order
// Modifiers (each returns the changed entry):
//   .Undoable<&Owner::Setter>()  recorded for undo, applied by SetPropertyByName
//   .Hex(digits)                 Int written as "$" + hex digits
//   .Names(list, count)          Int written as the name at its index (an empty
//                                element for an index without one) and read by
//                                exact name; an unknown or missing name leaves
//                                the value as it was
//   .Range(lo, hi)               loaded values clamped (Float: a non-finite value
//                                takes the default, clamped)
//   .LoadWith<&Owner::Store>()   loaded through a member (void(T)) instead of
//                                the field (derived values to recompute)
//   .When(predicate)             saved and loaded only while predicate(object)
//   .SaveOnly() / .NotLoaded()   written but read by hand (or not at all)
//   .NotSaved()                  read but never written
#include "base/numbers.h"
#include "base/types.h"
#include "base/xmlcodec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace orlenza {

enum TPropertyFlag : unsigned {
    pfSave = 1,  // written by the family's SaveToXml
    pfLoad = 2,  // read by the family's LoadFromXml
    pfUndo = 4,  // recorded for undo and applied by SetPropertyByName
    pfPersisted = pfSave | pfLoad,
};

enum TPropertyKind : uint8_t { pkBool, pkInt, pkFloat, pkColor, pkString, pkCustom };

namespace property_detail {

// Reading and storing a value: a data member, or a getter and a raw store.
template <auto Get, auto Store = nullptr>
struct Access;

template <class C, class T, T C::*M>
struct Access<M, nullptr> {
    using Class = C;
    using Value = T;
    static T Get(const C& o) { return o.*M; }
    static void Store(C& o, const T& v) { o.*M = v; }
};

// A member of a member (FConstraints.MinHeight, FCropRect.Left).
template <class C, class M, M C::*Outer, class T, T M::*Inner>
struct Access<Outer, Inner> {
    using Class = C;
    using Value = T;
    static T Get(const C& o) { return (o.*Outer).*Inner; }
    static void Store(C& o, const T& v) { (o.*Outer).*Inner = v; }
};

template <class C, class R, R (C::*G)() const, class A, void (C::*S)(A)>
struct Access<G, S> {
    using Class = C;
    using Value = std::remove_cvref_t<R>;
    static Value Get(const C& o) { return (o.*G)(); }
    static void Store(C& o, const Value& v) { (o.*S)(v); }
};

template <class>
struct Setter;
template <class C, class A>
struct Setter<void (C::*)(A)> {
    using Class = C;
    using Arg = std::remove_cvref_t<A>;
};

template <class T>
double ToDouble(const T& v) {
    if constexpr (std::is_enum_v<T>) return double(std::underlying_type_t<T>(v));
    else return double(v);
}
template <class T>
int64_t ToInt64(const T& v) {
    if constexpr (std::is_enum_v<T>) return int64_t(std::underlying_type_t<T>(v));
    else return int64_t(v);
}
template <class T>
T FromInt64(int64_t v) {
    if constexpr (std::is_enum_v<T>) return T(std::underlying_type_t<T>(v));
    else return T(v);
}

inline bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

} // namespace property_detail

// One property of a class family whose base is Root.
template <class Root>
struct TProperty {
    using TSaveFn = void (*)(const Root&, TXmlNode, const TProperty&);
    using TLoadFn = void (*)(Root&, TXmlNode, const TProperty&);
    using TTextFn = std::string (*)(const Root&, const TProperty&);
    using TSetTextFn = void (*)(Root&, const std::string&, const TProperty&);
    using TWhenFn = bool (*)(const Root&);
    using THookSave = void (*)(const Root&, TXmlNode);
    using THookLoad = void (*)(Root&, TXmlNode);

    const char* Name = "";
    TPropertyKind Kind = pkCustom;
    unsigned Flags = pfPersisted;
    double Default = 0;
    const char* DefaultText = "";
    bool Clamped = false;
    double Min = 0, Max = 0;
    int HexDigits = 0;
    const char* const* NameList = nullptr;
    int NameCount = 0;
    TSaveFn SaveFn = nullptr;
    TLoadFn LoadFn = nullptr;
    TTextFn UndoTextFn = nullptr;
    TSetTextFn SetTextFn = nullptr;
    TWhenFn WhenFn = nullptr;
    THookSave HookSave = nullptr;
    THookLoad HookLoad = nullptr;

    // ---------------------------------------------------------------- builders

    template <auto Get, auto Store = nullptr>
    static TProperty Bool(const char* name, bool def) {
        return Make<Get, Store>(name, pkBool, def ? 1 : 0);
    }
    template <auto Get, auto Store = nullptr>
    static TProperty Int(const char* name, int64_t def) {
        return Make<Get, Store>(name, pkInt, double(def));
    }
    template <auto Get, auto Store = nullptr>
    static TProperty Float(const char* name, double def) {
        return Make<Get, Store>(name, pkFloat, def);
    }
    template <auto Get, auto Store = nullptr>
    static TProperty Color(const char* name, TColor def) {
        return Make<Get, Store>(name, pkColor, double(def));
    }
    template <auto Get, auto Store = nullptr>
    static TProperty String(const char* name, const char* def = "") {
        TProperty p = Make<Get, Store>(name, pkString, 0);
        p.DefaultText = def;
        return p;
    }
    // A hand-written element (or group of elements) at this place in the order.
    static TProperty Custom(const char* name, THookSave save, THookLoad load) {
        TProperty p;
        p.Name = name;
        p.Kind = pkCustom;
        p.Flags = (save ? pfSave : 0u) | (load ? pfLoad : 0u);
        p.HookSave = save;
        p.HookLoad = load;
        p.SaveFn = [](const Root& o, TXmlNode n, const TProperty& self) { self.HookSave(o, n); };
        p.LoadFn = [](Root& o, TXmlNode n, const TProperty& self) { self.HookLoad(o, n); };
        return p;
    }

    // ---------------------------------------------------------------- modifiers

    template <auto Set>
    TProperty Undoable() const {
        using S = property_detail::Setter<decltype(Set)>;
        static_assert(std::is_base_of_v<Root, typename S::Class>, "the setter must belong to the family");
        TProperty p = *this;
        p.Flags |= pfUndo;
        p.SetTextFn = [](Root& o, const std::string& text, const TProperty& self) {
            using Arg = typename S::Arg;
            auto& obj = static_cast<typename S::Class&>(o);
            if constexpr (std::is_arithmetic_v<Arg> || std::is_enum_v<Arg>) {
                switch (self.Kind) {
                case pkBool:
                    if (auto b = ParseBool(text)) (obj.*Set)(property_detail::FromInt64<Arg>(*b ? 1 : 0));
                    break;
                case pkFloat:
                    if constexpr (std::is_floating_point_v<Arg>) {
                        if (auto f = ParseFloat(text)) (obj.*Set)(Arg(*f));
                    }
                    break;
                case pkInt:
                case pkColor: {
                    std::optional<int64_t> i = ParseInt(text);
                    if (!i)
                        if (auto f = ParseFloat(text)) i = RoundInt64(*f);
                    if (!i) break;
                    int64_t v = *i;
                    if (self.Clamped) v = std::clamp<int64_t>(v, int64_t(self.Min), int64_t(self.Max));
                    (obj.*Set)(property_detail::FromInt64<Arg>(v));
                    break;
                }
                default:
                    break;
                }
            } else if constexpr (std::is_same_v<Arg, std::string>) {
                if (self.Kind == pkString) (obj.*Set)(text);
            }
        };
        return p;
    }
    TProperty Hex(int digits) const {
        TProperty p = *this;
        p.HexDigits = digits;
        return p;
    }
    TProperty Names(const char* const* names, int count) const {
        TProperty p = *this;
        p.NameList = names;
        p.NameCount = count;
        return p;
    }
    TProperty Range(double lo, double hi) const {
        TProperty p = *this;
        p.Clamped = true;
        p.Min = lo;
        p.Max = hi;
        return p;
    }
    template <auto Store>
    TProperty LoadWith() const {
        using S = property_detail::Setter<decltype(Store)>;
        TProperty p = *this;
        p.LoadFn = [](Root& o, TXmlNode n, const TProperty& self) {
            using Arg = typename S::Arg;
            auto& obj = static_cast<typename S::Class&>(o);
            (obj.*Store)(ReadValue<Arg>(n, self));
        };
        return p;
    }
    TProperty When(TWhenFn when) const {
        TProperty p = *this;
        p.WhenFn = when;
        return p;
    }
    TProperty SaveOnly() const {
        TProperty p = *this;
        p.Flags &= ~unsigned(pfLoad);
        return p;
    }
    TProperty NotLoaded() const { return SaveOnly(); }
    TProperty NotSaved() const {
        TProperty p = *this;
        p.Flags &= ~unsigned(pfSave);
        return p;
    }

    // ---------------------------------------------------------------- use

    bool Applies(const Root& o) const { return !WhenFn || WhenFn(o); }
    void Save(const Root& o, TXmlNode node) const {
        if ((Flags & pfSave) && SaveFn && Applies(o)) SaveFn(o, node, *this);
    }
    void Load(Root& o, TXmlNode node) const {
        if ((Flags & pfLoad) && LoadFn && Applies(o)) LoadFn(o, node, *this);
    }
    // The current value as undo text (empty for entries without one).
    std::string UndoText(const Root& o) const { return UndoTextFn ? UndoTextFn(o, *this) : std::string(); }

    // The value read from an element by the rules of this entry's kind.
    template <class T>
    static T ReadValue(TXmlNode n, const TProperty& self) {
        if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) {
            switch (self.Kind) {
            case pkBool:
                return property_detail::FromInt64<T>(ReadBool(n, self.Name, self.Default != 0) ? 1 : 0);
            case pkFloat:
                if constexpr (std::is_arithmetic_v<T>) {
                    double d = ReadFloat(n, self.Name, self.Default);
                    if (self.Clamped)
                        d = ClampF(std::isfinite(d) ? d : self.Default, self.Min, self.Max);
                    else if (!std::isfinite(d) || d > 3.0e38 || d < -3.0e38) d = self.Default;
                    return T(d);
                }
                break;
            case pkInt: {
                int64_t v = ReadInt(n, self.Name, int64_t(self.Default));
                if (self.Clamped) v = std::clamp<int64_t>(v, int64_t(self.Min), int64_t(self.Max));
                return property_detail::FromInt64<T>(v);
            }
            case pkColor:
                return property_detail::FromInt64<T>(ReadColor(n, self.Name, TColor(int64_t(self.Default))));
            default:
                break;
            }
        } else if constexpr (std::is_same_v<T, std::string>) {
            if (self.Kind == pkString) return ReadString(n, self.Name, self.DefaultText);
        }
        return T();
    }

private:
    template <auto Get, auto Store>
    static TProperty Make(const char* name, TPropertyKind kind, double def) {
        using A = property_detail::Access<Get, Store>;
        using C = typename A::Class;
        using T = typename A::Value;
        static_assert(std::is_base_of_v<Root, C>, "the member must belong to the family");
        TProperty p;
        p.Name = name;
        p.Kind = kind;
        p.Default = def;
        p.SaveFn = [](const Root& o, TXmlNode n, const TProperty& self) {
            T v = A::Get(static_cast<const C&>(o));
            switch (self.Kind) {
            case pkBool:
                if constexpr (std::is_convertible_v<T, bool>) WriteBool(n, self.Name, bool(v));
                break;
            case pkInt:
                if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) {
                    int64_t i = property_detail::ToInt64(v);
                    if (self.NameList)
                        WriteString(n, self.Name, i >= 0 && i < self.NameCount ? self.NameList[i] : "");
                    else if (self.HexDigits > 0) WriteHex(n, self.Name, uint64_t(uint32_t(i)), self.HexDigits);
                    else WriteInt(n, self.Name, i);
                }
                break;
            case pkFloat:
                if constexpr (std::is_arithmetic_v<T>) WriteFloat(n, self.Name, double(v));
                break;
            case pkColor:
                if constexpr (std::is_arithmetic_v<T>) WriteColor(n, self.Name, TColor(v));
                break;
            case pkString:
                if constexpr (std::is_convertible_v<T, std::string_view>) WriteString(n, self.Name, v);
                break;
            default:
                break;
            }
        };
        p.LoadFn = [](Root& o, TXmlNode n, const TProperty& self) {
            if (self.NameList) {
                if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) {
                    if (TXmlNode e = n.child(self.Name)) {
                        std::string_view text = e.text().get();
                        for (int i = 0; i < self.NameCount; ++i)
                            if (text == self.NameList[i]) A::Store(static_cast<C&>(o), property_detail::FromInt64<T>(i));
                    }
                }
                return;
            }
            A::Store(static_cast<C&>(o), ReadValue<T>(n, self));
        };
        p.UndoTextFn = [](const Root& o, const TProperty& self) -> std::string {
            T v = A::Get(static_cast<const C&>(o));
            switch (self.Kind) {
            case pkBool:
                if constexpr (std::is_convertible_v<T, bool>) return bool(v) ? "True" : "False";
                break;
            case pkInt:
            case pkColor:
                if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) return IntToStr(property_detail::ToInt64(v));
                break;
            case pkFloat:
                if constexpr (std::is_arithmetic_v<T>) return FloatToUndo(double(v));
                break;
            case pkString:
                if constexpr (std::is_convertible_v<T, std::string>) return std::string(v);
                break;
            default:
                break;
            }
            return {};
        };
        return p;
    }
};

// The properties a class declares itself, and the table of the class it
// derives from (nullptr for the family's base).
template <class Root>
class TPropertyTable {
public:
    using TEntry = TProperty<Root>;

    // beforeInherited: the own elements are written before the inherited ones
    // (a page's settings precede the shape elements); loading always reads the
    // inherited ones first.
    TPropertyTable(const TPropertyTable* inherited, std::initializer_list<TEntry> own, bool beforeInherited = false)
        : FInherited(inherited), FOwn(own), FBeforeInherited(beforeInherited) {}
    // The same from a list built by code (a class that writes its own
    // elements between those of two of its bases joins their entries).
    TPropertyTable(const TPropertyTable* inherited, std::vector<TEntry> own, bool beforeInherited = false)
        : FInherited(inherited), FOwn(std::move(own)), FBeforeInherited(beforeInherited) {}

    const TPropertyTable* Inherited() const { return FInherited; }
    const std::vector<TEntry>& Own() const { return FOwn; }
    bool BeforeInherited() const { return FBeforeInherited; }

    // The entry of that name (letter case ignored) here or in an inherited table.
    const TEntry* Find(std::string_view name) const {
        for (const TPropertyTable* t = this; t; t = t->FInherited)
            for (const TEntry& e : t->FOwn)
                if (property_detail::SameName(e.Name, name)) return &e;
        return nullptr;
    }

    void SaveOwn(const Root& o, TXmlNode node) const {
        for (const TEntry& e : FOwn) e.Save(o, node);
    }
    void LoadOwn(Root& o, TXmlNode node) const {
        for (const TEntry& e : FOwn) e.Load(o, node);
    }

    // SetPropertyByName: true when name is an undoable property here (the
    // value is applied when it parses).
    bool SetText(Root& o, std::string_view name, const std::string& value) const {
        const TEntry* e = Find(name);
        if (!e || !(e->Flags & pfUndo) || !e->SetTextFn) return false;
        e->SetTextFn(o, value, *e);
        return true;
    }
    // The undo text of an undoable property; nothing for unknown names.
    std::optional<std::string> UndoText(const Root& o, std::string_view name) const {
        const TEntry* e = Find(name);
        if (!e || !(e->Flags & pfUndo)) return std::nullopt;
        return e->UndoText(o);
    }

    // The chain from the family base's table down to this one.
    std::vector<const TPropertyTable*> Chain() const {
        std::vector<const TPropertyTable*> c;
        for (const TPropertyTable* t = this; t; t = t->FInherited) c.push_back(t);
        std::reverse(c.begin(), c.end());
        return c;
    }

private:
    const TPropertyTable* FInherited;
    std::vector<TEntry> FOwn;
    bool FBeforeInherited;
};

} // namespace orlenza
