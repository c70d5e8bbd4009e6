/*
 * Creates the floating bars, the histogram window and the slide show once, as children of the main
 * window, and wires them to commands. The histogram action loads the focused shape before showing
 * the window. A new Shift+F5 action starts the slide show at the current page. An event filter on
 * the library's thumbnail view shows the current file full screen on Ctrl+Alt with a key. The main
 * window is this object's parent, so both live as long as it does.
 */
#include "tool_windows.h"

#include "core/document.h"
#include "frm_histogram.h"
#include "frm_main.h"
#include "image_bar.h"
#include "library_panel.h"
#include "slide_show.h"

#include <QAction>
#include <QKeyEvent>
#include <QListView>

namespace orlenza {

TToolWindows::TToolWindows(TfrmMain& main) : QObject(&main), FMain(main) {
    setObjectName("ToolWindows");
    FBars = new TFloatingBars(main);
    FHistogram = new TfmHistogram(main.Document(), main.Languages(), &main);
    FSlideShow = new Tslideshow1(main.Document(), main.Languages(), &main);

    // When the main window has no such action, the histogram window is made but no command opens
    // it.
    if (QAction* a = main.Action("acToolHistogram"))
        connect(a, &QAction::triggered, this, [this] {
            // The shape is reloaded on every trigger, so the window reflects the focus at that
            // moment.
            FHistogram->SetDataFromShape(FMain.Document().FocusedShape());
            FHistogram->show();
            FHistogram->raise();
        });
    auto* slides = new QAction(tr("Slide Show"), &main);
    slides->setObjectName("acSlideShow");
    slides->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F5));
    connect(slides, &QAction::triggered, this,
            [this] { FSlideShow->ShowPages(FMain.Document().CurrentPageIndex()); });
    main.AddCommand("View1", slides);
    // The filter is installed only if the library and its view exist at construction time.
    if (main.Library() && main.Library()->View()) main.Library()->View()->installEventFilter(this);
}

TToolWindows* TToolWindows::Install(TfrmMain& main) { return new TToolWindows(main); }

void TToolWindows::ApplyLanguage() {
    if (FBars) FBars->ApplyLanguage();
    if (FHistogram) FHistogram->ApplyLanguage();
}

bool TToolWindows::eventFilter(QObject* watched, QEvent* event) {
    // Ctrl+Alt with a key on the library's thumbnails: the selected picture
    // full screen, until the keys are let go.
    if (event->type() == QEvent::KeyPress && FMain.Library() && watched == FMain.Library()->View()) {
        auto* k = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers m = k->modifiers();
        // Pressing a modifier on its own is excluded, so holding Ctrl and Alt needs one more key
        // to open the picture.
        const bool modifierKey = k->key() == Qt::Key_Control || k->key() == Qt::Key_Alt ||
                                 k->key() == Qt::Key_Shift || k->key() == Qt::Key_Meta;
        // Auto-repeat is skipped so that holding the key does not reload the picture.
        if ((m & Qt::ControlModifier) && (m & Qt::AltModifier) && !modifierKey && !k->isAutoRepeat()) {
            const QString file = FMain.Library()->View()->currentIndex().data(Qt::UserRole).toString();
            // Returning true consumes the key so the view does not act on it. An empty path or an
            // unreadable file lets the key reach the view as usual.
            if (!file.isEmpty() && FSlideShow->ShowFile(file)) return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace orlenza
