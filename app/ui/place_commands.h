#pragma once
// Bringing pictures onto the page in the window: drags from the content
// library and file drops from the desktop onto the document view (the shape
// under the pointer becomes the target and is shown selected), double-clicks
// in the library, the commands Add Image, Background, Colour, Paste image,
// Replace Image and Swap Images, the replace question with its "ask again"
// box, and panning and zooming a photo inside its shape with the right
// button. The rules themselves are app/core's (place_items.h): the window
// only finds the target, asks, and shows what went wrong.
#include "core/language.h"
#include "core/library_tabs.h"
#include "core/place_items.h"

#include <QObject>
#include <QPoint>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <optional>

class QDropEvent;
class QAbstractItemView;
class QMenu;
class QMimeData;
class QWidget;

namespace orlenza {

class DocumentView;
class TdtpDocument;
class TdtpShape;
class TdtpCropBitmap;
struct TAppSettings;

// The data format in which a drag from the library names its tab.
constexpr const char* kLibraryTabMime = "application/x-orlenza-library-tab";

// The kind a library tab places.
TPlaceKind PlaceKindOfTab(TLibraryTab tab);

class TPlaceCommands : public QObject {
    Q_OBJECT
public:
    TPlaceCommands(DocumentView* view, TAppSettings& settings, const TLanguages& languages, QObject* parent = nullptr);
    ~TPlaceCommands() override;

    // The library's current tab (double-clicks place in its role; drags
    // carry their tab in their data, kLibraryTabMime).
    void SetLibraryTab(std::function<TLibraryTab()> currentTab) { FCurrentTab = std::move(currentTab); }

    // A library thumbnail double-clicked: placed with the focused shape as
    // the target (on the frames tab a selected photo keeps its frame only
    // when dropped on; a double-click frames the page).
    void PlaceFromLibrary(const QString& file);
    // Places file as kind; target may be null. Errors are shown. Returns
    // the placed or changed shape.
    TdtpShape* Place(TPlaceKind kind, const QString& file, TdtpShape* target, std::optional<TFloatPoint> point,
                     bool replace);

    // The commands (each opens its dialog unless the hooks answer).
    void AddImage();
    void AddMetafile();
    void AddBackground();
    void AddColorBackground();
    bool PasteImage();
    void ReplaceImage();
    void SwapImages();
    bool CanReplaceImage() const;
    bool CanSwapImages() const;
    // The menu of these commands (actions "acAddImage", "acAddMetafile", "acBackGround",
    // "acColor", "acReplaceImage", "acSwapImages"), owned by parent; Replace
    // and Swap follow the selection each time the menu opens.
    QMenu* CreateMenu(QWidget* parent);
    // The page list takes picture files too: each becomes a photo at
    // (5, 5) mm on the page it is dropped on (on a new last page below the
    // last item).
    void WatchPageList(QAbstractItemView* list);
    // A dropped text file: a memo with its text at the point (page mm).
    // Errors are shown; returns the memo.
    TdtpShape* PlaceTextFile(const QString& file, TFloatPoint point);

    // Pictures larger than this are read beside the interface: the window
    // goes on answering while a large photo is decoded and reduced, and the
    // placement follows when it is ready.
    static constexpr qint64 kImportBesideBytes = qint64(2) << 20;
    // True while such a picture is being read (further drops wait for it).
    bool Importing() const { return FImporting; }

    // Whether the replace question is asked (the box ticked turns it off
    // until the program ends).
    bool AskBeforeReplacing() const { return FAskReplace; }
    void SetAskBeforeReplacing(bool v) { FAskReplace = v; }

    // The shape under a point of the view (logical pixels), top first.
    TdtpShape* ShapeAt(QPoint viewPos) const;
    // Page millimetres of a point of the view.
    TFloatPoint PagePoint(QPoint viewPos) const;

    // Test hooks: the replace question (answer, and whether "do not ask
    // again" was ticked), the file dialogs, the colour dialog, messages.
    std::function<bool(bool& dontAskAgain)> ReplaceQuestionHook;
    std::function<QString(const QString& caption, const QString& filter)> OpenFileHook;
    std::function<std::optional<uint32_t>()> ColorHook;
    std::function<void(const QString& text)> ErrorHook;

signals:
    // Something was placed or changed on the page.
    void placed(TdtpShape* shape);
    // A picture read beside the interface has been placed (or refused).
    void importFinished();
    // A layered (PSD) picture is being placed: the layer strip lists it.
    void psdPlaced(const QString& file);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What a drop brings: a picture file, a text file, or shapes dragged
    // out of a document view.
    enum TDropForm : uint8_t { dfPicture, dfText, dfShapes };
    struct TDragInfo {
        bool Accept = false;
        TDropForm Form = dfPicture;
        TPlaceKind Kind = pkPhoto;
        QString File;
        TdtpShape* Target = nullptr;
        bool OffersReplace = false;
    };
    TDragInfo Survey(const QMimeData* mime, QPoint pos, Qt::KeyboardModifiers mods, const QObject* source) const;
    bool HandleDrop(QDropEvent* e);
    bool PageListEvent(QEvent* event);
    // The file of a drop onto the page list, when it is a picture.
    QString PageListFile(const QMimeData* mime) const;
    // Ctrl + right button from one photo onto another of its kind swaps
    // their pictures.
    bool SwapGesture(QEvent* event);
    void ShowError(const QString& text) const;
    QString OpenFile(const QString& caption, const QString& filter) const;
    TPlaceOptions Options() const;
    TdtpDocument* Doc() const;
    TdtpCropBitmap* SelectedPhoto() const;
    bool AskReplace();
    bool MouseGesture(QEvent* event);
    void ImportBeside(const TLibraryDrop& drop);

    DocumentView* FView;
    TAppSettings& FSettings;
    const TLanguages& FLang;
    std::function<TLibraryTab()> FCurrentTab;
    bool FAskReplace = true;
    QString FLastImageFolder, FLastBackgroundFolder;
    QThreadPool FPool;
    bool FImporting = false;
    // The right-button gesture on a photo.
    int FGestureRef = 0;
    QPoint FGestureStart;
    TRect FGestureCrop;
    bool FGestureMoved = false;
    // The photo a swap gesture started on (its session reference).
    int FSwapRef = 0;
    QAbstractItemView* FPageList = nullptr;
};

} // namespace orlenza
