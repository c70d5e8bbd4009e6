/*
 * Lists the entries of a TLayerModel in a dockable panel: a caption column with each shape's
 * picture or a fixed text picture, plus three mark columns for visible, outlined and locked.
 * Document events only schedule a zero-delay Sync, which either rebuilds the model, resyncs it, or
 * follows the document's selection and marks. The model answers through callbacks that run Fill,
 * ShowMarks and ShowSelection. Mouse presses on the list are caught in eventFilter and passed to
 * the model, so the tree's own selection is only ever set by ShowSelection. Install builds the
 * dock, places it in the main window and adds the stacking commands to the panel's tool bar.
 */
#include "ui/layers_panel.h"

#include "core/document.h"
#include "core/language.h"
#include "core/page.h"
#include "core/shape.h"
#include "ui/frm_main.h"

#include <QAction>
#include <QDockWidget>
#include <QEvent>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace orlenza {

namespace {

// Height hint of each row's caption cell, in pixels.
constexpr int kRowHeight = 46;
// Fixed width of each of the mark columns, which runs from colVisible up to colCount.
constexpr int kMarkColumnWidth = 28;
// Icon size in the list; FitCaptions also subtracts it from the caption column to get the label's
// room.
constexpr int kIconShown = 28;

// The white and black dots stand for an unset outlined or locked mark: white on a selected row,
// black on any other.
enum TMarkPicture { mpEye, mpHidden, mpRect, mpLock, mpWhiteDot, mpBlackDot };

// The small pictures of the marks, drawn here so that they follow the
// screen's pixel ratio.
QIcon MarkIcon(TMarkPicture kind) {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawing uses a 16-unit square; with the pixel ratio of 2 set at the end, the 32-pixel pixmap
    // shows as 16 logical pixels at double detail.
    p.scale(2, 2);
    switch (kind) {
    case mpEye: {
        QPainterPath eye;
        eye.moveTo(1.5, 8);
        eye.quadTo(8, 1, 14.5, 8);
        eye.quadTo(8, 15, 1.5, 8);
        p.setPen(QPen(QColor(40, 40, 40), 1.2));
        p.setBrush(Qt::white);
        p.drawPath(eye);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 90, 170));
        p.drawEllipse(QPointF(8, 8), 2.6, 2.6);
        p.setBrush(QColor(20, 20, 20));
        p.drawEllipse(QPointF(8, 8), 1.1, 1.1);
        break;
    }
    case mpHidden:
        p.setPen(QPen(QColor(200, 30, 30), 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
        break;
    case mpRect:
        p.setPen(QPen(QColor(40, 40, 40), 1.2, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(2.5, 3.5, 11, 9));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 40, 40));
        for (QPointF c : {QPointF(2.5, 3.5), QPointF(13.5, 3.5), QPointF(2.5, 12.5), QPointF(13.5, 12.5)})
            p.drawRect(QRectF(c.x() - 1.3, c.y() - 1.3, 2.6, 2.6));
        break;
    case mpLock:
        p.setPen(QPen(QColor(90, 70, 20), 1.6));
        p.setBrush(Qt::NoBrush);
        // Arc angles are in sixteenths of a degree, so 0 to 180*16 draws the upper half, the
        // shackle.
        p.drawArc(QRectF(4.5, 1.5, 7, 9), 0, 180 * 16);
        p.drawLine(QPointF(4.5, 6), QPointF(4.5, 7.5));
        p.drawLine(QPointF(11.5, 6), QPointF(11.5, 7.5));
        p.setPen(QPen(QColor(90, 70, 20), 1));
        p.setBrush(QColor(225, 180, 40));
        p.drawRoundedRect(QRectF(2.5, 7, 11, 7.5), 1.5, 1.5);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(90, 70, 20));
        p.drawEllipse(QPointF(8, 10.5), 1.2, 1.2);
        break;
    case mpWhiteDot:
    case mpBlackDot:
        // Only the white dot gets a pen, so it stays visible as a full white disc on a selection
        // highlight.
        p.setPen(kind == mpWhiteDot ? QPen(QColor(255, 255, 255), 1) : Qt::NoPen);
        p.setBrush(kind == mpWhiteDot ? QColor(255, 255, 255) : QColor(60, 60, 60));
        p.drawEllipse(QPointF(8, 8), 1.8, 1.8);
        break;
    }
    p.end();
    pm.setDevicePixelRatio(2);
    return QIcon(pm);
}

// The fixed picture of text entries: a letter on a page.
QIcon TextIcon() {
    // Twice kLayerIconSize, shown at kLayerIconSize logical pixels once the ratio of 2 is set; the
    // page and letter are drawn in fixed pixmap coordinates.
    QPixmap pm(2 * kLayerIconSize, 2 * kLayerIconSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(120, 120, 120), 2));
    p.setBrush(QColor(250, 250, 245));
    p.drawRoundedRect(QRectF(6, 4, 48, 52), 4, 4);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(40);
    p.setFont(f);
    p.setPen(QColor(40, 60, 140));
    p.drawText(QRectF(6, 4, 48, 52), Qt::AlignCenter, QStringLiteral("T"));
    p.end();
    pm.setDevicePixelRatio(2);
    return QIcon(pm);
}

QIcon ShapeIcon(const TBitmap32& icon) {
    // TBitmap32 has the layout of QImage::Format_ARGB32.
    QImage img(reinterpret_cast<const uchar*>(icon.ScanLine(0)), icon.Width(), icon.Height(), icon.Width() * 4,
               QImage::Format_ARGB32);
    // The QImage above wraps the bitmap's pixels without owning them; copy() makes the icon
    // independent of the bitmap's memory.
    return QIcon(QPixmap::fromImage(img.copy()));
}

} // namespace

TLayersPanel::TLayersPanel(TdtpDocument& doc, const TLanguages& languages, QWidget* parent)
    : QWidget(parent), FDoc(doc), FLang(languages) {
    setObjectName("LayersPanel");
    setMinimumSize(100, 100);
    // Captions come through FLang, so a language change followed by a rebuild gives them the new
    // words.
    FModel = std::make_unique<TLayerModel>(doc, [this](std::string_view c) { return FLang.Text(c); });
    FIcons = std::make_unique<TLayerIconCache>(doc);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(2);
    FTools = new QToolBar(this);
    FTools->setObjectName("LayersTools");
    FTools->setIconSize(QSize(16, 16));
    FTools->setToolButtonStyle(Qt::ToolButtonIconOnly);
    lay->addWidget(FTools);

    FList = new QTreeWidget(this);
    FList->setObjectName("LayersList");
    FList->setColumnCount(colCount);
    FList->setRootIsDecorated(false);
    FList->setUniformRowHeights(true);
    FList->setIconSize(QSize(kIconShown, kIconShown));
    // MultiSelection lets ShowSelection mark any set of rows independently; mouse presses never
    // reach the list itself (see eventFilter).
    FList->setSelectionMode(QAbstractItemView::MultiSelection);
    // The mouse rules are the panel's own (Shift toggles, a plain click
    // narrows); the keyboard would select behind the model's back.
    FList->setFocusPolicy(Qt::NoFocus);
    // No eliding by the view: FitCaptions shortens the captions to the room left.
    FList->setTextElideMode(Qt::ElideNone);
    FList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    FList->header()->setStretchLastSection(false);
    // Only the caption column stretches; the mark columns stay at kMarkColumnWidth.
    FList->header()->setSectionResizeMode(colCaption, QHeaderView::Stretch);
    for (int c = colVisible; c < colCount; ++c) {
        FList->header()->setSectionResizeMode(c, QHeaderView::Fixed);
        FList->setColumnWidth(c, kMarkColumnWidth);
    }
    FList->header()->setMinimumSectionSize(kMarkColumnWidth);
    QTreeWidgetItem* head = FList->headerItem();
    // Mark column headers carry only a picture; their words are tool tips set in ApplyLanguage.
    for (int c = colVisible; c < colCount; ++c) head->setText(c, QString());
    head->setIcon(colVisible, MarkIcon(mpEye));
    head->setIcon(colOutlined, MarkIcon(mpRect));
    head->setIcon(colLocked, MarkIcon(mpLock));
    // The filter sits on the viewport, where the mouse events arrive, so it sees them before the
    // tree does.
    FList->viewport()->installEventFilter(this);
    lay->addWidget(FList, 1);

    // Check All / Uncheck All for the outlined and the locked marks.
    auto menuButton = [this](const char* name, TMarkPicture picture, QAction*& check, QAction*& uncheck,
                             std::function<void(bool)> run) {
        auto* button = new QToolButton(FTools);
        button->setObjectName(name);
        button->setIcon(MarkIcon(picture));
        button->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(button);
        check = menu->addAction(QString());
        uncheck = menu->addAction(QString());
        connect(check, &QAction::triggered, this, [run] { run(true); });
        connect(uncheck, &QAction::triggered, this, [run] { run(false); });
        button->setMenu(menu);
        FTools->addWidget(button);
    };
    // The separator comes first on purpose: AddToolCommand inserts each stacking command before
    // the first separator, keeping the commands left of the two menus.
    FTools->addSeparator();
    menuButton("LayersOutlinedMenu", mpRect, FCheckOutlined, FUncheckOutlined,
               [this](bool on) { FModel->CheckAllOutlined(on); });
    menuButton("LayersLockedMenu", mpLock, FCheckLocked, FUncheckLocked,
               [this](bool on) { FModel->CheckAllLocked(on); });
    FCheckOutlined->setObjectName("acCheckAllOutlined");
    FUncheckOutlined->setObjectName("acUncheckAllOutlined");
    FCheckLocked->setObjectName("acCheckAllLocked");
    FUncheckLocked->setObjectName("acUncheckAllLocked");

    FModel->OnListChanged = [this] { Fill(); };
    FModel->OnMarksChanged = [this] { ShowMarks(); };
    FModel->OnSelectionChanged = [this] { ShowSelection(); };
    // Forwards to the panel's own OnCommandsChanged, which Install points at the main window's
    // updates.
    FModel->OnCommandsChanged = [this] {
        if (OnCommandsChanged) OnCommandsChanged();
    };

    // Document events are gathered and answered on the next turn of the
    // event loop: a command fires several, and some come mid-update.
    FSyncTimer = new QTimer(this);
    // Single-shot with zero interval: a burst of document events yields one Sync on the next turn
    // of the event loop.
    FSyncTimer->setSingleShot(true);
    FSyncTimer->setInterval(0);
    connect(FSyncTimer, &QTimer::timeout, this, [this] { Sync(); });
    // Icons wait until the changes pause (a drag changes a shape on every
    // mouse move).
    FIconTimer = new QTimer(this);
    FIconTimer->setSingleShot(true);
    FIconTimer->setInterval(250);
    connect(FIconTimer, &QTimer::timeout, this, [this] { RefreshIcons(); });
    auto schedule = [this] { ScheduleSync(); };
    FSubs.push_back(doc.OnSelectionChanged.Subscribe(schedule));
    FSubs.push_back(doc.OnShapeListChanged.Subscribe(schedule));
    FSubs.push_back(doc.OnDocumentChanged.Subscribe(schedule));
    // Focus and page events bring a pointer that is not needed; the whole list is checked in Sync.
    FSubs.push_back(doc.OnFocusShape.Subscribe([this](TdtpShape*) { ScheduleSync(); }));
    FSubs.push_back(doc.OnPageChanged.Subscribe([this](TdtpPage*) { ScheduleSync(); }));
    FSubs.push_back(doc.OnShapeChanged.Subscribe([this](TdtpShape*) {
        ScheduleSync();
        // Every change restarts the 250 ms timer, so icons are redrawn once changes have paused,
        // and only while the panel is visible.
        if (isVisible()) FIconTimer->start();
    }));
    // Sets the texts, marks the list for a rebuild and schedules a Sync.
    ApplyLanguage();
}

// Subscriptions and model callbacks all capture this; they are dropped before the members go, so
// nothing calls into a panel being destroyed.
TLayersPanel::~TLayersPanel() {
    FSubs.clear();
    FModel->OnListChanged = nullptr;
    FModel->OnMarksChanged = nullptr;
    FModel->OnSelectionChanged = nullptr;
    FModel->OnCommandsChanged = nullptr;
}

TLayersPanel* TLayersPanel::Install(TfrmMain& main) {
    // The panel starts without a parent; setWidget below gives it the dock, which is why
    // ApplyLanguage in the constructor cannot set the dock's title and it is set here.
    auto* panel = new TLayersPanel(main.Document(), main.Languages());
    auto* dock = new QDockWidget(&main);
    dock->setObjectName("LayersDock");
    dock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable |
                      QDockWidget::DockWidgetClosable);
    dock->setWindowTitle(main.Languages().QText("strLayers"));
    dock->setWidget(panel);
    main.addDockWidget(Qt::RightDockWidgetArea, dock);
    if (auto* project = main.findChild<QDockWidget*>("ProjectSettings")) {
        main.tabifyDockWidget(project, dock);
        // The project dock is raised so that it, not the layers, remains the visible tab.
        project->raise();
    }
    // Each stacking command the main window lacks is skipped.
    for (const char* name : {"acMoveToFg", "acMoveFwd", "acMoveBack", "acMoveToBg"})
        if (QAction* a = main.Action(name)) panel->AddToolCommand(a);
    if (QAction* a = main.Action("acLayers"))
        connect(a, &QAction::triggered, dock, [dock] {
            dock->show();
            dock->raise();
        });
    // Holds main by reference; the dock, and with it the panel, is a child of main.
    panel->OnCommandsChanged = [&main] {
        main.UpdateActions();
        main.UpdateTitleAndStatus();
    };
    return panel;
}

void TLayersPanel::AddToolCommand(QAction* action) {
    // A command without a picture gets an arrow (up: towards the front).
    if (action->icon().isNull()) {
        // Forward and to-foreground commands get the arrow pointing up, the others get it flipped.
        const bool up = action->objectName() == "acMoveFwd" || action->objectName() == "acMoveToFg";
        QPixmap pm(32, 32);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(70, 90, 120));
        QPolygonF arrow{QPointF(16, 5), QPointF(27, 17), QPointF(20, 17), QPointF(20, 27), QPointF(12, 27),
                        QPointF(12, 17), QPointF(5, 17)};
        if (!up)
            for (QPointF& pt : arrow) pt.setY(32 - pt.y());
        p.drawPolygon(arrow);
        p.end();
        pm.setDevicePixelRatio(2);
        action->setIcon(QIcon(pm));
    }
    // The stacking commands come first, then the two menus.
    QList<QAction*> acts = FTools->actions();
    QAction* before = nullptr;
    for (QAction* a : acts)
        if (a->isSeparator()) {
            before = a;
            break;
        }
    // With no separator, before stays null and insertAction appends at the end.
    FTools->insertAction(before, action);
}

void TLayersPanel::ApplyLanguage() {
    // Only when the panel already sits in a dock.
    if (auto* dock = qobject_cast<QDockWidget*>(parentWidget())) dock->setWindowTitle(FLang.QText("strLayers"));
    FCheckOutlined->setText(FLang.QText("strCheckAll"));
    FUncheckOutlined->setText(FLang.QText("strUncheckAll"));
    FCheckLocked->setText(FLang.QText("strCheckAll"));
    FUncheckLocked->setText(FLang.QText("strUncheckAll"));
    if (auto* b = FTools->findChild<QToolButton*>("LayersOutlinedMenu")) b->setToolTip(FLang.QText("strLayerOutlined"));
    if (auto* b = FTools->findChild<QToolButton*>("LayersLockedMenu")) b->setToolTip(FLang.QText("strLayerLocked"));
    QTreeWidgetItem* head = FList->headerItem();
    head->setText(colCaption, FLang.QText("strLayers"));
    head->setToolTip(colVisible, FLang.QText("strLayerVisible"));
    head->setToolTip(colOutlined, FLang.QText("strLayerOutlined"));
    head->setToolTip(colLocked, FLang.QText("strLayerLocked"));
    // A rebuild makes the model fetch its captions again in the new language.
    FNeedsRebuild = true;
    ScheduleSync();
}

// Rows run opposite to entries: with 5 entries, entry 0 is row 4 and entry 4 is row 0; the same
// formula maps both ways.
int TLayersPanel::RowOfEntry(int entry) const { return FModel->Count() - 1 - entry; }
int TLayersPanel::EntryOfRow(int row) const { return FModel->Count() - 1 - row; }

void TLayersPanel::ScheduleSync() {
    // A pending Sync is left as it is, so many events share one pass.
    if (!FSyncTimer->isActive()) FSyncTimer->start();
}

void TLayersPanel::Sync() {
    // Stopped because showEvent calls Sync directly, which covers any pending run.
    FSyncTimer->stop();
    if (!isVisible()) {
        // A hidden panel lists afresh when it is shown.
        FNeedsRebuild = true;
        return;
    }
    if (FNeedsRebuild) {
        FNeedsRebuild = false;
        // A rebuild replaces the lighter steps below for this pass.
        FModel->Rebuild();
        return;
    }
    // When Resync returns true, following the selection and refreshing marks are skipped for this
    // pass.
    if (FModel->Resync()) return;
    FModel->FollowDocumentSelection();
    FModel->RefreshMarks(false);
}

void TLayersPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Changes were not followed while hidden, so the list is built from scratch.
    FNeedsRebuild = true;
    Sync();
}

void TLayersPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A new width changes the caption column, so labels are fitted again.
    FitCaptions();
}

void TLayersPanel::Fill() {
    FFilling = true;
    FList->clear();
    const int n = FModel->Count();
    QList<QTreeWidgetItem*> items;
    items.reserve(n);
    for (int row = 0; row < n; ++row) {
        // Top row first, taking entries from the last one down.
        const int i = EntryOfRow(row);
        const TLayerEntry& e = FModel->Entry(i);
        auto* item = new QTreeWidgetItem();
        // The tool tip keeps the full caption; the shown text is the fitted one FitCaptions sets.
        item->setToolTip(colCaption, QString::fromStdString(e.Caption));
        item->setSizeHint(colCaption, QSize(-1, kRowHeight));
        if (e.IsText) {
            item->setIcon(colCaption, TextIcon());
        } else if (TdtpShape* s = FModel->ShapeOf(i)) {
            // A shape that cannot be drawn keeps the entry without a picture.
            try {
                item->setIcon(colCaption, ShapeIcon(FIcons->Icon(*s)));
            } catch (const std::exception&) {
            }
        }
        items.push_back(item);
    }
    FList->addTopLevelItems(items);
    FFilling = false;
    // New items have no caption text or marks yet; these two fill them and apply the selection.
    FitCaptions();
    ShowMarks();
}

void TLayersPanel::RefreshIcons() {
    if (!isVisible()) return;
    for (int i = 0; i < FModel->Count(); ++i) {
        const TLayerEntry& e = FModel->Entry(i);
        // Texts keep their fixed picture; shapes whose icon the cache already holds are left as
        // they are.
        if (e.IsText || FIcons->Has(e.Ref)) continue;
        TdtpShape* s = FModel->ShapeOf(i);
        QTreeWidgetItem* item = FList->topLevelItem(RowOfEntry(i));
        // The list can lag the model, so a missing shape or row is skipped.
        if (!s || !item) continue;
        try {
            item->setIcon(colCaption, ShapeIcon(FIcons->Icon(*s)));
        } catch (const std::exception&) {
        }
    }
}

void TLayersPanel::FitCaptions() {
    // Guards a call made before the list exists.
    if (!FList) return;
    const QFontMetrics fm(FList->font());
    // The label is what the caption column leaves beside the icon.
    const int entryWidth = FList->viewport()->width();
    // Caption column minus the icon and 16 pixels: a 200-pixel column leaves 156 pixels for the
    // label.
    const int labelWidth = FList->columnWidth(colCaption) - kIconShown - 16;
    auto width = [&fm](std::string_view s) {
        return fm.horizontalAdvance(QString::fromUtf8(s.data(), qsizetype(s.size())));
    };
    // Bounded by both counts, since the list and the model can differ between a change and the
    // next Fill.
    for (int row = 0; row < FList->topLevelItemCount() && row < FModel->Count(); ++row) {
        const TLayerEntry& e = FModel->Entry(EntryOfRow(row));
        FList->topLevelItem(row)->setText(colCaption,
                                          QString::fromStdString(FitLayerCaption(e.Caption, labelWidth, entryWidth, width)));
    }
}

void TLayersPanel::ShowMarks() {
    // Built once, on the first call, and shared by every later call.
    static const QIcon eye = MarkIcon(mpEye), hidden = MarkIcon(mpHidden), lock = MarkIcon(mpLock),
                       white = MarkIcon(mpWhiteDot), black = MarkIcon(mpBlackDot);
    for (int row = 0; row < FList->topLevelItemCount() && row < FModel->Count(); ++row) {
        const TLayerEntry& e = FModel->Entry(EntryOfRow(row));
        QTreeWidgetItem* item = FList->topLevelItem(row);
        item->setIcon(colVisible, e.Visibility ? eye : hidden);
        // A set outlined or locked mark shows the lock picture; an unset one shows a dot whose
        // colour follows selection.
        item->setIcon(colOutlined, e.Outlined ? lock : e.Selected ? white : black);
        item->setIcon(colLocked, e.Locked ? lock : e.Selected ? white : black);
    }
    // Also sets the tree selection and scrolls, so marks and highlight agree.
    ShowSelection();
}

void TLayersPanel::ShowSelection() {
    // Raised while the panel itself changes the tree's selection.
    FFilling = true;
    static const QIcon lock = MarkIcon(mpLock), white = MarkIcon(mpWhiteDot), black = MarkIcon(mpBlackDot);
    for (int row = 0; row < FList->topLevelItemCount() && row < FModel->Count(); ++row) {
        const TLayerEntry& e = FModel->Entry(EntryOfRow(row));
        QTreeWidgetItem* item = FList->topLevelItem(row);
        // Only rows that differ are touched, avoiding needless selection changes.
        if (item->isSelected() != e.Selected) item->setSelected(e.Selected);
        item->setIcon(colOutlined, e.Outlined ? lock : e.Selected ? white : black);
        item->setIcon(colLocked, e.Locked ? lock : e.Selected ? white : black);
    }
    // Negative when the model has no current entry; otherwise its row is scrolled into view.
    const int last = FModel->ItemIndex();
    if (last >= 0)
        if (QTreeWidgetItem* item = FList->topLevelItem(RowOfEntry(last))) FList->scrollToItem(item);
    FFilling = false;
}

void TLayersPanel::ClickRow(int row, int column, bool toggle) {
    const int i = EntryOfRow(row);
    // A row beyond the model's entries, possible while the list lags, does nothing.
    if (i < 0 || i >= FModel->Count()) return;
    switch (column) {
    case colVisible: FModel->ToggleVisibility(i); break;
    case colOutlined: FModel->ToggleOutlined(i); break;
    case colLocked: FModel->ToggleLocked(i); break;
    // The caption column selects; toggle comes from Shift or Ctrl and is passed to the model's
    // Click.
    default: FModel->Click(i, toggle); break;
    }
    // A list that no longer matches its page is listed again.
    ScheduleSync();
}

bool TLayersPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FList->viewport()) {
        const QEvent::Type t = event->type();
        if (t == QEvent::MouseButtonPress || t == QEvent::MouseButtonDblClick) {
            auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() == Qt::LeftButton) {
                const QPoint pos = me->position().toPoint();
                if (QTreeWidgetItem* item = FList->itemAt(pos))
                    ClickRow(FList->indexOfTopLevelItem(item), FList->columnAt(pos.x()),
                             me->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier));
            }
            // Every press and double click is consumed, including right clicks and clicks on empty
            // space, so the tree never changes its selection on its own.
            return true;
        }
        // Releases and moves are consumed too, which rules out drag selection in the tree.
        if (t == QEvent::MouseButtonRelease || t == QEvent::MouseMove) return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace orlenza
