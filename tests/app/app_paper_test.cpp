// The paper controls of the main window and the paper window on the
// offscreen platform: formats and orientations applied to the project, the
// captions in each unit, the paper table edited in its window, and the paper
// kept in projects and settings.
#include "core/document.h"
#include "core/ini_file.h"
#include "core/page.h"
#include "core/paper_table.h"
#include "project/engine_setup.h"
#include "ui/document_view.h"
#include "ui/frm_main.h"
#include "ui/frm_paper.h"
#include "ui/paper_panel.h"

#include "app_fixtures.h"

#include <QComboBox>
#include <QLabel>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace orlenza;
using namespace orlenza::test;

class AppPaperTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { RegisterEngineClasses(); }
    void init();
    void cleanup() { FDir.reset(); }

    void formatsOrientationsAndUnits();
    void paperWindowEditsTheTableAndTheBoxFollows();
    void projectsAndSettingsKeepThePaper();

private:
    std::unique_ptr<TfrmMain> Open(const QString& project = QString());
    QString P(const char* name) const { return FDir->filePath(name); }
    template <class T>
    static T* Child(TfrmMain& w, const char* name) {
        return w.findChild<T*>(QString::fromLatin1(name));
    }

    std::unique_ptr<QTemporaryDir> FDir;
    QStringList FMessages;
};

void AppPaperTest::init() {
    FDir = std::make_unique<QTemporaryDir>();
    QDir().mkpath(P("prog/lang"));
    QFile::copy(ORLENZA_SOURCE_DATA "/English.lng", P("prog/lang/English.lng"));
    qputenv("ORLENZA_PROGRAM_DIR", P("prog").toUtf8());
    qputenv("ORLENZA_SETTINGS_DIR", P("settings").toUtf8());
    qputenv("ORLENZA_DOCUMENTS_DIR", P("docs").toUtf8());
    FMessages.clear();
}

std::unique_ptr<TfrmMain> AppPaperTest::Open(const QString& project) {
    TStartOptions o;
    o.ProjectFile = project;
    o.ProgramDir = P("prog");
    auto w = std::make_unique<TfrmMain>(o);
    w->ErrorHook = [this](const QString&, const QString& text, const QString&) { FMessages << text; };
    w->PaperPanel()->MessageHook = [this](const QString& t) { FMessages << t; };
    w->PaperPanel()->PaperWindow()->MessageHook = [this](const QString& t) { FMessages << t; };
    w->resize(1100, 800);
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get())) return nullptr;
    w->Start();
    QCoreApplication::processEvents();
    return w;
}

void AppPaperTest::formatsOrientationsAndUnits() {
    MakePicture(P("pic.png"));
    auto w = Open();
    QVERIFY(w);
    TdtpDocument& doc = w->Document();
    // A first start presses 10 x 15 in the first orientation.
    QVERIFY(Child<QToolButton>(*w, "sformat2")->isChecked());
    QVERIFY(Child<QToolButton>(*w, "sOri1")->isChecked());
    QCOMPARE(doc.PageWidth(), 152.4f);
    QCOMPARE(doc.PageHeight(), 101.6f);
    QCOMPARE(Child<QLabel>(*w, "sLabHeight1")->text(), QString("1800 x 1200"));
    QVERIFY(!doc.Modified());
    // Centimetres are the unit at start.
    QCOMPARE(Child<QToolButton>(*w, "sformat2")->text(), QString("15 x 10 (cm)"));

    AddPhoto(doc, doc.CurrentPage(), P("pic.png")); // at (38.1, 25.4), 76.2 x 50.8
    TdtpShape* photo = doc.Shapes(0);
    Child<QToolButton>(*w, "sformat5")->click();
    QCOMPARE(doc.PageWidth(), 305.0f);
    QCOMPARE(doc.PageHeight(), 203.0f);
    QVERIFY(std::abs(photo->DocLeft() - 38.1 * 305 / 152.4) < 1e-3);
    QVERIFY(std::abs(photo->DocHeight() - 50.8 * 203 / 101.6) < 1e-3);
    QVERIFY(Child<QToolButton>(*w, "sformat5")->isChecked());
    QVERIFY(!Child<QToolButton>(*w, "sformat2")->isChecked());
    QCOMPARE(Child<QLabel>(*w, "sLabHeight1")->text(), QString("3602 x 2398"));
    QCOMPARE(doc.UndoCount(), 0);
    QVERIFY(doc.Modified());
    QVERIFY(w->View()->isVisible());
    QCOMPARE(w->Action("acUndo")->isEnabled(), false);

    Child<QToolButton>(*w, "sOri2")->click();
    QCOMPARE(doc.PageWidth(), 203.0f);
    QCOMPARE(doc.PageHeight(), 305.0f);
    QVERIFY(std::abs(photo->DocLeft() - 38.1 * 203 / 152.4) < 1e-3);
    QCOMPARE(w->Session().Paper.SizeName, std::string("sformat5"));
    QCOMPARE(w->Session().Paper.Orientation, std::string("sori2"));

    Child<QToolButton>(*w, "sbUnitmm")->click();
    QCOMPARE(w->Units().Unit, duMillimetres);
    QCOMPARE(w->View()->ViewState()->RulerUnits(), ruMilli);
    QCOMPARE(Child<QToolButton>(*w, "sformat2")->text(), QString("152.4 x 101.6 (mm)"));
    Child<QToolButton>(*w, "sbUnitinch")->click();
    QCOMPARE(Child<QToolButton>(*w, "sformat2")->text(), QString("6\" x 4\""));

    // The custom format without a paper: a message, and nothing changes.
    Child<QToolButton>(*w, "sformat7")->click();
    QCOMPARE(FMessages, QStringList{"Choose a paper in the list first."});
    QVERIFY(Child<QToolButton>(*w, "sformat5")->isChecked());
    QCOMPARE(doc.PageWidth(), 203.0f);
}

void AppPaperTest::paperWindowEditsTheTableAndTheBoxFollows() {
    auto w = Open();
    QVERIFY(w);
    TfrPaperPanel* panel = w->PaperPanel();
    Tpform1* form = panel->PaperWindow();
    QCOMPARE(Child<QComboBox>(*w, "sPaperName")->count(), 0); // no paper.txt in this program folder
    QStringList asked;
    form->AskHook = [&](const QString& q) {
        asked << q;
        return asked.size() > 1; // no the first time, yes afterwards
    };
    bool ran = false;
    QTimer::singleShot(0, form, [&] {
        ran = true;
        TPaperGridModel* m = form->Model();
        QCOMPARE(form->windowTitle(), QString("Add paper format"));
        QCOMPARE(m->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QString("Name"));
        QCOMPARE(form->Grid()->columnWidth(0), 150);
        auto fill = [&](const QStringList& v) {
            form->Insert();
            int row = m->rowCount() - 1;
            for (int c = 0; c < v.size(); ++c) m->setData(m->index(row, c), v[c], Qt::EditRole);
            return form->Post();
        };
        QVERIFY(fill({"Poster", "50", "70", "cm"}));
        QVERIFY(fill({"Strip", "1\u00a0000,5", "100", "mm"})); // no-break space, decimal comma
        QCOMPARE(m->rowCount(), 2);
        // Refused: no size, a size of 0, no name.
        QVERIFY(!fill({"Nothing"}));
        QVERIFY(!m->setData(m->index(2, 1), "0", Qt::EditRole));
        m->setData(m->index(2, 0), "", Qt::EditRole);
        QCOMPARE(FMessages, (QStringList{"Width and height must be numbers greater than 0, and a paper at most 10 m.",
                                         "Width and height must be numbers greater than 0, and a paper at most 10 m.",
                                         "A paper needs a name."}));
        form->Delete(); // the unfinished new row: asked, kept on No
        QCOMPARE(m->rowCount(), 3);
        form->Delete(); // Yes: discarded
        QCOMPARE(m->rowCount(), 2);
        // A stored row edited in place; a unit that makes it larger than 10 m is refused.
        QVERIFY(m->setData(m->index(0, 1), "40", Qt::EditRole));
        QVERIFY(!m->setData(m->index(1, 3), "inch", Qt::EditRole));
        form->Grid()->setCurrentIndex(m->index(1, 0));
        form->Delete();
        QCOMPARE(asked.last(), QString("Delete the selected items (Strip)?"));
        QCOMPARE(m->rowCount(), 1);
        form->accept();
    });
    panel->EditPaperTable();
    QVERIFY(ran);
    QTRY_VERIFY(!form->isVisible());
    auto* box = Child<QComboBox>(*w, "sPaperName");
    QCOMPARE(box->count(), 1);
    QCOMPARE(box->itemText(0), QString("Poster"));
    std::optional<TPaperRow> poster = panel->Table().FindByName("Poster");
    QVERIFY(poster);
    QCOMPARE(poster->Width, 40.0);

    // Chosen in the box, then pressed: the page takes the paper.
    panel->ChoosePaper(0);
    QCOMPARE(Child<QLabel>(*w, "sLPaperName")->text(), QString("40cm x 70cm"));
    Child<QToolButton>(*w, "sformat7")->click();
    QCOMPARE(w->Document().PageWidth(), 400.0f);
    QCOMPARE(w->Document().PageHeight(), 700.0f);
    // Edited again while pressed: the new size is applied when the window closes.
    QTimer::singleShot(0, form, [&] {
        form->Model()->setData(form->Model()->index(0, 2), "60", Qt::EditRole);
        form->accept();
    });
    panel->EditPaperTable();
    QTRY_VERIFY(!form->isVisible());
    QCOMPARE(w->Document().PageHeight(), 600.0f);
    QCOMPARE(box->currentText(), QString("Poster"));
}

void AppPaperTest::projectsAndSettingsKeepThePaper() {
    const QString project = P("paper.olt");
    {
        auto w = Open();
        QVERIFY(w);
        TfrPaperPanel* panel = w->PaperPanel();
        panel->Table().Insert({0, "Other", 10, 10, "cm"});
        panel->Table().Insert({0, "Poster", 50, 70, "cm"});
        panel->Paper().RefillBox();
        panel->ChoosePaper(1);
        Child<QToolButton>(*w, "sformat7")->click();
        Child<QToolButton>(*w, "sOri2")->click();
        QCOMPARE(w->Document().PageWidth(), 700.0f);
        QVERIFY(w->SaveProject(project));
        // A new project keeps the paper.
        w->Action("acFileNew")->trigger();
        QCOMPARE(w->Document().PageWidth(), 700.0f);
        QCOMPARE(w->Document().PageHeight(), 500.0f);
        QVERIFY(!w->Document().Modified());
    }
    TIniFile ini;
    QVERIFY(ini.LoadFromFile(Path(P("settings/OrlenzaFrame.ini"))));
    QCOMPARE(ini.ReadString("Paper", "PaperSizeName", ""), std::string("sformat7"));
    QCOMPARE(ini.ReadString("Paper", "PaperOrientation", ""), std::string("sori2"));
    QCOMPARE(ini.ReadString("Paper", "PaperCustomName", ""), std::string("Poster"));
    {
        // The next start comes back with the same paper.
        auto w = Open();
        QVERIFY(w);
        QVERIFY(Child<QToolButton>(*w, "sformat7")->isChecked());
        QVERIFY(Child<QToolButton>(*w, "sOri2")->isChecked());
        QCOMPARE(Child<QComboBox>(*w, "sPaperName")->currentText(), QString("Poster"));
        QCOMPARE(w->Document().PageWidth(), 700.0f);
    }
    {
        // The paper leaves the table; a 10 x 15 start.
        TPaperTable t;
        t.Open(Path(P("settings/data/paper.edb")));
        QVERIFY(t.Delete(t.FindByName("Poster")->Id));
        QFile::remove(P("settings/OrlenzaFrame.ini"));
    }
    auto w = Open(project);
    QVERIFY(w);
    // Opening the project brings its paper back into the table, as listed
    // (the project is in the second orientation), and restores the controls
    // without touching the page.
    TPaperTable& t = w->PaperPanel()->Table();
    std::optional<TPaperRow> row = t.FindByName("Poster");
    QVERIFY(row);
    QCOMPARE(row->Width, 500.0);
    QCOMPARE(row->Height, 700.0);
    QCOMPARE(row->Units, std::string("mm"));
    QVERIFY(Child<QToolButton>(*w, "sformat7")->isChecked());
    QVERIFY(Child<QToolButton>(*w, "sOri2")->isChecked());
    QCOMPARE(Child<QComboBox>(*w, "sPaperName")->currentText(), QString("Poster"));
    QCOMPARE(w->Document().PageWidth(), 700.0f);
    QCOMPARE(w->Document().PageHeight(), 500.0f);
    QVERIFY(!w->Document().Modified());
    QVERIFY(FMessages.isEmpty());
}

QTEST_MAIN(AppPaperTest)
#include "app_paper_test.moc"
