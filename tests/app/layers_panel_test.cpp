// The layers panel in the main window on the offscreen platform: mouse
// clicks on its rows select shapes in the view (Shift adds and removes),
// the view's selection shows in the panel, the marks and Check All change
// permissions and mark the project modified, and a page changed under the
// panel is listed again.
#include "core/document.h"
#include "core/page.h"
#include "project/engine_setup.h"
#include "shapes/polygon_shape.h"
#include "ui/frm_main.h"
#include "ui/layers_panel.h"

#include <QAction>
#include <QDockWidget>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

using namespace orlenza;

class LayersPanelTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { RegisterEngineClasses(); }
    void init();
    void cleanup() { FDir.reset(); }
    void clicksSelectInTheViewAndBack();
    void marksAndCheckAllChangePermissions();

private:
    std::unique_ptr<TfrmMain> Open();
    QString P(const char* name) const { return FDir->filePath(name); }
    // Clicks a row of the list in a column (plus modifiers), as the user does.
    void Click(TLayersPanel& panel, int row, int column, Qt::KeyboardModifiers mods = {}) {
        QTreeWidget* list = panel.List();
        QTreeWidgetItem* item = list->topLevelItem(row);
        QVERIFY(item);
        const QRect r = list->visualItemRect(item);
        const int x = list->header()->sectionViewportPosition(column) + list->columnWidth(column) / 2;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, mods, QPoint(x, r.center().y()));
        QCoreApplication::processEvents();
    }
    std::vector<bool> Selected(TdtpDocument& doc) {
        std::vector<bool> v;
        for (int i = 0; i < doc.ShapeCount(); ++i) v.push_back(doc.Shapes(i)->Selected());
        return v;
    }
    std::vector<bool> RowsSelected(TLayersPanel& panel) {
        std::vector<bool> v;
        for (int r = 0; r < panel.List()->topLevelItemCount(); ++r)
            v.push_back(panel.List()->topLevelItem(r)->isSelected());
        return v;
    }
    TLayersPanel* ShowPanel(TfrmMain& w) {
        TdtpDocument& doc = w.Document();
        for (int i = 0; i < 3; ++i) {
            auto s = std::make_unique<TdtpRectangleShape>();
            s->SetDocBounds(10 + 30 * i, 10, 20, 20);
            s->SetUseFill(true);
            s->SetFillAlpha(255);
            s->SetFillColor(TColor(0x0000FF << (8 * i)));
            doc.ShapeAdd(std::move(s));
        }
        w.Action("acLayers")->trigger();
        auto* panel = w.findChild<TLayersPanel*>("LayersPanel");
        if (!panel) return nullptr;
        // Shown and listed on the next turns of the event loop.
        for (int i = 0; i < 200 && !(panel->isVisible() && panel->List()->topLevelItemCount() == 3); ++i)
            QTest::qWait(10);
        return panel->List()->topLevelItemCount() == 3 ? panel : nullptr;
    }

    std::unique_ptr<QTemporaryDir> FDir;
};

void LayersPanelTest::init() {
    FDir = std::make_unique<QTemporaryDir>();
    QDir().mkpath(P("prog/lang"));
    QFile::copy(ORLENZA_SOURCE_DATA "/English.lng", P("prog/lang/English.lng"));
    qputenv("ORLENZA_PROGRAM_DIR", P("prog").toUtf8());
    qputenv("ORLENZA_SETTINGS_DIR", P("settings").toUtf8());
    qputenv("ORLENZA_DOCUMENTS_DIR", P("docs").toUtf8());
}

std::unique_ptr<TfrmMain> LayersPanelTest::Open() {
    TStartOptions o;
    o.ProgramDir = P("prog");
    auto w = std::make_unique<TfrmMain>(o);
    w->ErrorHook = [](const QString&, const QString&, const QString&) {};
    w->resize(1100, 800);
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get())) return nullptr;
    w->Start();
    QCoreApplication::processEvents();
    return w;
}

void LayersPanelTest::clicksSelectInTheViewAndBack() {
    auto w = Open();
    QVERIFY(w);
    TLayersPanel* panel = ShowPanel(*w);
    QVERIFY(panel);
    TdtpDocument& doc = w->Document();
    // The front-most shape is the top row; captions count from the bottom.
    QCOMPARE(panel->List()->topLevelItem(0)->text(TLayersPanel::colCaption), QString("Rectangle 2"));
    QCOMPARE(panel->List()->topLevelItem(2)->text(TLayersPanel::colCaption), QString("Rectangle 0"));
    QVERIFY(!panel->List()->topLevelItem(0)->icon(TLayersPanel::colCaption).isNull());

    Click(*panel, 0, TLayersPanel::colCaption);
    QCOMPARE(Selected(doc), (std::vector<bool>{false, false, true}));
    QCOMPARE(doc.FocusedShape(), doc.Shapes(2));
    Click(*panel, 2, TLayersPanel::colCaption, Qt::ShiftModifier);
    QCOMPARE(Selected(doc), (std::vector<bool>{true, false, true}));
    QCOMPARE(RowsSelected(*panel), (std::vector<bool>{true, false, true}));
    Click(*panel, 0, TLayersPanel::colCaption, Qt::ShiftModifier); // Shift on a selected row takes it out
    QCOMPARE(Selected(doc), (std::vector<bool>{true, false, false}));
    Click(*panel, 1, TLayersPanel::colCaption, Qt::ControlModifier);
    Click(*panel, 1, TLayersPanel::colCaption); // a plain click narrows to its row
    QCOMPARE(Selected(doc), (std::vector<bool>{false, true, false}));
    QCOMPARE(RowsSelected(*panel), (std::vector<bool>{false, true, false}));
    QCOMPARE(w->Action("acShapeDelete")->isEnabled(), true);

    // The view's selection shows in the panel.
    doc.ClearSelection();
    doc.AddToSelection(doc.Shapes(0));
    doc.AddToSelection(doc.Shapes(2));
    QTRY_COMPARE_WITH_TIMEOUT(RowsSelected(*panel), (std::vector<bool>{true, false, true}), 2000);

    // A shape changed on the page gets a new picture once the changes pause.
    auto iconColour = [&] {
        const QImage img = panel->List()->topLevelItem(0)->icon(TLayersPanel::colCaption).pixmap(30, 30).toImage();
        return img.pixelColor(img.width() / 2, img.height() / 2).rgb();
    };
    QCOMPARE(iconColour(), qRgb(0, 0, 255)); // shape 2 is blue ($00FF0000)
    dynamic_cast<TdtpPolygonShape*>(doc.Shapes(2))->SetFillColor(0x00FF00);
    QTRY_COMPARE_WITH_TIMEOUT(iconColour(), qRgb(0, 255, 0), 3000);

    // Deleting a shape elsewhere lists the page again.
    doc.ShapeDelete(1);
    QTRY_COMPARE_WITH_TIMEOUT(panel->List()->topLevelItemCount(), 2, 2000);
    QCOMPARE(panel->List()->topLevelItem(0)->text(TLayersPanel::colCaption), QString("Rectangle 1"));
}

void LayersPanelTest::marksAndCheckAllChangePermissions() {
    auto w = Open();
    QVERIFY(w);
    TLayersPanel* panel = ShowPanel(*w);
    QVERIFY(panel);
    TdtpDocument& doc = w->Document();
    doc.SetModified(false);
    Click(*panel, 0, TLayersPanel::colLocked);
    QVERIFY(!doc.Shapes(2)->AllowSelect());
    QVERIFY(doc.Modified());
    Click(*panel, 0, TLayersPanel::colCaption); // a locked shape stays out of the view's selection
    QCOMPARE(Selected(doc), (std::vector<bool>{false, false, false}));
    Click(*panel, 1, TLayersPanel::colVisible);
    QVERIFY(!doc.Shapes(1)->Visible());
    Click(*panel, 2, TLayersPanel::colOutlined);
    QVERIFY(!doc.Shapes(0)->AllowMove());

    doc.SetModified(false);
    auto* checkAll = panel->findChild<QAction*>("acCheckAllOutlined");
    QVERIFY(checkAll);
    checkAll->trigger();
    for (int i = 0; i < 3; ++i) QVERIFY(!doc.Shapes(i)->AllowMove());
    QVERIFY(doc.Modified());
    QVERIFY(w->Action("acFileSave")->isEnabled());
    panel->findChild<QAction*>("acUncheckAllLocked")->trigger();
    for (int i = 0; i < 3; ++i) QVERIFY(doc.Shapes(i)->AllowSelect());
}

QTEST_MAIN(LayersPanelTest)
#include "layers_panel_test.moc"
