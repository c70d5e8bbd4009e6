// The page list and tabs of the main window on the offscreen platform:
// thumbnails drawn only for rows in sight, pages moved and copied by drops
// (one undo step each), renamed in the list and the tabs, and the
// document's selected shapes dropped onto another page.
#include "core/document.h"
#include "core/page.h"
#include "project/engine_setup.h"
#include "shapes/polygon_shape.h"
#include "ui/document_view.h"
#include "ui/frm_main.h"
#include "ui/page_list.h"

#include "app_fixtures.h"

#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <set>

using namespace orlenza;
using namespace orlenza::test;

class PageListTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { RegisterEngineClasses(); }
    void init();
    void cleanup() { FDir.reset(); }

    void thumbnailsAreDrawnOnlyForRowsInSight();
    void droppedPagesMoveOrCopyInOneUndoStep();
    void pagesAreRenamedInTheListAndTheTabs();
    void shapesDroppedOnAPageMoveOrCopyThere();

private:
    std::unique_ptr<TfrmMain> Open(const QString& project = {});
    QString P(const char* name) const { return FDir->filePath(name); }
    static std::string Names(const TdtpDocument& doc) {
        std::string s;
        for (int i = 0; i < doc.PageCount(); ++i) s += doc.Pages(i)->Name() + ";";
        return s;
    }
    // Sends a drop of mime onto a point of a widget.
    static bool Drop(QWidget* target, QPoint pos, QMimeData& mime, Qt::KeyboardModifiers mods) {
        QDragEnterEvent enter(pos, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, mods);
        QApplication::sendEvent(target, &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent drop(QPointF(pos), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, mods);
        QApplication::sendEvent(target, &drop);
        return drop.isAccepted();
    }

    std::unique_ptr<QTemporaryDir> FDir;
};

void PageListTest::init() {
    FDir = std::make_unique<QTemporaryDir>();
    UseTemporaryFolders(*FDir);
}

std::unique_ptr<TfrmMain> PageListTest::Open(const QString& project) {
    TStartOptions o;
    o.ProgramDir = P("prog");
    o.ProjectFile = project;
    auto w = std::make_unique<TfrmMain>(o);
    w->ErrorHook = [](const QString&, const QString& text, const QString&) { qWarning() << text; };
    w->resize(1000, 700);
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get())) return nullptr;
    w->Start();
    QCoreApplication::processEvents();
    return w;
}

void PageListTest::thumbnailsAreDrawnOnlyForRowsInSight() {
    std::vector<PageSetup> pages;
    for (int i = 0; i < 14; ++i) pages.push_back({100, 70, TColor(0x102030 * (i + 1) & 0xFFFFFF)});
    MakeProject(P("many.olt"), pages);
    auto w = Open(P("many.olt"));
    QVERIFY(w);
    auto* list = w->findChild<TPageListView*>("PageList");
    QVERIFY(list);
    TPageListModel* model = list->PageModel();
    QCOMPARE(model->rowCount(), 14);
    auto visible = [list] {
        std::set<int> rows;
        for (int r = 0; r < list->model()->rowCount(); ++r)
            if (list->visualRect(list->model()->index(r, 0)).intersects(list->viewport()->rect())) rows.insert(r);
        return rows;
    };
    auto drawn = [model] { return std::set<int>(model->RenderedRows().begin(), model->RenderedRows().end()); };
    // The rows in sight come in one per turn of the event loop.
    const std::set<int> first = visible();
    QVERIFY(!first.empty() && first.size() < 14);
    QTRY_COMPARE(drawn(), first);
    // Scrolled to the end: the rows now in sight, and only those, follow.
    list->scrollToBottom();
    const std::set<int> last = visible();
    QVERIFY(last.count(13));
    std::set<int> both = first;
    both.insert(last.begin(), last.end());
    QTRY_COMPARE(drawn(), both);
    // The rows scrolled past on the way were never drawn.
    QVERIFY(both.size() < 14);
    QVERIFY(!drawn().count(*first.rbegin() + 1) || last.count(*first.rbegin() + 1));
    // A drawn row shows the page's own picture (the page colour fills its middle).
    const QPixmap icon = qvariant_cast<QPixmap>(model->index(13).data(Qt::DecorationRole));
    const QRgb mid = icon.toImage().pixel(icon.width() / 2, icon.height() / 2);
    QCOMPARE(mid, ToRgb(pages[13].color));
}

void PageListTest::droppedPagesMoveOrCopyInOneUndoStep() {
    auto w = Open();
    QVERIFY(w);
    TdtpDocument& doc = w->Document();
    w->Action("acPageAdd")->trigger();
    w->Action("acPageAdd")->trigger();
    for (int i = 0; i < 3; ++i) doc.Pages(i)->SetName("P" + std::to_string(i));
    doc.UndoClear();
    auto* list = w->findChild<TPageListView*>("PageList");
    auto* tabs = w->findChild<TPageTabBar*>("PageTabs");
    QVERIFY(list && tabs);
    auto rowPoint = [list](int row) { return list->visualRect(list->model()->index(row, 0)).center(); };
    auto pageMime = [](int row) {
        auto m = std::make_unique<QMimeData>();
        m->setData(TPageListModel::kPageMime, QByteArray::number(row));
        return m;
    };
    // Onto another row: moved there; with Ctrl: a copy after it.
    auto m = pageMime(0);
    QVERIFY(Drop(list->viewport(), rowPoint(2), *m, Qt::NoModifier));
    QCOMPARE(Names(doc), std::string("P1;P2;P0;"));
    QCOMPARE(tabs->tabText(2), QString("P0"));
    QCOMPARE(list->model()->index(2, 0).data().toString(), QString("P0"));
    m = pageMime(0);
    QVERIFY(Drop(list->viewport(), rowPoint(1), *m, Qt::ControlModifier));
    QCOMPARE(Names(doc), std::string("P1;P2;P1;P0;"));
    // A tab dropped with Ctrl onto another tab copies its page too.
    m = pageMime(3);
    QVERIFY(Drop(tabs, tabs->tabRect(0).center(), *m, Qt::ControlModifier));
    QCOMPARE(Names(doc), std::string("P0;P1;P2;P1;P0;"));
    // A tab dragged along the bar takes its page with it.
    tabs->moveTab(1, 4);
    QCOMPARE(Names(doc), std::string("P0;P2;P1;P0;P1;"));
    QCOMPARE(tabs->tabText(4), QString("P1"));
    // Each of them is one step.
    QCOMPARE(doc.UndoCount(), 4);
    w->Action("acUndo")->trigger();
    QCOMPARE(Names(doc), std::string("P0;P1;P2;P1;P0;"));
    QCOMPARE(tabs->count(), 5);
    w->Action("acUndo")->trigger();
    w->Action("acUndo")->trigger();
    QCOMPARE(Names(doc), std::string("P1;P2;P0;"));
    QCOMPARE(tabs->count(), 3);
    QCOMPARE(list->model()->rowCount(), 3);
    w->Action("acUndo")->trigger();
    QCOMPARE(Names(doc), std::string("P0;P1;P2;"));
    QCOMPARE(tabs->tabText(0), QString("P0"));
    w->Action("acRedo")->trigger();
    QCOMPARE(Names(doc), std::string("P1;P2;P0;"));
    // Dropped onto itself: nothing.
    m = pageMime(1);
    Drop(list->viewport(), rowPoint(1), *m, Qt::NoModifier);
    QCOMPARE(Names(doc), std::string("P1;P2;P0;"));
}

void PageListTest::pagesAreRenamedInTheListAndTheTabs() {
    auto w = Open();
    QVERIFY(w);
    TdtpDocument& doc = w->Document();
    w->Action("acPageAdd")->trigger();
    auto* list = w->findChild<TPageListView*>("PageList");
    auto* tabs = w->findChild<TPageTabBar*>("PageTabs");
    // F2 in the list edits the current page's name in place.
    list->setFocus();
    list->setCurrentIndex(list->model()->index(1, 0));
    QTest::keyClick(list, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor);
    editor->setText("Cover");
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(doc.Pages(1)->Name(), std::string("Cover"));
    QCOMPARE(tabs->tabText(1), QString("Cover"));
    // F2 on the tabs; Esc keeps the old name, Enter takes the new one.
    tabs->setCurrentIndex(0);
    tabs->setFocus();
    QTest::keyClick(tabs, Qt::Key_F2);
    QVERIFY(tabs->Editor());
    tabs->Editor()->setText("Never");
    QTest::keyClick(tabs->Editor(), Qt::Key_Escape);
    QCOMPARE(doc.Pages(0)->Name(), std::string("Page 1"));
    tabs->EditTab(0);
    tabs->Editor()->setText("Back");
    QTest::keyClick(tabs->Editor(), Qt::Key_Return);
    QCOMPARE(doc.Pages(0)->Name(), std::string("Back"));
    QCOMPARE(list->model()->index(0, 0).data().toString(), QString("Back"));
    // An empty name is not taken.
    tabs->EditTab(0);
    tabs->Editor()->setText("  ");
    QTest::keyClick(tabs->Editor(), Qt::Key_Return);
    QCOMPARE(doc.Pages(0)->Name(), std::string("Back"));
}

void PageListTest::shapesDroppedOnAPageMoveOrCopyThere() {
    auto w = Open();
    QVERIFY(w);
    TdtpDocument& doc = w->Document();
    w->Action("acPageAdd")->trigger();
    doc.SetCurrentPageIndex(0);
    auto shape = std::make_unique<TdtpRectangleShape>();
    TdtpShape* s = shape.get();
    doc.ShapeAdd(std::move(shape));
    s->SetDocBounds(12, 14, 20, 10);
    s->SetName("Clipart");
    doc.AddToSelection(s);
    doc.UndoClear();
    auto* list = w->findChild<TPageListView*>("PageList");
    auto rowPoint = [list](int row) { return list->visualRect(list->model()->index(row, 0)).center(); };
    // What a drag of the selection out of the view carries.
    std::unique_ptr<QMimeData> mime(w->View()->SelectionMimeData());
    QVERIFY(mime);
    QVERIFY(Drop(list->viewport(), rowPoint(1), *mime, Qt::NoModifier));
    QCOMPARE(doc.CurrentPageIndex(), 1);
    QCOMPARE(doc.Pages(0)->ShapeCount(), 0);
    QCOMPARE(doc.Pages(1)->ShapeCount(), 1);
    QCOMPARE(doc.Pages(1)->GetShape(0)->Left(), 12.0f);
    // One step back and forth.
    w->Action("acUndo")->trigger();
    QCOMPARE(doc.Pages(0)->ShapeCount(), 1);
    QCOMPARE(doc.Pages(1)->ShapeCount(), 0);
    w->Action("acRedo")->trigger();
    QCOMPARE(doc.Pages(0)->ShapeCount(), 0);
    QCOMPARE(doc.Pages(1)->ShapeCount(), 1);
    doc.SetCurrentPageIndex(1);
    doc.AddToSelection(doc.Pages(1)->GetShape(0));
    // With Ctrl, back onto the first page as a copy.
    mime.reset(w->View()->SelectionMimeData());
    QVERIFY(Drop(list->viewport(), rowPoint(0), *mime, Qt::ControlModifier));
    QCOMPARE(doc.Pages(0)->ShapeCount(), 1);
    QCOMPARE(doc.Pages(1)->ShapeCount(), 1);
    w->Action("acUndo")->trigger();
    w->Action("acUndo")->trigger();
    QCOMPARE(doc.Pages(0)->ShapeCount(), 1);
    QCOMPARE(doc.Pages(1)->ShapeCount(), 0);
    // Shapes of another window arrive as copies; the view's own selection
    // is not touched.
    QMimeData foreign;
    foreign.setData(DocumentView::kShapesMime, mime->data(DocumentView::kShapesMime));
    QVERIFY(Drop(list->viewport(), rowPoint(1), foreign, Qt::NoModifier));
    QCOMPARE(doc.Pages(0)->ShapeCount(), 1);
    QCOMPARE(doc.Pages(1)->ShapeCount(), 1);
}

QTEST_MAIN(PageListTest)
#include "page_list_test.moc"
