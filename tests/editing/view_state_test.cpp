// The view state: modes against read-only documents, zoom steps and limits,
// scrolling, the window's timer driving the document's animation tick, and
// calls posted through the window.
#include "editing/view_state.h"

#include "base/numbers.h"
#include "fake_host.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace orlenza {
namespace {

using test::FakeWindow;

// The raw pointer stays valid only while the document owns the shape; a later test deletes it and
// relies on the view dropping its own copies.
TdtpShape* AddShape(TdtpDocument& doc, float l, float t, float w, float h) {
    auto s = std::make_unique<TdtpShape>();
    TdtpShape* p = s.get();
    doc.ShapeAdd(std::move(s));
    p->SetDocBounds(l, t, w, h);
    return p;
}

TEST(ViewState, ReadOnlyAndModes) {
    TdtpDocument doc;
    TdtpViewState view(doc);
    EXPECT_EQ(view.Mode(), vmEdit);
    TdtpShape* a = AddShape(doc, 1, 1, 1, 1);
    a->SetSelected(true);
    view.BeginEditing(a);
    EXPECT_TRUE(a->IsEditing());
    // Making the document read-only forces browse mode, ends editing and clears the selection, and
    // SetMode(vmEdit) is refused until it is writable again.
    doc.SetReadOnly(true);
    EXPECT_EQ(view.Mode(), vmBrowse);
    EXPECT_EQ(view.State(), vsNone);
    EXPECT_FALSE(a->IsEditing());
    EXPECT_FALSE(a->Selected());
    view.SetMode(vmEdit);
    EXPECT_EQ(view.Mode(), vmBrowse);
    doc.SetReadOnly(false);
    view.SetMode(vmEdit);
    EXPECT_EQ(view.Mode(), vmEdit);
    // A shape that goes away takes the view's pointers to it along.
    view.BeginEditing(a);
    view.SetDraggedShape(a);
    doc.ShapeDelete(0);
    EXPECT_EQ(view.DraggedShape(), nullptr);
    EXPECT_EQ(view.EditedShape(), nullptr);
    EXPECT_EQ(view.State(), vsNone);
}

TEST(ViewState, ZoomStepsAndLimits) {
    FakeWindow host;
    TdtpDocument doc;
    TdtpViewState view(doc, &host);
    // Attaching a host zooms to the page width.
    EXPECT_FLOAT_EQ(view.ZoomPercent(), 100);
    // Fitting the page width: (800 − 22) / 210 ≈ 3.705 pixels per mm counts as 100%; the scroll
    // extent adds 20 pixels and the page starts 10 pixels in, which is 10 / dpm mm.
    EXPECT_NEAR(doc.ScreenDpm(), (800 - 22) / 210.0, 1e-4);
    EXPECT_EQ(view.ScrollWidth(), RoundInt(210 * double(doc.ScreenDpm()) + 20));
    EXPECT_NEAR(doc.CurrentPage()->DocLeft(), 10 / doc.ScreenDpm(), 1e-5);

    float dpm = doc.ScreenDpm();
    view.ZoomIn();
    EXPECT_NEAR(doc.ScreenDpm(), dpm * 1.1, 1e-4);
    EXPECT_NEAR(view.ZoomPercent(), 110, 1e-3);
    // Each step multiplies by 1.1, so 40 steps would pass 400%; zooming stops at the first step at
    // or above 400, and a further ZoomIn changes nothing.
    for (int i = 0; i < 40; ++i) view.ZoomIn();
    EXPECT_GE(view.ZoomPercent(), 400);
    EXPECT_LT(view.ZoomPercent(), 400 * 1.1 + 1e-3);
    float top = doc.ScreenDpm();
    view.ZoomIn();
    EXPECT_EQ(doc.ScreenDpm(), top);
    for (int i = 0; i < 80; ++i) view.ZoomOut();
    EXPECT_LE(view.ZoomPercent(), 25);
    float bottom = doc.ScreenDpm();
    view.ZoomOut();
    EXPECT_EQ(doc.ScreenDpm(), bottom);

    view.ZoomPage();
    // For a 210 × 297 mm page in 800 × 600: (600 − 23) / 297 ≈ 1.943 is below (800 − 23) / 210 ≈
    // 3.70, so the height decides.
    EXPECT_NEAR(doc.ScreenDpm(), std::min((600 - 23) / 297.0, (800 - 23) / 210.0), 1e-4);

    // Left clamps to 0 and top to the scroll height minus the 600-pixel client height, never below
    // 0.
    view.SetScrollPosition(-50, 1 << 30); // clamped into the extent
    EXPECT_EQ(view.ScrollLeft(), 0);
    EXPECT_EQ(view.ScrollTop(), std::max(0, view.ScrollHeight() - 600));
    EXPECT_FLOAT_EQ(view.WindowTop(), float(view.ScrollTop() / double(doc.ScreenDpm())));
    // The document's conversions are the view's.
    EXPECT_EQ(doc.ScreenToDoc({0, 0}).Y, view.WindowTop());
}

TEST(ViewState, ZoomKeepsTheWindowCentre) {
    FakeWindow host;
    TdtpDocument doc;
    TdtpViewState view(doc, &host);
    for (int i = 0; i < 5; ++i) view.ZoomIn();
    view.SetScrollPosition(100, 300);
    // (400, 300) is the centre of the 800 × 600 client area.
    TFloatPoint centre = doc.ScreenToDoc({400, 300});
    view.ZoomIn();
    TFloatPoint after = doc.ScreenToDoc({400, 300});
    EXPECT_NEAR(after.X, centre.X, 0.2);
    EXPECT_NEAR(after.Y, centre.Y, 0.2);
    // Detaching the host stops the timer the view started on it.
    view.SetHost(nullptr);
    EXPECT_TRUE(host.timers.empty());
}

TEST(ViewState, AnimationTickUpdatesThumbnailsAfterQuietInterval) {
    FakeWindow host;
    TdtpDocument doc;
    uint64_t now = 1000;
    // A test clock makes the quiet interval exact: 500 ms after the change is too soon, 2500 ms is
    // enough unless a drag is in progress.
    doc.TickCount = [&] { return now; };
    TdtpViewState view(doc, &host);
    doc.SetAutoPageUpdate(true);
    AddShape(doc, 1, 1, 1, 1);
    ASSERT_TRUE(doc.CurrentPage()->IsThumbnailModified());
    now += 500;
    doc.AnimationTick();
    EXPECT_TRUE(doc.CurrentPage()->IsThumbnailModified());
    now += 2000;
    view.SetState(vsDrag); // an interaction in progress postpones the update
    doc.AnimationTick();
    EXPECT_TRUE(doc.CurrentPage()->IsThumbnailModified());
    view.SetState(vsNone);
    now += 2000;
    int animated = 0;
    doc.OnAnimate = [&] { ++animated; };
    host.timers.begin()->second(); // the view's 50 ms timer ticks the document
    EXPECT_FALSE(doc.CurrentPage()->IsThumbnailModified());
    EXPECT_EQ(animated, 1);
}

TEST(ViewState, PostedShapeRemovalAndTheDocumentGoingFirst) {
    FakeWindow host;
    auto doc = std::make_unique<TdtpDocument>();
    TdtpViewState view(*doc, &host);
    TdtpShape* a = AddShape(*doc, 1, 1, 1, 1);
    // Removal goes through the host's PostCall, so the shape stays until the queued call runs.
    doc->PostShapeRemoval(a);
    EXPECT_EQ(doc->ShapeCount(), 1);
    host.RunPosted();
    EXPECT_EQ(doc->ShapeCount(), 0);
    // With the document gone, zooming and scrolling do nothing and painting just fills the default
    // control colour.
    doc.reset(); // a view state outliving its document does nothing
    EXPECT_EQ(view.Document(), nullptr);
    view.ZoomIn();
    view.SetScrollPosition(10, 10);
    TBitmap32 buf;
    view.PaintScreen(buf, TRect(0, 0, 4, 4));
    EXPECT_EQ(buf.Pixel(1, 1), kDefaultControlColor);
}

} // namespace
} // namespace orlenza
