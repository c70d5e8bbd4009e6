#pragma once
// The layer strip of a layered (PSD) picture, beside the document: when
// such a picture is placed, its layers are listed there, each with a small
// picture and ticked; unticking a layer hides it in the strip's preview.
// Double-clicking the strip merges the ticked layers onto a transparent
// canvas, saves the result as a new PNG file (core/psd_merge.h: beside the
// PSD, never over an existing file) and puts it into the focused photo as
// one undo step.
//
// The layers are read beside the interface: a large file does not stop the
// window, and a newer picture overtakes one still being read.
#include "core/language.h"
#include "core/place_items.h"
#include "images/psd_layers.h"

#include <QThreadPool>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>

class QLabel;
class QListWidget;
class QListWidgetItem;

namespace orlenza {

class DocumentView;
class TfrmMain;

class TPsdLayerStrip : public QWidget {
    Q_OBJECT
public:
    // fallbackDir: where the merged picture goes when the PSD's own folder
    // takes no file.
    TPsdLayerStrip(DocumentView* view, const TLanguages& languages, QString fallbackDir,
                   std::function<TPlaceOptions()> options, QWidget* parent = nullptr);
    ~TPsdLayerStrip() override;

    // Makes the strip in the main window (a dock beside the document,
    // hidden until a layered picture is placed) and follows the placing
    // commands.
    static TPsdLayerStrip* Install(TfrmMain& main);

    // Reads file's layers beside the interface and lists them (all ticked);
    // layersLoaded follows. A file that cannot be read is reported through
    // ErrorHook and leaves the strip empty.
    void Load(const QString& file);
    QString File() const { return FFile; }
    int LayerCount() const { return int(FShown.size()); }
    bool LayerShown(int i) const { return i >= 0 && size_t(i) < FShown.size() && FShown[size_t(i)]; }
    // Ticks or unticks layer i (0 = bottom), as the check box does.
    void SetLayerShown(int i, bool shown);
    // The double-click: the ticked layers into the focused photo. Returns
    // the PNG written, "" when nothing was done (the reason is reported).
    QString Apply();

    QListWidget* List() const { return FList; }
    // The preview of the ticked layers, as shown.
    QImage PreviewImage() const;

    void ApplyLanguage();

    std::function<void(const QString& text)> ErrorHook;

signals:
    void layersLoaded();
    // The focused photo now shows the merged layers.
    void applied(const QString& pngFile);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Loaded(const QString& file, std::shared_ptr<TPsdLayers> psd, std::shared_ptr<TPsdLayers> small,
                const QString& error);
    void ItemChanged(QListWidgetItem* item);
    void UpdatePreview();
    void ShowError(const QString& text);
    // A language text with its "%s" filled in.
    QString Fmt(const char* constant, std::initializer_list<QString> args) const;

    DocumentView* FView;
    const TLanguages& FLang;
    QString FFallbackDir;
    std::function<TPlaceOptions()> FOptions;
    QString FFile;
    // The layers at full size (for the merge) and reduced to the preview's
    // size (for the strip, cheap to merge on every tick).
    std::shared_ptr<TPsdLayers> FLayers, FSmall;
    std::vector<bool> FShown;
    std::atomic<int> FGeneration{0};
    QThreadPool FPool;
    bool FFilling = false;

    QLabel* FTitle = nullptr;
    QLabel* FPreview = nullptr;
    QListWidget* FList = nullptr;
    QLabel* FHint = nullptr;
};

} // namespace orlenza
