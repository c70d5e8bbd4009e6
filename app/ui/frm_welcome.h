#pragma once
// The ways into a project: the welcome window (recent projects with their
// previews, language and theme, the creator, open, back to the editor), the
// template chooser (thumbnails of templates, projects, objects files or
// textures by category folder) and the four-step creator that fills a
// template with the user's photos and a background.
#include "core/creator.h"
#include "core/templates.h"

#include <QDialog>
#include <QImage>
#include <QStringList>

#include <memory>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSlider;
class QStackedWidget;

namespace orlenza {

class TfrmMain;
class TdtpDocument;

// A project's or template's picture: "NAME.jpg" beside it, else the preview
// inside the project, else "noimage.jpg" of the settings folder, else a drawn
// placeholder. Never fails.
QImage ProjectPicture(const QString& path, const QString& settingsDir);

class TfrmWelcome : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWelcome(TfrmMain& main);
    // Fills the window from the main window's recent projects, language and
    // theme; the main window stays disabled until it closes.
    void ShowWelcome();
    QListWidget* RecentList() const { return FRecent; }
    QListWidget* Thumbs() const { return FThumbs; }
    void ApplyTexts();

protected:
    void closeEvent(QCloseEvent* event) override;
    void done(int r) override;

private:
    void OpenEntry(int index);
    TfrmMain& FMain;
    QListWidget* FRecent = nullptr;
    QListWidget* FThumbs = nullptr;
    QLabel* FPreview = nullptr;
    QLabel *FRecentLabel = nullptr, *FLangLabel = nullptr, *FThemeLabel = nullptr, *FLink = nullptr;
    QComboBox *FLanguage = nullptr, *FTheme = nullptr;
    QPushButton *FCreator = nullptr, *FOpen = nullptr, *FBack = nullptr;
    QStringList FFiles;
    bool FFilling = false;
};

class TfrmTemplates : public QDialog {
    Q_OBJECT
public:
    TfrmTemplates(TfrmMain& main, TChooserMode mode);
    // Shows the chooser modally; the file picked ("" when nothing was).
    static QString Execute(TfrmMain& main, TChooserMode mode);
    QString Result() const { return FResult; }
    void SelectCategory(int index);
    QListWidget* Items() const { return FItems; }
    QListWidget* Categories() const { return FCategories; }
    void Pick(int index);
    void DeleteItem(int index);

private:
    void Fill();
    void Layout();
    TfrmMain& FMain;
    TChooserMode FMode;
    TChooserModeInfo FInfo;
    std::vector<TChooserItem> FEntries;
    QListWidget* FCategories = nullptr;
    QListWidget* FItems = nullptr;
    QSlider* FSize = nullptr;
    QString FResult;
};

class TfrmCreator : public QDialog {
    Q_OBJECT
public:
    explicit TfrmCreator(TfrmMain& main);
    ~TfrmCreator() override;
    static void Execute(TfrmMain& main);

    // The steps, for the window and for tests.
    bool LoadTemplate(const QString& path);
    void AddPhotos(const QStringList& files);
    void RemoveAll();
    void Refresh();
    void ChooseBackground(int index);
    bool Next();
    void Prior();
    void Finish();
    int Page() const { return FWizard.Index; }
    QStringList Photos() const { return FPhotos; }
    QString Background() const { return FBackgroundFile; }
    QPushButton* NextButton() const { return FNext; }
    QPushButton* PriorButton() const { return FPrior; }
    QPushButton* FinishButton() const { return FFinish; }
    QString StepCaption() const;
    // The random source of the shuffle (fixed in tests).
    uint32_t Seed = 0;
    // Asked when Next finds no template (tests replace the message box).
    std::function<void(const QString&)> MessageHook;

private:
    void UpdateButtons();
    void UpdatePreview();
    void FillBackgrounds();
    TfrmMain& FMain;
    TWizardState FWizard;
    std::unique_ptr<TdtpDocument> FPreviewDoc;
    QString FTemplate;
    QStringList FPhotos;
    QStringList FBackgrounds;
    QString FBackgroundFile;
    std::vector<int> FOrder;
    QStackedWidget* FPages = nullptr;
    QLabel *FStep = nullptr, *FPreview = nullptr;
    QListWidget *FPhotoList = nullptr, *FBackgroundList = nullptr;
    QPushButton *FPrior = nullptr, *FNext = nullptr, *FFinish = nullptr, *FCancel = nullptr, *FLoad = nullptr;
};

} // namespace orlenza
