#pragma once
// The project commands as the main window drives them: new, open and save of
// a project file, with the document prepared the way the editor expects it
// (zoom, settings, thumbnails, render resolution, undo). No widgets: the
// window supplies the questions, the progress display and the error boxes.
#include "base/event.h"
#include "core/app_settings.h"
#include "project/project_file.h"

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace orlenza {

class TdtpDocument;
class TBitmap32;

// The paper chosen for a project, kept in the document's settings: the
// pressed format button's name, the orientation button's name, and the
// custom paper's name (empty unless a custom format is chosen).
struct TPaperChoice {
    std::string SizeName, Orientation, CustomName;
};

// The one error text of a failed save that the window shows in an error box.
constexpr const char* kSaveFileError = "save file error !!!";

class TProjectSession {
public:
    TProjectSession(TdtpDocument& doc, TAppSettings& settings);

    TdtpDocument& Document() const { return FDoc; }
    // Path of the open project; empty for a new, unsaved project.
    const std::string& FileName() const { return FFileName; }
    void SetFileName(const std::string& v) { FFileName = v; }
    bool IsLoading() const { return FLoading; }
    bool IsSaving() const { return FSaving; }

    // A new project: one default page, zoomed to the page width, not modified.
    void NewProject();
    // Opens a project file. On failure the document is a new empty project and
    // the file name is cleared (a later Save can never write a partial
    // document over the user's file); the error is raised for the window to
    // show.
    void OpenProject(const std::string& path);
    // Saves the project to path. The file is written beside the target and
    // renamed over it; nothing else is deleted. On success the path becomes
    // the file name and the document is not modified. A failure raises
    // EdtpError with kSaveFileError; Detail() then holds the cause.
    void SaveProject(const std::string& path);
    const std::string& LastErrorDetail() const { return FDetail; }

    // The window's paper fields: written into every saved project, read from
    // every opened one (empty when the project has none).
    TPaperChoice Paper;

    // Opened projects are new ones (a template chosen as the base of a new project).
    bool OpenAsNew = false;
    // The time the last open or save took, through a pattern with one "%s"
    // (as the status bar shows it).
    std::string ElapsedText(std::string_view pattern) const;

    // Hooks for the window and the modules that come later.
    std::function<void(const std::string&)> OnAddRecentFile;
    // Renders page 0 as the project's preview at the given size; false = none
    // (RenderProjectPreview unless replaced).
    std::function<bool(TdtpDocument&, int width, int height, TBitmap32& out)> OnRenderPreview;
    // Per-photo preparation before save and after open: the storage of the
    // photos (ApplyPhotoStorage unless replaced).
    std::function<void(TdtpDocument&, bool external)> OnPreparePhotos;

private:
    void PrepareOpenedDocument();

    TdtpDocument& FDoc;
    TAppSettings& FSettings;
    // The paper fields travel with the document settings.
    TSubscription FSaveInfo, FLoadInfo;
    std::string FFileName;
    std::string FDetail;
    bool FLoading = false, FSaving = false;
    std::chrono::steady_clock::duration FElapsed{};
};


// A duration as "hh:nn:ss.zzz" put into a localised pattern ("strElapsed").
std::string FormatElapsed(std::chrono::milliseconds ms, std::string_view pattern);

} // namespace orlenza
