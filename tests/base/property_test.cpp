// Property tables on a small family of their own: element names, order and
// text forms, defaults and ranges on loading, conditional entries, the order
// of inherited tables, undo texts and SetText's parsing.
#include "base/property.h"

#include <gtest/gtest.h>

#include <string>

namespace orlenza {
namespace {

enum TMode : uint8_t { mdOff, mdOn, mdAuto };

struct TRecord {
    float Width = 0;
};

class TThing {
public:
    virtual ~TThing() = default;
    static const TPropertyTable<TThing>& Properties();
    virtual const TPropertyTable<TThing>& PropertyTable() const { return Properties(); }

    void SetSize(float v) { Size = v + 1000; } // a setter that shows it was used
    void SetCount(int v) { Count = v; }
    void SetOn(bool v) { On = v; }
    void SetLabel(const std::string& v) { Label = v; }
    void SetMode(TMode v) { Mode = v; }
    int Twice() const { return Count * 2; }
    void StoreTwice(int v) { Count = v / 2; }
    void StoreAngle(float v) { Angle = v < 0 ? v + 360 : v; }

    bool On = true;
    int Count = 3;
    float Size = 1.5f;
    float Angle = 0;
    TColor Paint = 0x00FFFFC0;
    uint32_t Alpha = 255;
    std::string Label = "x";
    TMode Mode = mdAuto;
    TRecord Box;
    bool Own = false;
};

class TSpecial : public TThing {
public:
    static const TPropertyTable<TThing>& Properties();
    const TPropertyTable<TThing>& PropertyTable() const override { return Properties(); }
    float Extra = 2;
};

const TPropertyTable<TThing>& TThing::Properties() {
    using P = TProperty<TThing>;
    using T = TThing;
    static const TPropertyTable<TThing> table(nullptr, {
        P::Bool<&T::On>("On", true).Undoable<&T::SetOn>(),
        P::Int<&T::Count>("Count", 3).Range(0, 10).Undoable<&T::SetCount>(),
        P::Float<&T::Size>("Size", 1.5).Undoable<&T::SetSize>(),
        P::Float<&T::Angle>("Angle", 0).LoadWith<&T::StoreAngle>(),
        P::Color<&T::Paint>("Paint", 0x00FFFFC0),
        P::Int<&T::Alpha>("Alpha", 255).Hex(2).Range(0, 255),
        P::String<&T::Label>("Label", "x").Undoable<&T::SetLabel>(),
        P::Int<&T::Mode>("Mode", mdAuto).Undoable<&T::SetMode>(),
        P::Float<&T::Box, &TRecord::Width>("BoxWidth", 0).Range(-1, 1),
        P::Int<&T::Twice, &T::StoreTwice>("Twice", 6),
        P::Custom("Marker", [](const T&, TXmlNode n) { n.append_child("Marker"); }, nullptr),
    });
    return table;
}

const TPropertyTable<TThing>& TSpecial::Properties() {
    using P = TProperty<TThing>;
    static const TPropertyTable<TThing> table(&TThing::Properties(), {
        P::Bool<&TThing::Own>("Own", false),
        P::Float<&TSpecial::Extra>("Extra", 2).When([](const TThing& t) { return t.Own; }),
    });
    return table;
}

std::string SaveAll(const TThing& t) {
    pugi::xml_document doc;
    auto root = XmlNewDocument(doc, "t");
    for (auto* table : t.PropertyTable().Chain()) table->SaveOwn(t, root);
    return XmlToString(doc);
}

void LoadAll(TThing& t, const std::string& xml) {
    pugi::xml_document doc;
    XmlFromString(doc, xml);
    for (auto* table : t.PropertyTable().Chain()) table->LoadOwn(t, doc.document_element());
}

TEST(PropertyTable, WritesEveryElementInOrderWithItsTextForm) {
    TSpecial s;
    s.Angle = 0.001f;
    s.Alpha = 128;
    s.Label = "a<b";
    s.Mode = mdOn;
    s.Box.Width = 0.25f;
    std::string xml = SaveAll(s);
    EXPECT_EQ(xml, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><t><On>true</On><Count>3</Count><Size>1.5</Size>"
                   "<Angle>1E-3</Angle><Paint>$00FFFFC0</Paint><Alpha>$80</Alpha><Label>a&lt;b</Label>"
                   "<Mode>1</Mode><BoxWidth>.25</BoxWidth><Twice>6</Twice><Marker/><Own>false</Own></t>");
    s.Own = true; // the conditional element appears with its condition
    EXPECT_NE(SaveAll(s).find("<Own>true</Own><Extra>2</Extra>"), std::string::npos);
}

TEST(PropertyTable, LoadsDefaultsRangesAndStores) {
    TSpecial s;
    s.On = false;
    s.Label = "changed";
    s.Extra = 9;
    // Missing elements take their defaults; values beyond a range are clamped;
    // a non-finite float takes the default (or the range's low end).
    LoadAll(s, "<t><Count>$20</Count><Size>1e999</Size><Angle>-90</Angle><Alpha>300</Alpha>"
               "<BoxWidth>5</BoxWidth><Twice>10</Twice><Paint>$FFFFFFFF</Paint><Mode>2</Mode></t>");
    EXPECT_TRUE(s.On);
    EXPECT_EQ(s.Count, 5);     // "Twice" stored through its store function, after "Count"
    EXPECT_FLOAT_EQ(s.Size, 1.5f);
    EXPECT_FLOAT_EQ(s.Angle, 270); // loaded through StoreAngle
    EXPECT_EQ(s.Alpha, 255u);
    EXPECT_FLOAT_EQ(s.Box.Width, 1);
    EXPECT_EQ(s.Paint, -1);
    EXPECT_EQ(s.Label, "x");
    EXPECT_EQ(s.Mode, mdAuto);
    EXPECT_FLOAT_EQ(s.Extra, 9); // "Own" false: "Extra" is not read
    LoadAll(s, "<t><Own>1</Own><Extra>4.5</Extra><Count>11</Count></t>");
    EXPECT_FLOAT_EQ(s.Extra, 4.5f);
    EXPECT_EQ(s.Count, 3); // "Count" clamped to 10, then the missing "Twice" stores its default 6
}

TEST(PropertyTable, UndoTextsAndSetTextThroughTheSetters) {
    TSpecial s;
    const auto& t = s.PropertyTable();
    s.Size = 0.1f;
    EXPECT_EQ(t.UndoText(s, "size"), "0.100000001490116");
    EXPECT_EQ(t.UndoText(s, "On"), "True");
    EXPECT_EQ(t.UndoText(s, "Count"), "3");
    EXPECT_EQ(t.UndoText(s, "Mode"), "2");
    EXPECT_FALSE(t.UndoText(s, "Paint")); // not undoable
    EXPECT_FALSE(t.UndoText(s, "Nothing"));

    struct Case {
        const char* name;
        const char* text;
        bool known;
    } cases[] = {{"SIZE", "2.5", true},  {"Count", "7.5", true}, {"Count", "99", true}, {"On", "false", true},
                 {"Label", "", true},    {"Mode", "0", true},    {"Size", "junk", true}, {"Paint", "1", false},
                 {"Unknown", "1", false}};
    std::vector<std::string> got;
    for (auto& c : cases) {
        EXPECT_EQ(t.SetText(s, c.name, c.text), c.known) << c.name;
        got.push_back(std::to_string(s.Size) + "/" + std::to_string(s.Count) + "/" + std::to_string(s.On) + "/" +
                      s.Label + "/" + std::to_string(int(s.Mode)));
    }
    EXPECT_EQ(got[0], "1002.500000/3/1/x/2"); // through SetSize
    EXPECT_EQ(got[1], "1002.500000/8/1/x/2"); // a float text rounds (ties to even)
    EXPECT_EQ(got[2], "1002.500000/10/1/x/2"); // clamped to the range
    EXPECT_EQ(got[3], "1002.500000/10/0/x/2");
    EXPECT_EQ(got[4], "1002.500000/10/0//2");
    EXPECT_EQ(got[5], "1002.500000/10/0//0");
    EXPECT_EQ(got[6], got[5]); // a text that does not parse changes nothing
    EXPECT_EQ(t.Find("extra")->Name, std::string("Extra"));
    EXPECT_EQ(t.Find("count")->Name, std::string("Count")); // inherited entries are found too
}

} // namespace
} // namespace orlenza
