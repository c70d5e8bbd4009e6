#pragma once
// The editing commands of the main window: insert a photo from a file, a
// rectangle, an ellipse, a line, a freehand drawing or a text (each placed
// by the next click or by dragging its rectangle on the page), Select All,
// and the crop dialog that a double click on a photo opens.
#include <QObject>
#include <QString>

#include <functional>

class QMenu;

namespace orlenza {

class TfrmMain;
class TfrmCropBitmap;
class TdtpShape;
class TdtpCropBitmap;

class TEditCommands : public QObject {
    Q_OBJECT
public:
    explicit TEditCommands(TfrmMain& main);
    ~TEditCommands() override;

    QMenu* InsertMenu() const { return FInsertMenu; }
    void ApplyLanguage();
    void UpdateActions(bool busy);

    enum TShapeKind { skRectangle, skEllipse, skLine, skFreehand, skText };
    // Starts placing a new shape of the kind.
    void InsertShape(TShapeKind kind);
    // Asks for a picture, then places it as a "Photo".
    void InsertPhotoFromFile();
    // Places a picture file as a "Photo" (the size it has at the page's
    // resolution, at most half the page); false with the error shown.
    bool InsertPhoto(const QString& file);
    void SelectAll();
    // The crop dialog of a photo; one undo step. False for other shapes.
    bool EditPhoto(TdtpShape* shape);

    // Tests: the open dialog answers this ("" = cancelled); the crop dialog
    // runs this instead of its modal loop (return QDialog's result).
    std::function<QString()> OpenFileHook;
    std::function<int(TfrmCropBitmap&)> CropDialogHook;
    std::function<void(const QString&)> MessageHook;

private:
    QString AskPictureFile(const QString& startName);
    bool LoadPicture(TdtpCropBitmap& shape, const QString& file);
    void Message(const QString& text);
    void Started(TdtpShape* shape);

    TfrmMain& FMain;
    QMenu* FInsertMenu = nullptr;
};

} // namespace orlenza
