/*
 * Builds the paper group (format buttons, custom paper box with its table button, orientation and
 * unit buttons, size label) and forwards each user action to TPaperFormats through Run, which
 * shows a thrown error, then calls Refresh and OnPaperChanged. TPaperFormats also calls Refresh
 * through OnChanged whenever its state moves. FRefreshing ties the two directions together: while
 * Refresh writes the controls, click and activation handlers return at once, and a Refresh started
 * from inside another is dropped. The paper window is built once, up front, and shares FTable with
 * the paper box.
 */
#include "ui/paper_panel.h"

#include "base/error.h"
#include "core/document.h"
#include "core/language.h"
#include "ui/frm_paper.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace orlenza {

namespace {

// Short converters: std::string to QString, and a QString path to the local file system's byte
// encoding.
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string Path(const QString& p) { return QFile::encodeName(p).toStdString(); }

} // namespace

TfrPaperPanel::TfrPaperPanel(TdtpDocument& doc, TPaperChoice& choice, TLanguages& lng, QWidget* parent)
    : QWidget(parent), FDoc(doc), FLng(lng) {
    setObjectName("PaperPanel");
    FPaper = std::make_unique<TPaperFormats>(doc, choice);
    FPaper->SetTable(&FTable);
    FPaper->OnChanged = [this] { Refresh(); };
    FPaper->OnRescale = [this](bool begin) {
        if (OnRescale) OnRescale(begin);
    };
    // The paper window exists from the start; its table is the paper box's.
    FPaperWindow = new Tpform1(FTable, lng, this);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);
    FGroup = new QGroupBox(this);
    outer->addWidget(FGroup);
    outer->addStretch(1);
    auto* lay = new QVBoxLayout(FGroup);
    lay->setSpacing(6);

    FFormats = new QButtonGroup(this);
    FFormats->setExclusive(true);
    auto* grid = new QGridLayout;
    grid->setSpacing(4);
    // Format ids run from 1 to kCustomFormat and double as button-group ids and the index + 1 into
    // FFormatButtons.
    for (int i = 1; i <= kCustomFormat; ++i) {
        auto* b = new QToolButton(FGroup);
        b->setObjectName(Q(PaperFormatName(i)));
        b->setCheckable(true);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setMinimumHeight(28);
        FFormats->addButton(b, i);
        FFormatButtons[i - 1] = b;
        if (i <= kFixedPaperCount) {
            b->setToolTip(QString::fromUtf8(kFixedPapers[i - 1].Caption));
            // Fixed formats fill a two-column grid: format 1 at (0,0), 2 at (0,1), 3 at (1,0), and
            // so on; the custom button is placed beside the paper box instead.
            grid->addWidget(b, (i - 1) / 2, (i - 1) % 2);
        }
        connect(b, &QToolButton::clicked, this, [this, i] {
            if (!FRefreshing) PressFormat(i);
        });
    }
    lay->addLayout(grid);

    auto* custom = new QHBoxLayout;
    custom->setSpacing(4);
    custom->addWidget(FFormatButtons[kCustomFormat - 1]);
    // The custom button keeps its preferred width so the paper box, with stretch 1, takes the rest
    // of the row.
    FFormatButtons[kCustomFormat - 1]->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    FPaperBox = new QComboBox(FGroup);
    FPaperBox->setObjectName("sPaperName");
    FPaperBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    FPaperBox->setMinimumContentsLength(8);
    FPaperBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    custom->addWidget(FPaperBox, 1);
    FEditTable = new QToolButton(FGroup);
    FEditTable->setObjectName("sbEditPaper");
    FEditTable->setText(QStringLiteral("\u2026"));
    custom->addWidget(FEditTable);
    lay->addLayout(custom);
    connect(FPaperBox, &QComboBox::activated, this, [this](int i) {
        if (!FRefreshing) ChoosePaper(i);
    });
    connect(FEditTable, &QToolButton::clicked, this, [this] { EditPaperTable(); });

    FCustomLabel = new QLabel(FGroup);
    FCustomLabel->setObjectName("sLPaperName");
    lay->addWidget(FCustomLabel);

    auto* ori = new QHBoxLayout;
    FOrientationTitle = new QLabel(FGroup);
    ori->addWidget(FOrientationTitle);
    // Each row of buttons is a group of its own (siblings would otherwise
    // share one exclusive group).
    auto* orientations = new QButtonGroup(this);
    for (int o = 1; o <= 2; ++o) {
        auto* b = new QToolButton(FGroup);
        b->setObjectName(o == 1 ? "sOri1" : "sOri2");
        b->setCheckable(true);
        orientations->addButton(b);
        b->setIconSize(QSize(30, 30));
        ori->addWidget(b);
        FOri[o - 1] = b;
        connect(b, &QToolButton::clicked, this, [this, o] {
            if (!FRefreshing) PressOrientation(o);
        });
    }
    ori->addStretch(1);
    lay->addLayout(ori);

    auto* size = new QHBoxLayout;
    FSizeTitle = new QLabel(FGroup);
    FSizeLabel = new QLabel(FGroup);
    FSizeLabel->setObjectName("sLabHeight1");
    size->addWidget(FSizeTitle);
    size->addWidget(FSizeLabel, 1);
    lay->addLayout(size);

    auto* units = new QHBoxLayout;
    FUnitsTitle = new QLabel(FGroup);
    units->addWidget(FUnitsTitle);
    const TDisplayUnit unitOf[3] = {duCentimetres, duMillimetres, duInches};
    const char* unitName[3] = {"cm", "mm", "inch"};
    auto* unitGroup = new QButtonGroup(this);
    for (int u = 0; u < 3; ++u) {
        auto* b = new QToolButton(FGroup);
        b->setObjectName(QString("sbUnit") + unitName[u]);
        b->setText(QString::fromLatin1(unitName[u]));
        b->setCheckable(true);
        unitGroup->addButton(b);
        units->addWidget(b);
        FUnitButtons[u] = b;
        TDisplayUnit unit = unitOf[u];
        // The unit is captured by value per button; the window's handler takes precedence, and the
        // panel sets the units itself only when none is installed.
        connect(b, &QToolButton::clicked, this, [this, unit] {
            if (FRefreshing) return;
            if (OnUnitChosen) OnUnitChosen(unit);
            else SetUnits(DisplayUnitsFor(unit));
        });
    }
    units->addStretch(1);
    lay->addLayout(units);

    ApplyLanguage();
    Refresh();
    // The widest texts the labels can get (millimetre captions, four-digit
    // sizes) fix the panel's width, so the view beside it keeps its size.
    FCustomLabel->setText(QStringLiteral("8888.88mm x 8888.88mm"));
    FSizeLabel->setText(QStringLiteral("88888 x 88888"));
    setMinimumWidth(minimumSizeHint().width());
    FCustomLabel->clear();
    FSizeLabel->clear();
}

TfrPaperPanel::~TfrPaperPanel() {
    // The paper state's events call into this window, and the paper window
    // shows the table: both go before the table does.
    FPaper->OnChanged = nullptr;
    FPaper->OnRescale = nullptr;
    delete FPaperWindow;
    FPaperWindow = nullptr;
}

void TfrPaperPanel::ApplyLanguage() {
    FGroup->setTitle(FLng.QText("strPaperFormat"));
    FFormatButtons[kCustomFormat - 1]->setText(FLng.QText("strPaperCustom"));
    FFormatButtons[kCustomFormat - 1]->setToolTip(FLng.QText("strPaperCustomHint"));
    FPaperBox->setToolTip(FLng.QText("strPaperCustomHint"));
    FEditTable->setToolTip(FLng.QText("strPaperEditTable"));
    FOrientationTitle->setText(FLng.QText("strPaperOrientation"));
    FOri[0]->setToolTip(FLng.QText("strPaperAsListed"));
    FOri[1]->setToolTip(FLng.QText("strPaperTurned"));
    FSizeTitle->setText(FLng.QText("strSizeInPixels"));
    FUnitsTitle->setText(FLng.QText("dlgunits"));
    FPaperWindow->ApplyLanguage();
}

QIcon TfrPaperPanel::OrientationIcon(bool turned) const {
    double w = FPaper->BaseWidth, h = FPaper->BaseHeight;
    // A width or height that is zero, negative or NaN falls back to a 3:2 shape, so the icon is
    // never empty.
    if (!(w > 0) || !(h > 0)) w = 3, h = 2;
    if (turned) std::swap(w, h);
    const int side = 30;
    // Scales the longer side to 24 of the 30 pixels. Example: 210 × 297 upright gives s = 24/297,
    // a rectangle about 17 × 24 centred at (6.5, 3).
    double s = (side - 6) / std::max(w, h);
    QPixmap pm(side, side);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF r((side - w * s) / 2, (side - h * s) / 2, w * s, h * s);
    p.setPen(QPen(palette().color(QPalette::WindowText), 1.5));
    p.setBrush(Qt::white);
    p.drawRect(r);
    return QIcon(pm);
}

void TfrPaperPanel::Refresh() {
    if (FRefreshing) return;
    FRefreshing = true;
    TPaperFormats& p = *FPaper;
    for (int i = 1; i <= kFixedPaperCount; ++i) FFormatButtons[i - 1]->setText(Q(p.FormatCaption(i)));
    // Format numbers outside 1..kCustomFormat mean none is pressed.
    if (p.PressedFormat() >= 1 && p.PressedFormat() <= kCustomFormat) {
        FFormats->setExclusive(true);
        FFormatButtons[p.PressedFormat() - 1]->setChecked(true);
    } else {
        // An exclusive group will not let its checked button be unchecked, so exclusivity is
        // lifted while every button is cleared.
        FFormats->setExclusive(false);
        for (QToolButton* b : FFormatButtons) b->setChecked(false);
        FFormats->setExclusive(true);
    }
    // Orientation 2 checks the turned button; any other value checks the first.
    FOri[p.Orientation() == 2 ? 1 : 0]->setChecked(true);
    FOri[0]->setIcon(OrientationIcon(false));
    FOri[1]->setIcon(OrientationIcon(true));

    QStringList names;
    for (const TPaperRow& r : p.BoxRows()) names << Q(r.Paper);
    QStringList shown;
    for (int i = 0; i < FPaperBox->count(); ++i) shown << FPaperBox->itemText(i);
    // The box is refilled only when its names differ from the rows, so an unchanged list keeps its
    // items as they are.
    if (names != shown) {
        FPaperBox->clear();
        FPaperBox->addItems(names);
    }
    FPaperBox->setCurrentIndex(p.BoxIndex());
    FCustomLabel->setText(Q(p.CustomLabel()));
    FSizeLabel->setText(Q(p.SizeLabel()));
    const TDisplayUnit unit = p.Units().Unit;
    // Centimetres and millimetres map to the first two buttons; every other unit checks the inch
    // button.
    FUnitButtons[unit == duCentimetres ? 0 : unit == duMillimetres ? 1 : 2]->setChecked(true);
    FRefreshing = false;
}

void TfrPaperPanel::ShowMessage(const QString& text) {
    // With a hook set, no dialog appears at all.
    if (MessageHook) {
        MessageHook(text);
        return;
    }
    QMessageBox::warning(this, QStringLiteral("Orlenza"), text);
}

void TfrPaperPanel::Run(const std::function<void()>& fn) {
    // Only std::exception is caught; the controls are refreshed and OnPaperChanged fires even
    // after a failure, so they show whatever state the command left.
    try {
        fn();
    } catch (const std::exception& e) {
        ShowMessage(Q(e.what()));
    }
    Refresh();
    if (OnPaperChanged) OnPaperChanged();
}

void TfrPaperPanel::OpenTable(const TAppFolders& folders) {
    try {
        // The data folder holds the table; the program's own data folder is passed as the second
        // source.
        OpenPaperTable(FTable, Path(folders.DataDir), Path(folders.ProgramDir + "data/"));
    } catch (const std::exception& e) {
        ShowMessage(Q(FormatLng(FLng.Text("strPaperTableError"), {e.what()})));
    }
    // The box is refilled even after a failure, leaving it empty when the table could not be
    // opened.
    FPaper->RefillBox();
}

void TfrPaperPanel::StartUp() {
    Run([this] { FPaper->StartUp(); });
}

void TfrPaperPanel::RestoreFromProject() {
    Run([this] { FPaper->RestoreFromProject(); });
}

void TfrPaperPanel::ApplyToNewProject() {
    Run([this] { FPaper->ApplyToNewProject(); });
}

void TfrPaperPanel::BeforeSave() { FPaper->RefreshCustomName(); }

void TfrPaperPanel::SetUnits(const TDisplayUnits& units) { FPaper->SetUnits(units); }

void TfrPaperPanel::PressFormat(int format) {
    // An unusable custom format is refused; Refresh unchecks the button the click had already
    // checked.
    if (format == kCustomFormat && !FPaper->CustomValid()) {
        ShowMessage(FLng.QText("strPaperChoose"));
        Refresh();
        return;
    }
    Run([&] { FPaper->ApplyPaperFormat(format); });
}

void TfrPaperPanel::PressOrientation(int orientation) {
    Run([&] { FPaper->ClickOrientation(orientation); });
}

void TfrPaperPanel::ChoosePaper(int boxIndex) {
    Run([&] { FPaper->SelectBoxIndex(boxIndex); });
}

void TfrPaperPanel::EditPaperTable() {
    const int index = FPaper->BoxIndex();
    // Remembers the chosen row by id, 0 when the box has no selection, since the rows may be
    // reordered or removed in the window.
    const int64_t id = index >= 0 ? FPaper->BoxRows()[size_t(index)].Id : 0;
    FPaperWindow->Execute();
    // The paper chosen before, found again by its id (rows may have gone).
    Run([&] {
        FPaper->RefillBox();
        int again = -1;
        for (size_t i = 0; i < FPaper->BoxRows().size(); ++i)
            if (FPaper->BoxRows()[i].Id == id) again = int(i);
        // When the row is gone, -1 is passed as the selection.
        FPaper->SelectBoxIndex(again);
    });
}

} // namespace orlenza
