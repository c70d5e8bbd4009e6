#pragma once
// The document view: a scroll area that shows the current page of a
// TdtpDocument and serves as the host of the engine's view state (client
// size, scroll bars, repaints, cursors, timers, deferred calls, clipboard,
// questions). The view state (TdtpViewState: zoom, scroll position, modes)
// belongs to this widget; the widget mirrors it onto its scroll bars and
// paints what the document renders.
#include "editing/host.h"
#include "editing/view_state.h"
#include "editing/viewer.h"
#include "raster/bitmap32.h"

#include <QAbstractScrollArea>
#include <QHash>

#include <functional>
#include <memory>

class QMimeData;
class QPainter;
class QTimer;

namespace orlenza {

class TdtpDocument;

class DocumentView : public QAbstractScrollArea, public IDocumentHost {
    Q_OBJECT
public:
    explicit DocumentView(QWidget* parent = nullptr);
    ~DocumentView() override;

    // Shows a document (not owned); nullptr detaches.
    void SetDocument(TdtpDocument* doc);
    // A last step over every rendered buffer before it is shown (the colour
    // proof); empty for none. Setting it repaints the view.
    void SetPaintFilter(std::function<void(TBitmap32& buffer)> filter);
    TdtpDocument* Document() const { return FDoc; }
    // The engine's view of the document shown (nullptr without one).
    TdtpViewState* ViewState() const { return FView.get(); }

    // The data format of shapes dragged out of a view (the clipboard's
    // form of the selection, SelectionClipboardText).
    static constexpr const char* kShapesMime = "application/x-orlenza-shapes";
    // What a platform drag of the selection carries: the shapes in that
    // form and a PNG picture of them (for other programs). Null without a
    // selection.
    QMimeData* SelectionMimeData() const;
    // Whether dragged shapes are this view's own selection (the drag carries
    // the view's token: the platform does not always tell a drop its source).
    bool IsOwnDrag(const QMimeData* mime) const;
    static constexpr const char* kShapesOriginMime = "application/x-orlenza-shapes-origin";
    // The selected shapes as the screen shows them, on a transparent
    // ground, at most kMaxDragPicture pixels on either side.
    QImage SelectionPicture() const;
    static constexpr int kMaxDragPicture = 1024;
    // Runs instead of the platform drag when set (tests): it gets the data
    // the drag would carry.
    std::function<void(QMimeData*)> ExternalDragHook;

    // Pixels one wheel notch scrolls (logical pixels).
    static constexpr int kWheelStep = 60;
    // Device pixels per logical pixel of the view. The document works in
    // device pixels: client size, scroll extent and position, repaint
    // rectangles, and the positions of mouse events handed to it.
    double Dpr() const;
    TPoint DeviceSize(QSize logical) const;

    // IDocumentHost
    TPoint ClientSize() const override;
    void ScrollStateChanged() override;
    void InvalidateRect(const TRect* rect) override;
    void SetCursor(int cursor) override;
    void ProcessMessages() override;
    void PostCall(std::function<void()> fn) override;
    int StartTimer(int intervalMs, std::function<void()> fn) override;
    void StopTimer(int id) override;
    std::string ClipboardText() const override;
    void SetClipboardText(const std::string& text) override;
    TModalResult Ask(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) override;
    bool OpenPictureDialog(std::string& fileName, const std::string& filter) override;

    // Whether the caret of a text edited in place is shown at this moment
    // (it blinks).
    bool CaretShown() const { return FCaretOn; }

    // The visible area as the screen shows it, in device pixels (for tests
    // and screenshots).
    QImage RenderClient();

    // The topmost shape under a point of the view (logical pixels), and the
    // page shown: what drops onto the view aim at.
    TdtpShape* ShapeAt(QPoint logicalPos) const;
    TdtpPage* CurrentPage() const;
    // The engine's input machine of this view (nullptr without a document).
    TdtpViewer* Viewer() const;
    // A point of the view (logical pixels) in document millimetres.
    TFloatPoint ToDoc(QPointF logicalPos) const;

    // Editing a shape (double click, F2) is taken over here when it answers
    // true: a photo's crop dialog.
    std::function<bool(TdtpShape*)> EditShapeHook;

    // Marks drawn over the view after the page and its handles (logical
    // pixels; the painter is clipped to the repainted area). Only the screen
    // shows them: exports and prints never pass here.
    std::function<void(QPainter&)> PaintOverlayHook;

    // Questions go here instead of a message box when set (tests).
    std::function<TModalResult(const std::string&, TMsgDlgType, TMsgDlgButtons)> AskHandler;

signals:
    void zoomChanged();
    // An insertion ended: the shape placed, or nullptr when it was cancelled.
    void shapeInsertClosed(TdtpShape* shape);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool viewportEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void SyncScrollBars();
    void PaintRect(QPainter& p, const QRect& r);
    TdtpMouseEvent MouseEventOf(const QMouseEvent* e) const;
    // Runs an input handler: engine errors are reported, never thrown through Qt.
    void Input(const std::function<void()>& fn);
    // The caret and selection of a text edited in place: repaints where
    // they were and are now, and runs the caret's blink while an edit is
    // open (restart: the caret shows at once, as after a key).
    void UpdateTextOverlay(bool restart);
    // The selection dragged out of the window: a platform drag of it.
    void StartExternalDrag();
    TRect TextOverlayBounds() const;
    // Keys of the window's shortcuts that belong to a text edited in place.
    bool TextEditKey(const QKeyEvent* event) const;

    TdtpDocument* FDoc = nullptr;
    std::unique_ptr<TdtpViewState> FView;
    QByteArray FDragToken; // marks the drags of this view's selection
    bool FSyncing = false;
    QHash<int, QTimer*> FTimers;
    int FNextTimer = 1;
    int FWheelRemainder = 0;
    TBitmap32 FBuffer;
    std::function<void(TBitmap32&)> FPaintFilter;
    QTimer* FCaretTimer = nullptr;
    bool FCaretOn = true;
    TRect FTextOverlay;
};

// Qt cursor shape for an engine cursor number (editor cursors without an
// image of their own get the closest standard shape).
Qt::CursorShape CursorShapeFor(int cursor);

} // namespace orlenza
