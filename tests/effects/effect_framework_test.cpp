// The effect framework: the registry, the change protocol and its undo
// records, the effect list's undo and redo, XML round trips (unknown classes
// included), the blob, and the chain (order, sources, the layer, mirroring).
#include "base/error.h"
#include "base/storage.h"
#include "effect_test_util.h"
#include "effects/effect_blob.h"
#include "effects/unknown_effect.h"
#include "raster/workerpool.h"

#include <clocale>

using namespace orlenza;
using namespace orlenza::test;

namespace {

class EffectFramework : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterTestEffects();
        page = doc.CurrentPage();
        auto s = std::make_unique<TPaintedShape>();
        shape = s.get();
        page->ShapeAdd(std::move(s));
        shape->SetDocBounds(10, 10, 4, 2);
        doc.UndoClear();
    }
    TdtpDocument doc;
    TdtpPage* page = nullptr;
    TPaintedShape* shape = nullptr;
};

TEST(EffectRegistry, NamesClassesAndUnknownNames) {
    RegisterTestEffects();
    EXPECT_EQ(TdtpEffect::EffectNameOf("TdtpShadowEffect"), "Shadow");
    EXPECT_EQ(TdtpEffect::EffectNameOf("TdtpEffect"), "TdtpEffect"); // too short to cut
    EXPECT_EQ(EffectLanguageKey("Brightness/Contrast"), "effBrightnessContrast");
    EXPECT_EQ(GetEffectClass("TtstStampEffect").FClassName, "TtstStampEffect");
    // Case matters; an unknown name gives the base class and, created, an
    // effect that keeps its XML.
    EXPECT_EQ(GetEffectClass("ttstStampEffect").FClassName, "TdtpEffect");
    EXPECT_STREQ(CreateEffectByClassName("TdtpFutureEffect")->ClassName(), "TdtpFutureEffect");
    EXPECT_NE(dynamic_cast<TdtpUnknownEffect*>(CreateEffectByClassName("TdtpFutureEffect").get()), nullptr);
    EXPECT_STREQ(CreateEffectByClassName("TdtpEffect")->ClassName(), "TdtpEffect");
    // A second registration of a name changes nothing.
    size_t before = ListPublishedEffects().size();
    RegisterEffectClass<TStampEffect>(false);
    auto list = ListPublishedEffects();
    ASSERT_EQ(list.size(), before);
    bool found = false;
    for (auto& p : list) found = found || (p.Class->FClassName == "TtstStampEffect" && p.LanguageKey == "effStamp");
    EXPECT_TRUE(found);
}

TEST_F(EffectFramework, SettersRecordOldValuesInTheCLocale) {
    auto* e = AddEffect<TStampEffect>(*shape);
    doc.UndoClear();
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = old ? old : "C";
    // A locale with a decimal comma, when the machine has one.
    bool comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "pl_PL.UTF-8");
    e->SetAmount(0.1f);
    std::setlocale(LC_NUMERIC, saved.c_str());
    (void)comma;
    ASSERT_EQ(doc.UndoCount(), 1);
    const TdtpCommand& c = *doc.UndoList().back();
    EXPECT_EQ(c.Command(), cmdEffectSetProp);
    EXPECT_EQ(c.Ref(), shape->SessionRef());
    EXPECT_EQ(c.Prop(), "0.Amount");
    EXPECT_EQ(c.Value(), "0");
    e->SetAmount(0.25f);
    EXPECT_EQ(doc.UndoList().back()->Value(), "0.100000001490116");

    // Unchanged values record nothing; store-only values are recorded but
    // redraw nothing.
    int n = doc.UndoCount();
    e->SetAmount(0.25f);
    EXPECT_EQ(doc.UndoCount(), n);
    int prepares = e->Prepares;
    shape->CacheDrop();
    BuildCache(*shape, 1);
    ASSERT_GT(shape->CacheDpm(), 0);
    e->SetNote(7);
    EXPECT_EQ(doc.UndoCount(), n + 1);
    EXPECT_EQ(e->Prepares, prepares);
    EXPECT_GT(shape->CacheDpm(), 0) << "a store-only value keeps the cache";
    e->SetStamp(0x123456);
    EXPECT_EQ(shape->CacheDpm(), 0);
    EXPECT_EQ(e->Prepares, prepares + 1);

    // A slider drag (the editor marks every step) keeps the first old value
    // only, and one undo restores it.
    n = doc.UndoCount();
    for (int i = 1; i <= 20; ++i) {
        e->NextUndoNoRepeatedPropertyChange();
        e->SetAmount(float(i));
    }
    EXPECT_EQ(doc.UndoCount(), n + 1);
    doc.Undo();
    EXPECT_EQ(e->FAmount, 0.25f);
}

TEST_F(EffectFramework, EnabledSourceAndMarginsFollowTheProtocol) {
    auto* e = AddEffect<TStampEffect>(*shape);
    EXPECT_TRUE(shape->HasEffects());
    e->SetRight(3);
    EXPECT_FLOAT_EQ(shape->CurbRight(), 3);
    e->SetEnabled(false);
    EXPECT_FALSE(shape->HasEffects());
    EXPECT_FLOAT_EQ(shape->CurbRight(), 3) << "a disabled effect keeps its margins";
    int n = doc.UndoCount();
    e->SetSource(-7); // below none: none, which it is already
    EXPECT_EQ(e->Source(), -2);
    EXPECT_EQ(doc.UndoCount(), n);
    doc.Undo(); // enabled
    EXPECT_TRUE(e->Enabled());
    doc.Undo(); // margin
    EXPECT_FLOAT_EQ(shape->CurbRight(), 0);
    EXPECT_TRUE(shape->SetPropertyByName("DocLeft", "12"));
    EXPECT_FALSE(e->SetPropertyByName("NoSuchProperty", "1"));
    EXPECT_TRUE(e->SetPropertyByName("Enabled", "False"));
    EXPECT_FALSE(e->Enabled());
}

// Every kind of step, each undone and redone twice, comes back to the very
// same page XML.
TEST_F(EffectFramework, UndoAndRedoRestoreIdenticalPageXml) {
    doc.ArchiveWriteStream("Index.xml", "<index/>");
    std::vector<std::string> states{PageXml(*page)};
    auto step = [&](const std::function<void()>& f) {
        f();
        states.push_back(PageXml(*page));
        ASSERT_NE(states.back(), states[states.size() - 2]);
    };
    TStampEffect* a = nullptr;
    step([&] { a = AddEffect<TStampEffect>(*shape); });
    step([&] { a->SetStamp(0x0000FF); });
    step([&] { shape->EffectInsert(0, std::make_unique<TLayerEffect>()); });
    step([&] { static_cast<TStampEffect*>(shape->Effects(0))->SetRight(2.5f); });
    step([&] { shape->EffectInsertClass(1, FindEffectClass("TtstMaskEffect"), false); });
    step([&] { shape->EffectExchange(0, 2); });
    step([&] { static_cast<TStampEffect*>(shape->Effects(0))->SetAmount(1.5f); });
    step([&] { shape->EffectDelete(1); });
    step([&] { shape->Effects(1)->SetEnabled(false); });
    step([&] { shape->EffectRemove(shape->Effects(0)); });
    const size_t steps = states.size() - 1;
    ASSERT_EQ(doc.UndoCount(), int(steps));
    for (int round = 0; round < 2; ++round) {
        for (size_t i = steps; i-- > 0;) {
            doc.Undo();
            ASSERT_EQ(PageXml(*page), states[i]) << "undo to state " << i << ", round " << round;
        }
        EXPECT_EQ(doc.UndoCount(), 0);
        for (size_t i = 1; i <= steps; ++i) {
            doc.Redo();
            ASSERT_EQ(PageXml(*page), states[i]) << "redo to state " << i << ", round " << round;
        }
        EXPECT_EQ(doc.RedoCount(), 0);
    }
}

TEST_F(EffectFramework, ListOperationsOutOfRangeChangeNothing) {
    AddEffect<TStampEffect>(*shape);
    doc.UndoClear();
    std::string before = PageXml(*page);
    EXPECT_EQ(shape->EffectAdd(nullptr), -1);
    EXPECT_EQ(shape->EffectInsert(5, std::make_unique<TStampEffect>()), -1);
    EXPECT_EQ(shape->EffectInsert(-1, std::make_unique<TStampEffect>()), -1);
    shape->EffectDelete(1);
    shape->EffectDelete(-1);
    shape->EffectExchange(0, 0);
    shape->EffectExchange(0, 3);
    EXPECT_EQ(shape->EffectRemove(nullptr), -1);
    EXPECT_EQ(shape->Effects(1), nullptr);
    EXPECT_EQ(shape->EffectAddClass(nullptr), nullptr);
    EXPECT_EQ(PageXml(*page), before);
    EXPECT_EQ(doc.UndoCount(), 0);
    EXPECT_NE(shape->EffectByClass<TStampEffect>(), nullptr);
    EXPECT_EQ(shape->EffectByClass<TLayerEffect>(), nullptr);
    EXPECT_TRUE(shape->HasEffect<TdtpEffect>());
}

// The effect of an unknown class keeps its element and writes it back as it
// was; it draws nothing; its resources travel with it.
TEST_F(EffectFramework, UnknownEffectsSurviveASaveUnchanged) {
    const std::string effect =
        "<Effect Index=\"1\"><ClassName>TdtpFutureEffect</ClassName><Enabled>true</Enabled><Source>-2</Source>"
        "<Glow>3.5</Glow><Rays><Ray>1</Ray><Ray>2</Ray></Rays>"
        "<Image><ArchiveName>TMP0000003.png</ArchiveName></Image></Effect>";
    pugi::xml_document x;
    XmlFromString(x, "<shape><ClassName>TtstPaintedShape</ClassName><DocWidth>4</DocWidth><DocHeight>2</DocHeight>" +
                         effect + "</shape>");
    TPaintedShape s;
    s.LoadFromXml(x.document_element());
    ASSERT_EQ(s.EffectCount(), 1);
    EXPECT_STREQ(s.Effects(0)->ClassName(), "TdtpFutureEffect");
    EXPECT_TRUE(s.Effects(0)->Enabled());
    std::vector<std::string> names;
    s.AddArchiveResourceNames(names);
    EXPECT_EQ(names, std::vector<std::string>{"TMP0000003.png"});

    std::string saved = ShapeXml(s);
    EXPECT_NE(saved.find(effect), std::string::npos) << saved;
    // It renders as nothing: the cache is the plain painting.
    const TBitmap32& cache = BuildCache(s, 1);
    ASSERT_EQ(cache.Width(), 4);
    EXPECT_EQ(cache.Pixel(3, 1), 0xFF204080u);

    // Copied through a blob (undo of its deletion) it is the same again, and
    // a changed Enabled is written.
    TdtpUnknownEffect copy("TdtpFutureEffect");
    LoadEffectBlob(copy, MakeEffectBlob(*s.Effects(0), nullptr), nullptr);
    copy.SetEnabled(false);
    pugi::xml_document y;
    TXmlNode root = XmlNewDocument(y, "effect");
    copy.SaveToXml(root);
    EXPECT_EQ(ReadString(root, "Glow"), "3.5");
    EXPECT_EQ(ReadString(root, "Enabled"), "false");
    EXPECT_EQ(std::distance(root.children("Ray").begin(), root.children("Ray").end()), 0);
    EXPECT_EQ(std::distance(root.child("Rays").children("Ray").begin(), root.child("Rays").children("Ray").end()), 2);
}

TEST_F(EffectFramework, XmlRoundTripOfKnownEffects) {
    auto* e = AddEffect<TStampEffect>(*shape);
    e->SetStamp(0x00ABCDEF);
    e->SetSlot(3);
    e->SetRight(1.25f);
    e->SetSource(-1);
    AddEffect<TMaskLikeEffect>(*shape, false);
    std::string xml = ShapeXml(*shape);
    pugi::xml_document x;
    XmlFromString(x, xml);
    TPaintedShape copy;
    copy.LoadFromXml(x.document_element());
    ASSERT_EQ(copy.EffectCount(), 2);
    auto* c = dynamic_cast<TStampEffect*>(copy.Effects(0));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->FStamp, 0x00ABCDEF);
    EXPECT_EQ(c->FSlot, 3);
    EXPECT_EQ(c->Source(), -1);
    EXPECT_EQ(c->Prepares, 1) << "loading prepares each effect";
    EXPECT_FALSE(copy.Effects(1)->Enabled());
    EXPECT_FLOAT_EQ(copy.CurbRight(), 1.25f);
    EXPECT_EQ(ShapeXml(copy), xml);
    // "Index" is written for information; the order of the elements counts.
    EXPECT_NE(xml.find("<Effect Index=\"2\"><ClassName>TtstMaskEffect</ClassName><Enabled>false</Enabled>"),
              std::string::npos);

    // Missing elements take the file defaults: Enabled false, Source -2;
    // a Source below -2 reads as none.
    pugi::xml_document y;
    XmlFromString(y, "<e><Source>-9</Source></e>");
    TStampEffect d;
    d.LoadFromXml(y.document_element());
    EXPECT_FALSE(d.Enabled());
    EXPECT_EQ(d.Source(), -2);
    // Assign copies every saved property.
    TStampEffect f;
    f.Assign(*e);
    EXPECT_EQ(f.FStamp, 0x00ABCDEF);
    EXPECT_FLOAT_EQ(f.FRight, 1.25f);
}

TEST_F(EffectFramework, BlobCarriesResourcesAndRejectsDamage) {
    auto* e = AddEffect<TStampEffect>(*shape);
    e->SetSlot(2);
    std::string blob = MakeEffectBlob(*e, &doc);
    TStampEffect back;
    LoadEffectBlob(back, blob, &doc);
    EXPECT_EQ(back.FSlot, 2);
    EXPECT_EQ(back.Prepares, 1);
    for (size_t cut : {size_t(0), size_t(3), size_t(8), blob.size() - 1}) {
        TStampEffect t;
        EXPECT_THROW(LoadEffectBlob(t, blob.substr(0, cut), &doc), EdtpError) << cut;
        EXPECT_EQ(t.FSlot, 0);
    }
    // A damaged undo step throws and leaves the list as it was.
    shape->EffectDelete(0);
    ASSERT_EQ(doc.UndoList().back()->Command(), cmdEffectInsert);
    TdtpCommand bad(cmdEffectInsert, shape->SessionRef(), "0", "TtstStampEffect", std::string("\x10\0\0\0abc", 7));
    EXPECT_THROW(shape->PerformCommand(bad), EdtpError);
    EXPECT_EQ(shape->EffectCount(), 0);
}

// ---------------------------------------------------------------- the chain

// A 4 x 2 pixel shape, its effects writing into slots 0..3 of its first row.
class EffectChain : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterTestEffects();
        shape.SetDocBounds(0, 0, 4, 2);
    }
    TBitmap32 Painted() {
        TBitmap32 b(4, 2);
        TDeviceContext dc = CacheContext(1);
        shape.PaintToCache(b, TFloatRect(0, 0, 4, 2), dc);
        return b;
    }
    TStampEffect* Stamp(int slot, TColor color, bool enabled = true) {
        auto* e = AddEffect<TStampEffect>(shape, enabled);
        e->SetSlot(slot);
        e->SetStamp(color);
        return e;
    }
    TPaintedShape shape;
};

TEST_F(EffectChain, EffectsRunInOrderAndReadTheirSources) {
    Stamp(0, 0x00FF00);                    // slot 0 green
    auto* b = Stamp(0, 0x0000FF, false);   // disabled: skipped
    Stamp(1, 0xFF0000);                    // slot 1 blue
    auto* d = Stamp(2, 0x000001);
    d->FReads = true;
    d->SetSource(0);                       // after a
    auto* f = Stamp(3, 0x000002);
    f->FReads = true;
    f->SetSource(-1);                      // the painting
    auto* g = Stamp(3, 0x000003, true);
    g->FReads = true;
    g->SetSource(5);                       // itself: none
    auto* h = Stamp(3, 0x000004);
    h->FReads = true;
    h->SetSource(1);                       // a disabled effect's copy: the bitmap as it was then
    TBitmap32 bm = Painted();
    TDeviceContext dc = CacheContext(1);
    shape.RunEffectChain(bm, dc);
    EXPECT_EQ(bm.Pixel(0, 0), 0xFF00FF00u);
    EXPECT_EQ(bm.Pixel(1, 0), 0xFF0000FFu);
    EXPECT_EQ(b->Runs, 0);
    EXPECT_EQ(d->SourcePixel, 0xFF00FF00u) << "effect 0's result";
    EXPECT_EQ(f->SourcePixel, 0xFFFF0000u) << "the painting's mark";
    EXPECT_NE(f->SeenSource, nullptr);
    EXPECT_EQ(g->SeenSource, nullptr);
    EXPECT_EQ(h->SourcePixel, 0xFF00FF00u) << "a disabled effect's copy: the bitmap as it was then";
    // The copies live only while the chain runs.
    for (auto& e : shape.EffectList()) {
        EXPECT_FALSE(e->Preserve());
        EXPECT_EQ(e->ResultDIB(), nullptr);
    }
}

// [Stamp, Frame, Stamp, Mask]: before the frame effects work on the bitmap;
// from it on on the layer, which is merged after each; the mask works on the
// bitmap. A disabled frame switches nothing.
TEST_F(EffectChain, TheLayerStartsAtAnEnabledBitmapFrame) {
    Stamp(0, 0x000011);
    auto frame = std::make_unique<TLayerEffect>();
    frame->SetSlot(1);
    frame->SetStamp(0x000022);
    TLayerEffect* fr = frame.get();
    shape.EffectAdd(std::move(frame));
    auto* after = Stamp(2, 0x000033);
    auto mask = std::make_unique<TMaskLikeEffect>();
    mask->SetSlot(3);
    mask->SetStamp(0x000044);
    shape.EffectAdd(std::move(mask));
    for (bool frameOn : {true, false}) {
        fr->SetEnabled(frameOn);
        TBitmap32 bm = Painted();
        TDeviceContext dc = CacheContext(1);
        shape.RunEffectChain(bm, dc);
        EXPECT_EQ(bm.Pixel(0, 0), Color32(TColor(0x000011)));
        EXPECT_EQ(bm.Pixel(1, 0), frameOn ? Color32(TColor(0x000022)) : 0xFFFF0000u);
        EXPECT_EQ(bm.Pixel(2, 0), Color32(TColor(0x000033)));
        EXPECT_EQ(bm.Pixel(3, 0), Color32(TColor(0x000044)));
        EXPECT_EQ(after->Runs, frameOn ? 1 : 2);
    }
}

// Margins are laid out the right way round, the chain runs, then the cache is
// turned: a mirrored shape shows its effects mirrored and in place.
TEST_F(EffectChain, MirroredAndFlippedShapesTurnTheirEffects) {
    auto* e = Stamp(0, 0x00FF00);
    e->SetRight(2); // two columns of margin on the right
    struct Case {
        bool mirrored, flipped;
        TColor32 expect[6][2];
    };
    const TColor32 R = 0xFFFF0000u, C = 0xFF204080u, G = 0xFF00FF00u, E = 0x00FFFFFFu;
    // The painting: row 0 = G R C C (the stamp over the mark's first pixel), row 1 = C C C C.
    const Case cases[] = {
        {false, false, {{G, C}, {R, C}, {C, C}, {C, C}, {E, E}, {E, E}}},
        {true, false, {{E, E}, {E, E}, {C, C}, {C, C}, {R, C}, {G, C}}},
        {false, true, {{C, G}, {C, R}, {C, C}, {C, C}, {E, E}, {E, E}}},
        {true, true, {{E, E}, {E, E}, {C, C}, {C, C}, {C, R}, {C, G}}},
    };
    for (const Case& k : cases) {
        shape.SetMirrored(k.mirrored);
        shape.SetFlipped(k.flipped);
        const TBitmap32& cache = BuildCache(shape, 1);
        ASSERT_EQ(cache.Width(), 6);
        ASSERT_EQ(cache.Height(), 2);
        EXPECT_FLOAT_EQ(shape.CurbLeft(), k.mirrored ? 2 : 0);
        for (int x = 0; x < 6; ++x)
            for (int y = 0; y < 2; ++y)
                EXPECT_EQ(cache.Pixel(x, y), k.expect[x][y])
                    << "mirrored " << k.mirrored << " flipped " << k.flipped << " at " << x << "," << y;
    }
}

// The pixel loop of the base: only the content is touched, with the same
// result on any number of threads.
TEST_F(EffectChain, PixelEffectsWorkInsideTheContentOnAnyThreadCount) {
    TBitmap32 base(37, 23);
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x) base.SetPixel(x, y, (x * 7 + y * 13) % 5 ? 0xFF000000u | uint32_t(x * 977 + y) : 0x00123456u);
    TBitmap32 reference;
    for (int threads : {1, 2, 7}) {
        TThreadCountScope scope(threads);
        TBitmap32 b(base);
        TInvertEffect inv;
        TDeviceContext dc = CacheContext(1);
        TEffectRun run{b, dc, TRect(3, 2, 30, 21), TFloatRect(0, 0, 37, 23)};
        inv.Apply(run);
        EXPECT_EQ(inv.Touched, 27 * 19);
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 37; ++x) {
                bool inside = x >= 3 && x < 30 && y >= 2 && y < 21;
                TColor32 p = base.Pixel(x, y);
                TColor32 want = inside && (p >> 24) ? p ^ 0x00FFFFFFu : p;
                ASSERT_EQ(b.Pixel(x, y), want) << x << "," << y << " threads " << threads;
            }
        EXPECT_EQ(run.Content, TRect(3, 2, 30, 21));
    }
}

} // namespace
