// Undo and redo over nested shapes, grouping, merging and the size cap; the
// clipboard within and across documents, with archive-stored resources, and
// hostile clipboard texts.
#include "base/base64.h"
#include "base/error.h"
#include "base/storage.h"
#include "core/document.h"
#include "fake_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>

using namespace orlenza;
using orlenza::test::FakeHost;

namespace {

// A shape that keeps one resource in an archive stream of its own, like a
// photo stored in the archive, and has one recorded text property.
class TResShape : public TdtpShape {
public:
    // The registration below uses the same string, and the clipboard tests expect this name in the
    // ClassName element of a copied resource shape.
    const char* ClassName() const override { return "TTestResourceShape"; }
    // Returns a fresh default object of this type, with an empty stream name and caption and none
    // of this object's field values.
    std::unique_ptr<TdtpShape> NewInstance() const override { return std::make_unique<TResShape>(); }

    // Name of the archive stream that holds this shape's bytes. When it is empty,
    // AddArchiveResourceNames reports no resource.
    std::string FStream;
    std::string FCaption;

    // An equal value returns before anything is recorded, so setting the same caption twice adds
    // no undo command and raises no Changed.
    void SetCaption(const std::string& v) {
        if (v == FCaption) return;
        // The old value is recorded before the assignment, under the same property name that
        // SetPropertyByName handles below.
        UndoAddString(cmdSetProp, "Caption", FCaption);
        FCaption = v;
        Changed();
    }
    // Returns true when the name is handled here. Every other name goes to the base class, which
    // decides the result.
    bool SetPropertyByName(const std::string& name, const std::string& value) override {
        if (name == "Caption") {
            SetCaption(value);
            return true;
        }
        return TdtpShape::SetPropertyByName(name, value);
    }
    // Writes the same two elements that LoadFromXml reads, so a saved shape loads back with equal
    // fields.
    void SaveToXml(TXmlNode node) const override {
        TdtpShape::SaveToXml(node);
        WriteString(node, "Stream", FStream);
        WriteString(node, "Caption", FCaption);
    }
    void LoadFromXml(TXmlNode node) override {
        TdtpShape::LoadFromXml(node);
        // Missing elements default to empty, so shape XML without a Stream element loads as a
        // shape with no resource.
        FStream = ReadString(node, "Stream", "");
        FCaption = ReadString(node, "Caption", "");
    }
    // An empty FStream adds nothing, so a shape without a resource claims no stream.
    void AddArchiveResourceNames(std::vector<std::string>& names) const override {
        TdtpShape::AddArchiveResourceNames(names);
        if (!FStream.empty()) names.push_back(FStream);
    }
    // Only a name present in the map is replaced. A stream name the map does not mention stays as
    // it is.
    void RenameArchiveResources(const std::map<std::string, std::string>& oldToNew) override {
        TdtpShape::RenameArchiveResources(oldToNew);
        auto it = oldToNew.find(FStream);
        if (it != oldToNew.end()) FStream = it->second;
    }
    // Reads through the owning document, so it needs the shape to belong to one.
    std::string Data() const { return Document()->ArchiveReadStream(FStream); }
};

// The lambda runs once during static initialization, so the class is registered before any test
// builds this type from its name. The bool exists only to force that call.
const bool kRegistered = [] {
    RegisterShapeClass("TTestResourceShape", &MakeShape<TResShape>);
    return true;
}();

// Exposes the protected conversions.
class TestDoc : public TdtpDocument {
public:
    using TdtpDocument::PasteXml;
    using TdtpDocument::SelectionToXml;
};

// Returns the message of a thrown EdtpError, or an empty string when nothing is thrown. Other
// exception types are not caught and fail the test.
std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const EdtpError& e) {
        return e.what();
    }
    return "";
}

// Serializes the shape and its whole subtree under a "shape" root. The tests compare these texts
// as snapshots of a page's full state.
std::string Xml(const TdtpShape* s) {
    pugi::xml_document doc;
    auto root = XmlNewDocument(doc, "shape");
    s->SaveToXml(root);
    return XmlToString(doc);
}

// Equal XML texts, or the place where they part.
::testing::AssertionResult SameXml(const std::string& a, const std::string& b) {
    if (a == b) return ::testing::AssertionSuccess();
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    size_t from = i > 60 ? i - 60 : 0;
    // The first differing index is i, or the shorter length when one text is a prefix of the
    // other. The window starts 60 characters before it, so a difference at 200 shows characters
    // 140 to 259 of both texts, and one at 30 starts from 0.
    return ::testing::AssertionFailure() << "XML differs at " << i << ":\n  " << a.substr(from, 120) << "\n  "
                                         << b.substr(from, 120);
}

// Ownership moves to the parent, and the returned raw pointer stays valid only while the parent
// holds the shape. The parent may be a page or another shape.
TdtpShape* AddChild(TdtpShape* parent, float l, float t, float w, float h, const std::string& name) {
    auto s = std::make_unique<TdtpShape>();
    s->SetDocBounds(l, t, w, h);
    s->SetName(name);
    TdtpShape* p = s.get();
    parent->ShapeAdd(std::move(s));
    return p;
}

// The fixed bounds give every resource shape a Left of 20, which the page-transfer test checks.
// The unique ".dat" stream name is assigned after the shape is attached, and then the bytes are
// written.
TResShape* AddRes(TdtpDocument& doc, TdtpShape* parent, const std::string& bytes, const std::string& name = "") {
    auto s = std::make_unique<TResShape>();
    s->SetDocBounds(20, 30, 40, 50);
    s->SetName(name);
    TResShape* p = s.get();
    parent->ShapeAdd(std::move(s));
    p->FStream = doc.Archive()->GetUniqueStreamName(".dat");
    doc.ArchiveWriteStream(p->FStream, bytes);
    return p;
}

// page: A, G(B, C(D)), R (resource shape)
struct Nested {
    TdtpShape *A, *G, *B, *C, *D;
    TResShape* R;
};

// Clearing the undo list makes building the fixture unrecordable, so each test's first Undo
// reverts only its own changes.
Nested Build(TdtpDocument& doc) {
    Nested n{};
    TdtpPage* page = doc.CurrentPage();
    n.A = AddChild(page, 10, 10, 20, 20, "A");
    n.G = AddChild(page, 50, 50, 100, 80, "G");
    n.B = AddChild(n.G, 5, 5, 10, 10, "B");
    n.C = AddChild(n.G, 30, 20, 40, 40, "C");
    n.D = AddChild(n.C, 1, 2, 3, 4, "D");
    n.R = AddRes(doc, page, "resource bytes", "R");
    doc.UndoClear();
    return n;
}

// Snapshot of every archive stream as name to bytes. Tests compare it next to the XML, so a stream
// left behind or lost by undo shows up.
std::map<std::string, std::string> Streams(TdtpDocument& doc) {
    std::map<std::string, std::string> m;
    for (auto& info : doc.Archive()->StreamList()) m[info.Name] = doc.ArchiveReadStream(info.Name);
    return m;
}

// Little-endian, lowest byte first: 300 becomes 2C 01 00 00. A negative value goes through its
// unsigned form, so -1 becomes FF FF FF FF.
void PutInt32(std::string& out, int32_t v) {
    uint32_t u = uint32_t(v);
    for (int i = 0; i < 4; ++i) out.push_back(char((u >> (8 * i)) & 0xFF));
}

// Layout: stream count, then for each stream a name length, the name, a data length and the data,
// and finally the XML length and the XML. One stream "a" with data "bc" and XML "<x/>" make
// 4+4+1+4+2+4+4 = 23 bytes. Tests build forms here so they can forge malformed ones.
std::string BinaryForm(const std::vector<std::pair<std::string, std::string>>& streams, const std::string& xml) {
    std::string out;
    PutInt32(out, int32_t(streams.size()));
    for (auto& [n, b] : streams) {
        PutInt32(out, int32_t(n.size()));
        out += n;
        PutInt32(out, int32_t(b.size()));
        out += b;
    }
    PutInt32(out, int32_t(xml.size()));
    return out + xml;
}

// Arguments are inserted unescaped, so callers pass only names that need no XML escaping.
std::string ShapeXmlText(const std::string& cls, const std::string& name, const std::string& stream) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><shape><ClassName>" + cls + "</ClassName><DocLeft>1</DocLeft>"
           "<DocWidth>5</DocWidth><DocHeight>5</DocHeight><Name>" + name + "</Name><Stream>" + stream +
           "</Stream></shape>";
}

// A "Selection" text of shapes given as (class name, Base64 text).
std::string SelectionText(const std::vector<std::pair<std::string, std::string>>& shapes) {
    // Each shape element holds a ClassName child followed by the Base64 text. SelectionXmlForm
    // reads the document's own output in the same shape.
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Selection>\n";
    for (auto& [cls, b64] : shapes) s += "<shape><ClassName>" + cls + "</ClassName>" + b64 + "</shape>\n";
    return s + "</Selection>\n";
}

// Uses 76-character lines separated by "\n", where the encoder's default separator is "\r\n" as
// the first Base64 test shows.
std::string B64(const std::string& bytes) { return Base64Encode(bytes, 76, "\n"); }

} // namespace

// ---------------------------------------------------------------- Base64

TEST(Base64, KnownVectorsAndLines) {
    // The last input is built with an explicit length of 3 so that its embedded NUL byte is kept.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string("\xff\xfe\x00", 3), "//4A"},
    };
    for (auto& [plain, enc] : cases) {
        EXPECT_EQ(Base64Encode(plain), enc);
        auto dec = Base64Decode(enc);
        ASSERT_TRUE(dec.has_value()) << enc;
        EXPECT_EQ(*dec, plain);
    }
    // 100 bytes make 136 characters: one full line of 76 and one of 60.
    std::string text = Base64Encode(std::string(100, 'x'));
    // The default separator is "\r\n", and the first break falls after exactly 76 characters.
    auto br = text.find("\r\n");
    ASSERT_EQ(br, 76u);
    // The 136 characters minus 76 leave 60 on the second line.
    EXPECT_EQ(text.size() - br - 2, 60u);
    EXPECT_EQ(text.find("\r\n", br + 2), std::string::npos);
    // Exactly 76 characters: no trailing line break.
    EXPECT_EQ(Base64Encode(std::string(57, 'y')).size(), 76u);
}

TEST(Base64, RoundTripsEveryLength) {
    // The fixed seed makes the random bytes the same on every run.
    std::mt19937 rng(7);
    // Lengths 0 to 399 cover every remainder modulo 3 and outputs that span several 76-character
    // lines.
    for (size_t len = 0; len < 400; ++len) {
        std::string data(len, '\0');
        for (auto& c : data) c = char(rng());
        auto dec = Base64Decode(Base64Encode(data, 76, "\n"));
        ASSERT_TRUE(dec.has_value());
        ASSERT_EQ(*dec, data);
    }
}

TEST(Base64, DecodingIsStrict) {
    const char* bad[] = {
        "Zg",          // unpadded tail
        "Zg=",         // short padding
        "Z===",        // padding after one symbol
        "====",        // padding alone
        "Zh==",        // bits that no byte carries
        "Zm9=",        // the same with one pad
        "Zm9v=",       // padding after a full group
        "Zg==Zg==",    // data after padding
        "Zm9vY",       // one symbol left over
        "Zm-v",        // URL alphabet
        "Zm_v",        // URL alphabet
        "Zm9v!",       // stray character
        "Zg=\x01=",    // control character inside padding
    };
    // A C string would stop at NUL, so the next line builds the trailing NUL case with an explicit
    // length of 5.
    for (const char* t : bad) EXPECT_FALSE(Base64Decode(t).has_value()) << t;
    EXPECT_FALSE(Base64Decode(std::string("Zm9v\0", 5)).has_value());
    // Line breaks and the white space of an indented XML element are skipped.
    auto ok = Base64Decode("\n    Zm9v\r\nYmFy\n  ");
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(*ok, "foobar");
}

// ---------------------------------------------------------------- undo

TEST(Undo, EveryRecordedChangeUndoesAndRedoesToIdenticalXml) {
    // Each case runs against a freshly built Nested fixture, so cases cannot affect each other.
    struct Case {
        const char* name;
        std::function<void(TdtpDocument&, Nested&)> change;
    };
    const Case cases[] = {
        {"DocLeft of a grandchild", [](TdtpDocument&, Nested& n) { n.D->SetDocLeft(0.1f); }},
        {"DocTop of a child", [](TdtpDocument&, Nested& n) { n.B->SetDocTop(-7.25f); }},
        {"DocWidth", [](TdtpDocument&, Nested& n) { n.C->SetDocWidth(1.0f / 3.0f); }},
        {"DocHeight", [](TdtpDocument&, Nested& n) { n.A->SetDocHeight(123456.7f); }},
        {"DocAngle", [](TdtpDocument&, Nested& n) { n.D->SetDocAngle(33.3f); }},
        {"DocRotate", [](TdtpDocument&, Nested& n) { n.C->DocRotate(271); }},
        {"MasterAlpha", [](TdtpDocument&, Nested& n) { n.B->SetMasterAlpha(17); }},
        {"bounds and angle", [](TdtpDocument&, Nested& n) { n.A->SetDocBoundsAndAngle(1, 2, 3, 4, 5); }},
        {"moving a group", [](TdtpDocument&, Nested& n) { n.G->SetDocBounds(0.3f, 0.7f, 100, 80); }},
        {"text property", [](TdtpDocument&, Nested& n) { n.R->SetCaption("x < y & \"z\""); }},
        {"adding to a nested shape", [](TdtpDocument&, Nested& n) { AddChild(n.C, 9, 9, 9, 9, "E"); }},
        {"deleting a nested subtree", [](TdtpDocument&, Nested& n) { n.G->ShapeDelete(1); }},
        {"deleting a resource shape", [](TdtpDocument& d, Nested& n) { d.ShapeRemove(n.R); }},
        {"extracting a group", [](TdtpDocument& d, Nested& n) { d.ShapeExtract(n.G); }},
        {"grouped steps",
         [](TdtpDocument& d, Nested& n) {
             TUndoGroup g(d);
             n.A->SetDocLeft(99);
             n.D->SetMasterAlpha(3);
             n.G->ShapeDelete(0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TdtpDocument doc;
        Nested n = Build(doc);
        TdtpPage* page = doc.CurrentPage();
        const std::string before = Xml(page);
        const auto streamsBefore = Streams(doc);
        c.change(doc, n);
        const std::string after = Xml(page);
        const auto streamsAfter = Streams(doc);
        // Guards against a change that had no visible effect, which would make the undo checks
        // pass trivially.
        ASSERT_NE(before, after);
        ASSERT_GT(doc.UndoCount(), 0);
        // A second round shows that redo puts the step back on the undo list in a form that undoes
        // again.
        for (int round = 0; round < 2; ++round) {
            doc.Undo();
            EXPECT_TRUE(SameXml(Xml(page), before));
            EXPECT_EQ(Streams(doc), streamsBefore);
            // Even the grouped case must undo in a single Undo, emptying the list.
            EXPECT_EQ(doc.UndoCount(), 0);
            doc.Redo();
            EXPECT_TRUE(SameXml(Xml(page), after));
            EXPECT_EQ(Streams(doc), streamsAfter);
            EXPECT_EQ(doc.RedoCount(), 0);
        }
    }
}

TEST(Undo, GroupsUndoAndRedoAsOneStep) {
    TdtpDocument doc;
    Nested n = Build(doc);
    TdtpPage* page = doc.CurrentPage();
    const std::string s0 = Xml(page);
    n.A->SetDocLeft(1);
    const std::string s1 = Xml(page);
    doc.BeginUndo();
    n.B->SetDocLeft(2);
    // Here only BeginUndo at depth two has an EndUndo partner before the outer one.
    doc.BeginUndo(); // nested groups are one group
    n.D->SetDocTop(3);
    doc.EndUndo();
    n.R->SetCaption("c");
    doc.EndUndo();
    const std::string s2 = Xml(page);
    // Counts commands, not steps: the changes to A, B, D and R are four commands, and the last
    // three form one group.
    EXPECT_EQ(doc.UndoCount(), 4);
    doc.Undo();
    EXPECT_TRUE(SameXml(Xml(page), s1));
    // One Undo moved the whole three-command group to the redo list.
    EXPECT_EQ(doc.RedoCount(), 3);
    doc.Undo();
    EXPECT_TRUE(SameXml(Xml(page), s0));
    doc.Redo();
    EXPECT_TRUE(SameXml(Xml(page), s1));
    doc.Redo();
    EXPECT_TRUE(SameXml(Xml(page), s2));
    // A new action after an undo forgets the redo history.
    doc.Undo();
    // The new change after an Undo empties the redo list.
    n.A->SetDocTop(5);
    EXPECT_EQ(doc.RedoCount(), 0);
}

TEST(Undo, MergedCommandDoesNotJoinTheNextToThePreviousAction) {
    TdtpDocument doc;
    Nested n = Build(doc);
    n.A->SetDocLeft(11); // step 1: records A.DocLeft = 10
    // Step 2 is a group whose first change merges into step 1 (a slider drag
    // marks every change), so its second change starts the group.
    doc.BeginUndo();
    doc.NextUndoNoRepeatedPropertyChange();
    n.A->SetDocLeft(12);
    n.B->SetDocTop(40);
    doc.EndUndo();
    // Step 1 plus B's change. A's second change merged into step 1 and recorded nothing of its
    // own.
    ASSERT_EQ(doc.UndoCount(), 2);
    EXPECT_FALSE(doc.UndoList().back()->IncludePrev());
    doc.Undo(); // reverts step 2 only
    // B is back at the top 5 it was built with, while A keeps 12 because its merged change has no
    // command in step 2.
    EXPECT_FLOAT_EQ(n.B->DocTop(), 5);
    EXPECT_FLOAT_EQ(n.A->DocLeft(), 12);
    doc.Undo();
    EXPECT_FLOAT_EQ(n.A->DocLeft(), 10);

    // A group whose every change merges adds nothing; the next group stands alone.
    doc.UndoClear();
    n.A->SetDocLeft(20);
    doc.BeginUndo();
    doc.NextUndoNoRepeatedPropertyChange();
    n.A->SetDocLeft(21);
    doc.EndUndo();
    doc.BeginUndo();
    n.C->SetDocLeft(1);
    doc.EndUndo();
    ASSERT_EQ(doc.UndoCount(), 2);
    EXPECT_FALSE(doc.UndoList()[1]->IncludePrev());
}

TEST(Undo, MergingOfRepeatedPropertyChanges) {
    TdtpDocument doc;
    Nested n = Build(doc);
    // Which of two successive commands survive, without and with the flag.
    struct Case {
        TdtpCommand first, second;
        bool flag;
        int count;
    };
    // Commands name their target by session reference, so a and b stand for shapes A and B.
    const int a = n.A->SessionRef(), b = n.B->SessionRef();
    // Equal target, property and value merge even without the flag. Different values need the
    // flag. A different shape or property never merges, and shape deletions stay separate even
    // with the flag.
    const Case cases[] = {
        {{cmdSetProp, a, "DocLeft", "10"}, {cmdSetProp, a, "DocLeft", "10"}, false, 1},
        {{cmdSetProp, a, "DocLeft", "10"}, {cmdSetProp, a, "DocLeft", "11"}, false, 2},
        {{cmdSetProp, a, "DocLeft", "10"}, {cmdSetProp, a, "DocLeft", "11"}, true, 1},
        {{cmdSetProp, a, "DocLeft", "10"}, {cmdSetProp, b, "DocLeft", "10"}, true, 2},
        {{cmdSetProp, a, "DocLeft", "10"}, {cmdSetProp, a, "DocTop", "10"}, true, 2},
        {{cmdShapeDelete, a, "", "1"}, {cmdShapeDelete, a, "", "1"}, true, 2},
    };
    for (const Case& c : cases) {
        doc.UndoClear();
        // UndoAdd is called directly, bypassing the setters, so only the merge rule decides the
        // count.
        doc.UndoAdd(std::make_unique<TdtpCommand>(c.first));
        if (c.flag) doc.NextUndoNoRepeatedPropertyChange();
        doc.UndoAdd(std::make_unique<TdtpCommand>(c.second));
        EXPECT_EQ(doc.UndoCount(), c.count) << c.second.Prop() << " " << c.second.Value() << " " << c.flag;
    }
    // A slider drag through 20 values records its first old value only.
    doc.UndoClear();
    // The flag is set before each of the 20 changes to widths 10 through 29, so only the first old
    // width, D's built 3, is recorded.
    for (int i = 0; i < 20; ++i) {
        doc.NextUndoNoRepeatedPropertyChange();
        n.D->SetDocWidth(float(10 + i));
    }
    EXPECT_EQ(doc.UndoCount(), 1);
    doc.Undo();
    EXPECT_FLOAT_EQ(n.D->DocWidth(), 3);
    doc.Redo();
    // Redo reaches the last value 29, not the first new one 10, so the redo entry holds the state
    // that the undo replaced.
    EXPECT_FLOAT_EQ(n.D->DocWidth(), 29);
    // A redo never merges into the undo list, even with the flag left set.
    doc.UndoClear();
    n.D->SetDocWidth(1);
    n.D->SetDocWidth(2);
    doc.Undo();
    doc.Undo();
    // The flag set here is still pending while both redos run. They must stay two commands, so the
    // next Undo returns only to width 1.
    doc.NextUndoNoRepeatedPropertyChange();
    doc.Redo();
    doc.Redo();
    EXPECT_EQ(doc.UndoCount(), 2);
    doc.Undo();
    EXPECT_FLOAT_EQ(n.D->DocWidth(), 1);
}

TEST(Undo, SizeCapDropsWholeOldGroupsAndKeepsTheNewest) {
    TdtpDocument doc;
    Nested n = Build(doc);
    n.A->SetDocLeft(1);
    doc.BeginUndo();
    n.A->SetDocLeft(2);
    n.B->SetDocLeft(2);
    n.C->SetDocLeft(2);
    doc.EndUndo();
    // One single command plus the three-command group.
    ASSERT_EQ(doc.UndoCount(), 4);
    // Deleting a shape whose resource is larger than the cap: the delete is
    // the newest group and stays undoable; everything older goes.
    const std::string big(11 << 20, 'b');
    const std::string name = n.R->FStream;
    doc.ArchiveWriteStream(name, big);
    doc.ShapeRemove(n.R);
    // The stream leaves the archive at once. Its bytes now live only in the undo command.
    EXPECT_FALSE(doc.ArchiveStreamExists(name));
    ASSERT_EQ(doc.UndoCount(), 1);
    // Deleting records the inverse command, an insertion that carries the shape and its stream.
    EXPECT_EQ(doc.UndoList()[0]->Command(), cmdShapeInsert);
    EXPECT_GE(doc.UndoSize(), kUndoSizeLimit);
    doc.Undo();
    // R comes back at its old index 2 with all of its large data, and undo size returns to 0 once
    // the list is empty.
    ASSERT_EQ(doc.ShapeCount(), 3);
    auto* r = dynamic_cast<TResShape*>(doc.Shapes(2));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Data(), big);
    EXPECT_EQ(doc.UndoCount(), 0);
    EXPECT_EQ(doc.UndoSize(), 0);

    // A group that starts with the large command and goes on with small ones
    // is dropped as a whole when the next step arrives.
    doc.UndoClear();
    doc.BeginUndo();
    doc.ShapeRemove(r);
    n.A->SetDocTop(77);
    doc.EndUndo();
    // The oversized removal and A's small change form one two-command group.
    EXPECT_EQ(doc.UndoCount(), 2);
    n.B->SetDocTop(78);
    // B's step pushes out the whole oversized group, including its small second command. Only B's
    // command remains, and it starts a step of its own.
    ASSERT_EQ(doc.UndoCount(), 1);
    EXPECT_FALSE(doc.UndoList()[0]->IncludePrev());
    EXPECT_LT(doc.UndoSize(), 100);
    // Undo size must always equal the sum of the sizes of the listed commands.
    int64_t sum = 0;
    for (auto& c : doc.UndoList()) sum += c->Size();
    EXPECT_EQ(doc.UndoSize(), sum);
}

TEST(Undo, ReinsertedSubtreeKeepsTheReferencesOfItsChildren) {
    // Delete: a grandchild's older change still undoes after the subtree
    // came back by undo, and again after redo and undo.
    {
        TdtpDocument doc;
        Nested n = Build(doc);
        TdtpPage* page = doc.CurrentPage();
        const std::string s0 = Xml(page);
        // These commands target D and C by reference. They must still apply after G's subtree is
        // rebuilt by undo, and again after redo and undo.
        n.D->SetDocLeft(5);
        n.C->SetMasterAlpha(9);
        const std::string s1 = Xml(page);
        doc.ShapeRemove(n.G);
        const std::string s2 = Xml(page);
        for (int round = 0; round < 2; ++round) {
            doc.Undo();
            EXPECT_TRUE(SameXml(Xml(page), s1));
            doc.Undo();
            doc.Undo();
            EXPECT_TRUE(SameXml(Xml(page), s0));
            doc.Redo();
            doc.Redo();
            EXPECT_TRUE(SameXml(Xml(page), s1));
            doc.Redo();
            EXPECT_TRUE(SameXml(Xml(page), s2));
        }
    }
    // Insert: a subtree added by one step, a child changed by the next.
    {
        TdtpDocument doc;
        Nested n = Build(doc);
        TdtpPage* page = doc.CurrentPage();
        const std::string s0 = Xml(page);
        auto x = std::make_unique<TdtpShape>();
        // Y and Z are added while x is detached from any document, and only the ShapeInsert below
        // joins them to the page.
        TdtpShape* y = AddChild(x.get(), 1, 1, 1, 1, "Y");
        TdtpShape* z = AddChild(y, 2, 2, 2, 2, "Z");
        // Two recorded steps: inserting the subtree, then changing its grandchild Z.
        doc.ShapeInsert(1, std::move(x));
        z->SetDocHeight(8);
        const std::string s2 = Xml(page);
        doc.Undo();
        doc.Undo();
        EXPECT_TRUE(SameXml(Xml(page), s0));
        doc.Redo(); // the subtree comes back from its binary form...
        doc.Redo(); // ...and its grandchild is found again
        EXPECT_TRUE(SameXml(Xml(page), s2));
        doc.Undo();
        doc.Undo();
        EXPECT_TRUE(SameXml(Xml(page), s0));
        (void)n;
    }
    // Extract and re-insert (restacking): commands aimed at the children
    // before and after the move both find them.
    {
        TdtpDocument doc;
        Nested n = Build(doc);
        TdtpPage* page = doc.CurrentPage();
        // Each recorded step appends the state after it, so states[i] is the page after i steps.
        std::vector<std::string> states{Xml(page)};
        n.C->SetDocWidth(44);
        states.push_back(Xml(page));
        auto g = doc.ShapeExtract(n.G);
        states.push_back(Xml(page));
        doc.ShapeInsert(0, std::move(g));
        states.push_back(Xml(page));
        n.D->SetDocTop(6);
        states.push_back(Xml(page));
        // Starts at size minus 2 because the last state is the current one. Each Undo then steps
        // back to the previous snapshot.
        for (int i = int(states.size()) - 2; i >= 0; --i) {
            doc.Undo();
            EXPECT_TRUE(SameXml(Xml(page), states[size_t(i)])) << "undo to state " << i;
        }
        for (size_t i = 1; i < states.size(); ++i) {
            doc.Redo();
            EXPECT_TRUE(SameXml(Xml(page), states[i])) << "redo to state " << i;
        }
    }
}

TEST(Undo, PageMovesCopiesAndShapeTransfersAreOneStepEach) {
    TdtpDocument doc;
    // Three pages named P0 to P2. Shape a sits on P0 and the resource shape r on P1.
    doc.SetPageCount(3);
    for (int i = 0; i < 3; ++i) doc.Pages(i)->SetName("P" + std::to_string(i));
    AddChild(doc.Pages(0), 1, 2, 3, 4, "a");
    TResShape* r = AddRes(doc, doc.Pages(1), "resource bytes", "r");
    doc.UndoClear();
    // Records names and shape XML per page, not page indexes, so a reordered page is seen through
    // its name.
    auto state = [&] {
        std::string s;
        // Names and shapes (a page's own position follows the view).
        for (int i = 0; i < doc.PageCount(); ++i) {
            s += doc.Pages(i)->Name() + ":\n";
            for (auto& c : doc.Pages(i)->ShapeList()) s += Xml(c.get()) + "\n";
        }
        return s;
    };
    auto names = [&] {
        std::string s;
        for (int i = 0; i < doc.PageCount(); ++i) s += doc.Pages(i)->Name() + ";";
        return s;
    };
    std::vector<std::string> states{state()};
    // Moving index 0 to 2 gives P1;P2;P0.
    doc.PageMove(0, 2);
    EXPECT_EQ(names(), "P1;P2;P0;");
    states.push_back(state());
    // The copy of P0 is placed at index 0, ahead of its source, giving P0;P1;P2;P0.
    doc.PageCopy(2, 0); // before the source: the copy lands at 0
    EXPECT_EQ(names(), "P0;P1;P2;P0;");
    states.push_back(state());
    // A change inside the copy: found again after the copy was undone and redone.
    doc.Pages(0)->GetShape(0)->SetDocLeft(7);
    states.push_back(state());
    doc.SetCurrentPageIndex(1);
    r->SetSelected(true);
    // The second argument false moves rather than copies. The return value counts the shapes
    // transferred, and the target page becomes current.
    EXPECT_EQ(doc.TransferSelectionToPage(2, false), 1);
    EXPECT_EQ(doc.CurrentPageIndex(), 2);
    EXPECT_EQ(doc.Pages(1)->ShapeCount(), 0);
    ASSERT_EQ(doc.Pages(2)->ShapeCount(), 1);
    auto* moved = dynamic_cast<TResShape*>(doc.Pages(2)->GetShape(0));
    ASSERT_NE(moved, nullptr);
    EXPECT_TRUE(moved->Selected());
    EXPECT_EQ(moved->Data(), "resource bytes");
    EXPECT_FLOAT_EQ(moved->Left(), 20); // where it was on its old page
    states.push_back(state());
    // Copying to page 0 gives the copy a new stream, while the moved shape keeps its own on page
    // 2.
    EXPECT_EQ(doc.TransferSelectionToPage(0, true), 1);
    EXPECT_EQ(doc.Pages(2)->ShapeCount(), 1);
    ASSERT_EQ(doc.Pages(0)->ShapeCount(), 2);
    auto* copied = dynamic_cast<TResShape*>(doc.Pages(0)->GetShape(1));
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied->FStream, moved->FStream); // a resource of its own
    states.push_back(state());
    // Returns 0 and records nothing. The undo loop below depends on exactly five recorded steps to
    // empty the list.
    EXPECT_EQ(doc.TransferSelectionToPage(0, true), 0); // onto its own page: nothing

    for (int round = 0; round < 2; ++round) {
        for (int i = int(states.size()) - 2; i >= 0; --i) {
            doc.Undo();
            EXPECT_TRUE(SameXml(state(), states[size_t(i)])) << "undo to state " << i;
        }
        EXPECT_EQ(doc.UndoCount(), 0);
        for (size_t i = 1; i < states.size(); ++i) {
            doc.Redo();
            EXPECT_TRUE(SameXml(state(), states[i])) << "redo to state " << i;
        }
    }
    // A page command whose page is gone changes nothing.
    doc.UndoAdd(std::make_unique<TdtpCommand>(cmdPageMove, 0, "17", "0"));
    doc.UndoAdd(std::make_unique<TdtpCommand>(cmdPageInsert, 0, "1", "", std::string("\x05", 1)));
    // Undo pops the last command added first. The insertion with a truncated payload raises, and
    // the page move after it changes nothing.
    EXPECT_EQ(ErrorOf([&] { doc.Undo(); }), "Binary shape data is truncated");
    doc.Undo();
    EXPECT_TRUE(SameXml(state(), states.back()));
}

TEST(Undo, ExtractKeepsArchiveStreamsAndDeleteRemovesThem) {
    TdtpDocument doc;
    Nested n = Build(doc);
    const std::string name = n.R->FStream;
    // The extracted shape still refers to its stream, so extraction must not delete it.
    auto held = doc.ShapeExtract(n.R);
    ASSERT_NE(held, nullptr);
    EXPECT_TRUE(doc.ArchiveStreamExists(name)); // still the extracted shape's
    doc.ShapeAdd(std::move(held));
    EXPECT_EQ(n.R->Data(), "resource bytes");
    doc.UndoClear();
    // Unlike extraction, removal deletes the stream, and undo brings it back under the same name.
    doc.ShapeRemove(n.R);
    EXPECT_FALSE(doc.ArchiveStreamExists(name));
    doc.Undo();
    EXPECT_EQ(doc.ArchiveReadStream(name), "resource bytes");
    doc.Redo();
    EXPECT_FALSE(doc.ArchiveStreamExists(name));
}

TEST(Undo, ReplayOfAMissingShapeIsConsumed) {
    TdtpDocument doc;
    Nested n = Build(doc);
    // No shape has reference 987654.
    doc.UndoAdd(std::make_unique<TdtpCommand>(cmdSetProp, 987654, "DocLeft", "1"));
    doc.UndoAdd(std::make_unique<TdtpCommand>(cmdShapeInsert, n.G->SessionRef(), "ClassName", "TdtpShape",
                                              std::string("\x01\x00", 2)));
    const std::string before = Xml(doc.CurrentPage());
    // A truncated payload raises, is consumed and changes nothing.
    EXPECT_EQ(ErrorOf([&] { doc.Undo(); }), "Binary shape data is truncated");
    EXPECT_TRUE(SameXml(Xml(doc.CurrentPage()), before));
    EXPECT_EQ(doc.UndoCount(), 1);
    // A command whose target reference is gone is dropped without raising.
    doc.Undo(); // nobody has the reference
    EXPECT_EQ(doc.UndoCount(), 0);
    EXPECT_TRUE(SameXml(Xml(doc.CurrentPage()), before));
}

// ---------------------------------------------------------------- clipboard

TEST(Clipboard, SelectionXmlForm) {
    TestDoc doc;
    Nested n = Build(doc);
    // With no selection the text is empty.
    EXPECT_EQ(doc.SelectionToXml(), "");
    n.R->SetSelected(true);
    n.A->SetSelected(true);
    std::string text = doc.SelectionToXml();
    EXPECT_EQ(text.compare(0, 5, "<?xml"), 0);
    pugi::xml_document x;
    XmlFromString(x, text);
    auto root = x.document_element();
    EXPECT_STREQ(root.name(), "Selection");
    std::vector<std::string> classes;
    // Class names are collected in document order, and each element's text nodes are joined into
    // one Base64 string.
    for (auto e = root.child("shape"); e; e = e.next_sibling("shape")) {
        classes.push_back(ReadString(e, "ClassName"));
        std::string b64;
        for (auto c = e.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_pcdata) b64 += c.value();
        size_t lineStart = 0;
        // Running i up to b64.size() checks the last line as well, which has no "\n" after it.
        for (size_t i = 0; i <= b64.size(); ++i)
            if (i == b64.size() || b64[i] == '\n') {
                EXPECT_LE(i - lineStart, 76u);
                lineStart = i + 1;
            }
        auto bin = Base64Decode(b64);
        ASSERT_TRUE(bin.has_value());
        TShapeBinaryForm form = ParseShapeBinaryForm(*bin);
        if (classes.back() == "TTestResourceShape") {
            ASSERT_EQ(form.Streams.size(), 1u);
            // The resource travels under its original name and bytes, and renaming happens only
            // when pasting.
            EXPECT_EQ(form.Streams[0].first, n.R->FStream);
            EXPECT_EQ(form.Streams[0].second, "resource bytes");
        }
    }
    // List order of the page, not selection order.
    EXPECT_EQ(classes, (std::vector<std::string>{"TdtpShape", "TTestResourceShape"}));
}

TEST(Clipboard, PasteWithinTheDocumentGivesCopiesStreamsOfTheirOwn) {
    FakeHost host;
    TdtpDocument doc;
    host.Attach(doc);
    Nested n = Build(doc);
    const float left0 = n.R->Left();
    n.R->SetSelected(true);
    doc.Copy();
    EXPECT_TRUE(doc.HasClipboardData());
    // The clipboard page records where the copy came from. It decides whether a paste is offset.
    EXPECT_EQ(doc.ClipboardPage(), doc.CurrentPage());
    doc.UndoClear();

    doc.Paste();
    ASSERT_EQ(doc.ShapeCount(), 4);
    auto* p1 = dynamic_cast<TResShape*>(doc.Shapes(3));
    ASSERT_NE(p1, nullptr);
    EXPECT_TRUE(p1->Selected());
    EXPECT_FALSE(n.R->Selected());
    // A paste onto the copy's own page is offset by 3 in both directions, and the copy becomes the
    // only selected shape.
    EXPECT_FLOAT_EQ(p1->Left(), n.R->Left() + 3);
    EXPECT_FLOAT_EQ(p1->Top(), n.R->Top() + 3);
    EXPECT_NE(p1->FStream, n.R->FStream);
    EXPECT_TRUE(TsdStorage::StreamIsUnique(p1->FStream));
    EXPECT_EQ(p1->FStream.substr(p1->FStream.size() - 4), ".dat");
    EXPECT_EQ(p1->Data(), "resource bytes");
    EXPECT_NE(p1->SessionRef(), n.R->SessionRef());
    // The paste records three commands, and only the first lacks the IncludePrev link to the one
    // before it.
    EXPECT_EQ(doc.UndoCount(), 3); // the insertion and the move, one step
    EXPECT_FALSE(doc.UndoList()[0]->IncludePrev());
    EXPECT_TRUE(doc.UndoList()[2]->IncludePrev());

    doc.Paste();
    ASSERT_EQ(doc.ShapeCount(), 5);
    auto* p2 = dynamic_cast<TResShape*>(doc.Shapes(4));
    ASSERT_NE(p2, nullptr);
    // The offsets add up: a second paste on the same page lands 6 from the original.
    EXPECT_FLOAT_EQ(p2->Left(), n.R->Left() + 6);
    EXPECT_FLOAT_EQ(p2->Top(), n.R->Top() + 6);
    EXPECT_NE(p2->FStream, p1->FStream);
    EXPECT_NE(p2->FStream, n.R->FStream);

    // Deleting the original leaves the copies' data alone (undo brings back
    // another object).
    doc.ShapeRemove(n.R);
    // Undoing the removal brings back a different object, so the old pointer is cleared rather
    // than reused.
    n.R = nullptr;
    EXPECT_EQ(p1->Data(), "resource bytes");
    EXPECT_EQ(p2->Data(), "resource bytes");
    // Reverts the removal of the original, leaving the second paste as the newest step.
    doc.Undo();
    // Undoing the second paste removes it and its stream in one step.
    const std::string p2Stream = p2->FStream;
    doc.Undo();
    EXPECT_EQ(doc.ShapeCount(), 4);
    EXPECT_FALSE(doc.ArchiveStreamExists(p2Stream));
    doc.Redo();
    ASSERT_EQ(doc.ShapeCount(), 5);
    auto* again = dynamic_cast<TResShape*>(doc.Shapes(4));
    ASSERT_NE(again, nullptr);
    // Redo restores the removed stream under its earlier name, at left0 + 6.
    EXPECT_EQ(again->FStream, p2Stream);
    EXPECT_EQ(again->Data(), "resource bytes");
    EXPECT_FLOAT_EQ(again->Left(), left0 + 6);
}

TEST(Clipboard, PastePlacementOnOtherPagesAndAfterCut) {
    FakeHost host;
    TdtpDocument doc;
    host.Attach(doc);
    doc.SetPageCount(2);
    doc.SetCurrentPageIndex(0);
    TdtpShape* a = AddChild(doc.CurrentPage(), 10, 20, 5, 5, "a");
    a->SetSelected(true);
    doc.Copy();
    doc.SetCurrentPageIndex(1);
    // On a page other than the clipboard page no offset applies, and the paste makes the current
    // page the new clipboard page.
    doc.Paste(); // another page: the copied position
    ASSERT_EQ(doc.ShapeCount(), 1);
    EXPECT_FLOAT_EQ(doc.Shapes(0)->Left(), 10);
    EXPECT_FLOAT_EQ(doc.Shapes(0)->Top(), 20);
    EXPECT_EQ(doc.ClipboardPage(), doc.CurrentPage());
    doc.Paste(); // now the same page: offset
    ASSERT_EQ(doc.ShapeCount(), 2);
    EXPECT_FLOAT_EQ(doc.Shapes(1)->Left(), 13);
    EXPECT_FLOAT_EQ(doc.Shapes(1)->Top(), 23);

    // A cut pastes back at its old place, once; then offsets again.
    doc.ClearSelection();
    doc.Shapes(0)->SetSelected(true);
    doc.Cut();
    ASSERT_EQ(doc.ShapeCount(), 1);
    // A cut clears the clipboard page, so the next paste keeps the cut position, and the one after
    // that is offset from it.
    EXPECT_EQ(doc.ClipboardPage(), nullptr);
    doc.Paste();
    ASSERT_EQ(doc.ShapeCount(), 2);
    EXPECT_FLOAT_EQ(doc.Shapes(1)->Left(), 10);
    doc.Paste();
    EXPECT_FLOAT_EQ(doc.Shapes(2)->Left(), 13);
    // Cut undoes in one step.
    doc.UndoClear();
    doc.ClearSelection();
    doc.Shapes(0)->SetSelected(true);
    doc.Shapes(1)->SetSelected(true);
    doc.Cut();
    EXPECT_EQ(doc.ShapeCount(), 1);
    // The two-shape cut comes back in one Undo, so the count returns to three.
    doc.Undo();
    EXPECT_EQ(doc.ShapeCount(), 3);
}

TEST(Clipboard, PasteAcrossDocumentsNeverTouchesTheTargetsStreams) {
    FakeHost host;
    TdtpDocument src, dst;
    host.Attach(src);
    host.Attach(dst);
    Nested n = Build(src);
    // The target holds a stream of the very same name, owned by its own shape.
    auto owner = std::make_unique<TResShape>();
    TResShape* o = owner.get();
    dst.ShapeAdd(std::move(owner));
    // The target's shape deliberately uses the source resource's stream name, forcing a name clash
    // on paste.
    o->FStream = n.R->FStream;
    dst.ArchiveWriteStream(o->FStream, "the target's own bytes");
    dst.ArchiveWriteStream("Index.xml", "<index/>");

    n.R->SetSelected(true);
    n.G->SetSelected(true);
    src.Copy();
    dst.Paste();
    // The target's own shape, then the group and the resource shape in source page order.
    ASSERT_EQ(dst.ShapeCount(), 3);
    // The group arrives whole, at its position (another document's page).
    EXPECT_EQ(dst.Shapes(1)->ShapeCount(), 2);
    EXPECT_EQ(dst.Shapes(1)->GetShape(1)->GetShape(0)->Name(), "D");
    // A different document counts as another page, so the group keeps its source position.
    EXPECT_FLOAT_EQ(dst.Shapes(1)->Left(), n.G->Left());
    auto* pasted = dynamic_cast<TResShape*>(dst.Shapes(2));
    ASSERT_NE(pasted, nullptr);
    // The clashing name is replaced on paste, so the target's own stream and Index.xml keep their
    // bytes, even after the pasted shape is removed.
    EXPECT_NE(pasted->FStream, o->FStream);
    EXPECT_EQ(pasted->Data(), "resource bytes");
    EXPECT_EQ(o->Data(), "the target's own bytes");
    EXPECT_EQ(dst.ArchiveReadStream("Index.xml"), "<index/>");
    dst.ShapeRemove(pasted);
    EXPECT_EQ(o->Data(), "the target's own bytes");
    // The source is untouched.
    EXPECT_EQ(n.R->Data(), "resource bytes");
}

TEST(Clipboard, PrivateStringAndHasClipboardData) {
    FakeHost host;
    TdtpDocument doc;
    host.Attach(doc);
    Nested n = Build(doc);
    EXPECT_FALSE(doc.HasClipboardData());
    host.clipboard = "plain text from elsewhere";
    // Plain text is not accepted. "<?xm" is shorter than the XML declaration prefix, while any
    // text starting with one is accepted whatever its root.
    EXPECT_FALSE(doc.HasClipboardData());
    host.clipboard = "<?xm";
    EXPECT_FALSE(doc.HasClipboardData());
    host.clipboard = "<?xml version=\"1.0\"?><Other/>";
    EXPECT_TRUE(doc.HasClipboardData());

    host.clipboard = "untouched";
    // With the host clipboard off, copy and paste use a private string, and the host's text stays
    // as it was.
    doc.SetUseClipboard(false);
    EXPECT_FALSE(doc.HasClipboardData());
    n.A->SetSelected(true);
    doc.Copy();
    EXPECT_EQ(host.clipboard, "untouched");
    EXPECT_TRUE(doc.HasClipboardData());
    doc.Paste();
    EXPECT_EQ(doc.ShapeCount(), 4);
    // Turning the host clipboard back on drops the private string, so switching off again finds
    // nothing to paste.
    doc.SetUseClipboard(true); // discards the private string
    doc.SetUseClipboard(false);
    EXPECT_FALSE(doc.HasClipboardData());
}

TEST(Clipboard, BusyGuard) {
    FakeHost host;
    TdtpDocument doc;
    host.Attach(doc);
    Nested n = Build(doc);
    n.A->SetSelected(true);
    doc.Copy();
    const std::string clip = host.clipboard;
    // While working, Copy, Cut, Paste and Redo each raise the busy error without changing the
    // shapes or the host clipboard.
    doc.BeginWorking();
    const std::string busy = "Threading error (working already)";
    EXPECT_EQ(ErrorOf([&] { doc.Copy(); }), busy);
    EXPECT_EQ(ErrorOf([&] { doc.Cut(); }), busy);
    EXPECT_EQ(ErrorOf([&] { doc.Paste(); }), busy);
    EXPECT_EQ(ErrorOf([&] { doc.Redo(); }), busy);
    EXPECT_EQ(doc.ShapeCount(), 3);
    EXPECT_EQ(host.clipboard, clip);
    doc.EndWorking();
    doc.Paste();
    EXPECT_EQ(doc.ShapeCount(), 4);
}

TEST(Clipboard, HostileTextsChangeNothing) {
    // A valid form carrying one 7-byte stream: its count fills bytes 0 to 3, the name length 4 to
    // 7, the 14-character name 8 to 21, the data length 22 to 25 and the data 26 to 32.
    const std::string goodXml = ShapeXmlText("TTestResourceShape", "p", "TMP0000001.dat");
    const std::string good = BinaryForm({{"TMP0000001.dat", "payload"}}, goodXml);
    std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"not XML", "hello"},
        {"other root", "<?xml version=\"1.0\"?><NotSelection><shape/></NotSelection>"},
        {"no child", "<?xml version=\"1.0\"?><Selection></Selection>"},
        {"no shape element", "<?xml version=\"1.0\"?><Selection><other/></Selection>"},
        {"unclosed", SelectionText({{"TdtpShape", B64(good)}}).substr(0, 60)},
        {"bad Base64", SelectionText({{"TdtpShape", "@@@@"}})},
        {"bad padding", SelectionText({{"TdtpShape", B64(good) + "="}})},
        {"no padding", SelectionText({{"TdtpShape", B64(good).substr(0, B64(good).size() - 1)}})},
        {"count beyond the data", SelectionText({{"TdtpShape", B64(std::string("\xff\xff\xff\x7f", 4))}})},
        {"negative name length", SelectionText({{"TdtpShape", B64(std::string("\x01\0\0\0\xff\xff\xff\xff", 8))}})},
        {"reserved Index.xml",
         SelectionText({{"TTestResourceShape", B64(BinaryForm({{"Index.xml", "evil"}}, goodXml))}})},
        {"reserved page",
         SelectionText({{"TTestResourceShape", B64(BinaryForm({{"Page0001.xml", "<x/>"}}, goodXml))}})},
        {"reserved thumbnail",
         SelectionText({{"TTestResourceShape", B64(BinaryForm({{"Thumb0001.bmp", "BM"}}, goodXml))}})},
        {"reserved fonts", SelectionText({{"TTestResourceShape", B64(BinaryForm({{"Fonts.dat", "f"}}, goodXml))}})},
        {"empty stream name", SelectionText({{"TTestResourceShape", B64(BinaryForm({{"", "f"}}, goodXml))}})},
        {"malformed shape XML", SelectionText({{"TdtpShape", B64(BinaryForm({}, "<shape><Doc"))}})},
        {"no shape XML", SelectionText({{"TdtpShape", B64(BinaryForm({}, ""))}})},
        {"a good shape then a bad one",
         SelectionText({{"TTestResourceShape", B64(good)}, {"TTestResourceShape", B64(good.substr(0, 30))}})},
    };
    // Every proper prefix of a good form is truncated.
    for (size_t cut : {size_t(0), size_t(3), size_t(4), size_t(7), size_t(8), size_t(20), size_t(29),
                       good.size() - goodXml.size() - 1, good.size() - 1})
        cases.push_back({"truncated binary form", SelectionText({{"TTestResourceShape", B64(good.substr(0, cut))}})});
    // Nesting deeper than loading may recurse.
    std::string deep = "<shape>";
    // A thousand nested Shape elements inside the root.
    for (int i = 0; i < 1000; ++i) deep += "<Shape><ClassName>TdtpShape</ClassName>";
    for (int i = 0; i < 1000; ++i) deep += "</Shape>";
    deep += "</shape>";
    cases.push_back({"deep nesting", SelectionText({{"TdtpShape", B64(BinaryForm({}, deep))}})});
    // More elements than a paste may build (each costs far more than its bytes).
    std::string wide = "<shape>";
    // Together with the enclosing shape element this makes kMaxPasteElements + 1 elements.
    for (size_t i = 0; i < kMaxPasteElements; ++i) wide += "<a/>";
    wide += "</shape>";
    cases.push_back({"too many elements", SelectionText({{"TdtpShape", B64(BinaryForm({}, wide))}})});
    // More carried streams than a paste may name.
    std::vector<std::pair<std::string, std::string>> many;
    // The loop runs to kMaxPasteStreams inclusive, giving one stream more than the limit. The
    // names all share the seven-digit width of 1000000 + i.
    for (size_t i = 0; i <= kMaxPasteStreams; ++i) many.push_back({"TMP" + std::to_string(1000000 + i), ""});
    cases.push_back({"too many streams", SelectionText({{"TdtpShape", B64(BinaryForm(many, goodXml))}})});

    // Each case gets a fresh document holding reserved streams and a selected shape. A paste that
    // wrote a stream, cleared the selection or recorded a step would show up in the checks below.
    for (auto& [what, text] : cases) {
        SCOPED_TRACE(what);

        FakeHost host;
        TdtpDocument doc;
        host.Attach(doc);
        Nested n = Build(doc);
        doc.ArchiveWriteStream("Index.xml", "<index/>");
        doc.ArchiveWriteStream("Page0001.xml", "<page/>");
        n.A->SetSelected(true);
        const std::string xml = Xml(doc.CurrentPage());
        const auto streams = Streams(doc);
        host.clipboard = text;
        doc.Paste();
        EXPECT_TRUE(SameXml(Xml(doc.CurrentPage()), xml));
        EXPECT_EQ(Streams(doc), streams);
        EXPECT_TRUE(n.A->Selected());
        EXPECT_EQ(doc.UndoCount(), 0);
        // The paste must not rewrite the host clipboard. Only its length is compared, since the
        // text may be binary.
        EXPECT_EQ(host.clipboard.size(), text.size());
    }
}

TEST(Clipboard, TextOverTheSizeLimitIsNotConsidered) {
    TestDoc doc;
    const std::string xml = ShapeXmlText("TdtpShape", "big", "");
    std::string text = SelectionText({{"TdtpShape", B64(BinaryForm({}, xml))}});
    const size_t valid = text.size();
    // PasteXml returns the number of shapes pasted.
    ASSERT_EQ(doc.PasteXml(text), 1);
    // Padding with spaces keeps the XML valid, so the zero result that follows comes from the size
    // limit alone.
    text.resize(kMaxPasteTextSize + 1, ' '); // trailing white space: still well-formed
    EXPECT_EQ(doc.PasteXml(text), 0);
    text.resize(valid);
    // The same text back at its valid size pastes again, so the rejection above left no lasting
    // state.
    EXPECT_EQ(doc.PasteXml(text), 1);
}

TEST(Clipboard, PastedReferencesWithoutStreamsNeverReachOtherStreams) {
    FakeHost host;
    TestDoc doc;
    host.Attach(doc);
    Nested n = Build(doc);
    doc.ArchiveWriteStream("Index.xml", "<index/>");
    // Shapes naming streams they did not bring: the document's index and
    // another shape's resource.
    std::string text = SelectionText({
        {"TTestResourceShape", B64(BinaryForm({}, ShapeXmlText("TTestResourceShape", "a", "Index.xml")))},
        {"TTestResourceShape", B64(BinaryForm({}, ShapeXmlText("TTestResourceShape", "b", n.R->FStream)))},
    });
    // Both shapes name streams they did not carry. The paste must give each a fresh unique name
    // with no stream behind it.
    ASSERT_EQ(doc.PasteXml(text), 2);
    auto* a = dynamic_cast<TResShape*>(doc.Shapes(3));
    auto* b = dynamic_cast<TResShape*>(doc.Shapes(4));
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->FStream, "Index.xml");
    EXPECT_NE(b->FStream, n.R->FStream);
    EXPECT_TRUE(TsdStorage::StreamIsUnique(a->FStream));
    EXPECT_FALSE(doc.ArchiveStreamExists(a->FStream));
    // Removing the pasted shapes must not delete Index.xml or R's resource.
    doc.ShapeRemove(a);
    doc.ShapeRemove(b);
    EXPECT_EQ(doc.ArchiveReadStream("Index.xml"), "<index/>");
    EXPECT_EQ(n.R->Data(), "resource bytes");
    // A carried stream that the shape does not refer to is not left behind.
    const size_t streamCount = doc.Archive()->StreamList().size();
    // The carried stream is one that the shape does not refer to, so it must not be written, and
    // the stream count stays the same.
    text = SelectionText({{"TTestResourceShape",
                           B64(BinaryForm({{"TMP0000009.dat", "orphan"}},
                                          ShapeXmlText("TTestResourceShape", "o", "TMP0000008.dat")))}});
    ASSERT_EQ(doc.PasteXml(text), 1);
    EXPECT_EQ(doc.Archive()->StreamList().size(), streamCount);
    // Removes the orphan-case paste before the next case.
    doc.Undo();
    // Unknown class names paste as plain shapes.
    text = SelectionText({{"NoSuchClass", B64(BinaryForm({}, ShapeXmlText("NoSuchClass", "c", "")))}});
    // An unregistered class name is built as a plain TdtpShape that keeps its name.
    ASSERT_EQ(doc.PasteXml(text), 1);
    EXPECT_STREQ(doc.Shapes(doc.ShapeCount() - 1)->ClassName(), "TdtpShape");
    EXPECT_EQ(doc.Shapes(doc.ShapeCount() - 1)->Name(), "c");
}
