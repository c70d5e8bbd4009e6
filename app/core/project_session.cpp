/*
 * Opens, starts and saves projects on one document and the application settings. The constructor
 * subscribes to the document's additional-info events, so the paper size name, orientation and
 * custom name travel in the project file through the public Paper field; OpenProject then copies
 * them into the settings. Opening and saving record their duration in FElapsed for ElapsedText,
 * and OnPreparePhotos applies the storage setting in both paths. A failed open leaves a fresh
 * empty document; a failed save keeps the old file name and puts the error text in FDetail.
 */
#include "core/project_session.h"

#include "base/error.h"
#include "base/xmlcodec.h"
#include "core/document.h"
#include "core/page.h"
#include "core/language.h"
#include "core/photo_storage.h"
#include "project/project_file.h"
#include "raster/bitmap32.h"

#include <cstdio>

namespace orlenza {

namespace {

constexpr float kMinRenderDpi = 300;
// 300 dpi expressed in dots per millimetre: 300 / 25.4 = 11.811024.
constexpr float kMinRenderDpm = 11.811024f;

} // namespace

std::string FormatElapsed(std::chrono::milliseconds ms, std::string_view pattern) {
    // Negative durations show as zero. For example, 3723004 ms gives "01:02:03.004"; hours are not
    // wrapped, so they can run past 99.
    long long t = ms.count() < 0 ? 0 : ms.count();
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld.%03lld", t / 3600000, t / 60000 % 60, t / 1000 % 60,
                  t % 1000);
    return FormatLng(pattern, {buf});
}

TProjectSession::TProjectSession(TdtpDocument& doc, TAppSettings& settings)
    : OnRenderPreview(RenderProjectPreview),
      OnPreparePhotos([](TdtpDocument& d, bool external) { ApplyPhotoStorage(d, external); }),
      FDoc(doc),
      FSettings(settings) {
    FSaveInfo = FDoc.OnSaveAdditionalInfo.Subscribe([this](TXmlNode node) {
        WriteString(node, "PaperSizeName", Paper.SizeName);
        WriteString(node, "PaperOrientation", Paper.Orientation);
        WriteString(node, "PaperCustomName", Paper.CustomName);
    });
    // Missing entries read as empty strings.
    FLoadInfo = FDoc.OnLoadAdditionalInfo.Subscribe([this](TXmlNode node) {
        Paper.SizeName = ReadString(node, "PaperSizeName", "");
        Paper.Orientation = ReadString(node, "PaperOrientation", "");
        Paper.CustomName = ReadString(node, "PaperCustomName", "");
    });
}

std::string TProjectSession::ElapsedText(std::string_view pattern) const {
    return FormatElapsed(std::chrono::duration_cast<std::chrono::milliseconds>(FElapsed), pattern);
}

void TProjectSession::NewProject() {
    FDoc.New();
    ApplySettingsToDocument(FSettings, FDoc);
    FDoc.SetModified(false);
    FFileName.clear();
}

void TProjectSession::OpenProject(const std::string& path) {
    FDoc.CheckNotWorking();
    auto start = std::chrono::steady_clock::now();
    FLoading = true;
    try {
        TUpdateGuard bracket(FDoc);
        FDoc.ClearSelection();
        FDoc.SetPageCount(0);
        // Cleared before loading, so the previous project's paper values remain only if the file's
        // additional info sets them again.
        Paper = {};
        LoadProjectFile(FDoc, path);
        if (FDoc.PageCount() == 0) RaiseError("The project holds no pages");
        // With OpenAsNew the document keeps no file name and is not added to the recent files.
        FFileName = OpenAsNew ? std::string() : path;
        FSettings.PaperSizeName = Paper.SizeName;
        FSettings.PaperOrientation = Paper.Orientation;
        FSettings.PaperCustomName = Paper.CustomName;
        if (!OpenAsNew && OnAddRecentFile) OnAddRecentFile(path);
        PrepareOpenedDocument();
        FDoc.SetAutoPageUpdate(false);
    } catch (...) {
        // Never leave a half-read document behind a file name: a later save
        // would write it over the user's project.
        FFileName.clear();
        FLoading = false;
        // The update guard has already ended at this point. Errors of the reset are swallowed so
        // that the caller receives the original error.
        try {
            FDoc.New();
            ApplySettingsToDocument(FSettings, FDoc);
            FDoc.SetModified(false);
        } catch (...) {
        }
        throw;
    }
    FDoc.SetModified(false);
    FDoc.Repaint();
    FLoading = false;
    FElapsed = std::chrono::steady_clock::now() - start;
}

void TProjectSession::PrepareOpenedDocument() {
    FDoc.ZoomWidth();
    ApplySettingsToDocument(FSettings, FDoc);
    FDoc.DisableUndo();
    // Re-enables undo however the function leaves, including by an exception from the steps below.
    struct EnableAgain {
        TdtpDocument& d;
        ~EnableAgain() { d.EnableUndo(); }
    } enableAgain{FDoc};
    if (TdtpPage* first = FDoc.Pages(0)) {
        if (FDoc.DefaultPageWidth() != first->PageWidth()) FDoc.SetDefaultPageWidth(first->PageWidth());
        if (FDoc.DefaultPageHeight() != first->PageHeight()) FDoc.SetDefaultPageHeight(first->PageHeight());
        if (first->Name() == "Front") first->SetName("");
    }
    FDoc.SetThumbnailWidth(160);
    FDoc.SetThumbnailHeight(110);
    FDoc.SetStoreThumbnails(true);
    // Documents rendering below 300 dpi are raised to 300 dpi; higher resolutions stay as they
    // are.
    if (FDoc.RenderDPI() < kMinRenderDpi) FDoc.SetRenderDpm(kMinRenderDpm);
    if (OnPreparePhotos) OnPreparePhotos(FDoc, FSettings.Storage);
    FDoc.SetModified(false);
    // The preparation counts neither as a change nor as an undo step.
    FDoc.UndoClear();
}

void TProjectSession::SaveProject(const std::string& path) {
    FDetail.clear();
    auto start = std::chrono::steady_clock::now();
    FSaving = true;
    try {
        FDoc.CheckNotWorking();
        FDoc.DisableUndo();
        try {
            // Undo is turned back on in both paths, since an exception here would skip the
            // EnableUndo after this block.
            if (OnPreparePhotos) OnPreparePhotos(FDoc, FSettings.Storage);
        } catch (...) {
            FDoc.EnableUndo();
            throw;
        }
        FDoc.EnableUndo();
        FDoc.SetFontEmbedding(false);

        TBitmap32 preview;
        bool havePreview = false;
        if (OnRenderPreview && FDoc.PageCount() > 0) {
            int w = 0, h = 0;
            TdtpPage* first = FDoc.Pages(0);
            ProjectPreviewSize(first->PageWidth(), first->PageHeight(), w, h);
            int current = FDoc.CurrentPageIndex();
            try {
                havePreview = OnRenderPreview(FDoc, w, h, preview);
            } catch (const std::exception&) {
                havePreview = false; // a project without preview is still a good project
            }
            // Rendering the preview may move the current page, so the user's page is put back.
            if (FDoc.CurrentPageIndex() != current) FDoc.SetCurrentPageIndex(current);
        }
        SaveProjectFile(FDoc, path, havePreview ? &preview : nullptr);
    } catch (const std::exception& e) {
        FSaving = false;
        // The underlying message stays in FDetail while the caller sees the fixed save error;
        // FFileName keeps its previous value.
        FDetail = e.what();
        RaiseError(kSaveFileError);
    }
    FSaving = false;
    FFileName = path;
    if (OnAddRecentFile) OnAddRecentFile(path);
    FDoc.SetModified(false);
    FDoc.Repaint();
    FElapsed = std::chrono::steady_clock::now() - start;
}

} // namespace orlenza
