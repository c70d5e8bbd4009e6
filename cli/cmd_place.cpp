// orlenza-cli place: brings a library item onto a page exactly as a drop in
// the window does (the same placement rules), and saves the project.
#include "cli.h"

#include "base/error.h"
#include "base/numbers.h"
#include "core/app_folders.h"
#include "core/app_settings.h"
#include "core/document.h"
#include "core/ini_file.h"
#include "core/page.h"
#include "core/place_items.h"
#include "core/project_session.h"
#include "core/psd_merge.h"
#include "effects/effect.h"
#include "effects/effect_shape.h"
#include "project/engine_setup.h"
#include "project/project_file.h"

#include <QFile>
#include <QString>

#include <cstdio>
#include <filesystem>
#include <string>

namespace orlenza::cli {
namespace {

namespace fs = std::filesystem;

// Derives the application folders from the running program's folder, or from "." when
// /proc/self/exe cannot be read.
TAppFolders Folders() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    QString programDir = ec ? QString(".") : QFile::decodeName(exe.parent_path().string().c_str());
    return TAppFolders::Compute(programDir);
}

// Splits at the first comma into millimetre coordinates, each within ±10000. For example,
// "25,40.5" gives (25, 40.5). "25" has no comma, so y stays empty and the input is rejected.
TFloatPoint ParsePoint(const std::string& s) {
    const size_t comma = s.find(',');
    auto x = ParseFloat(s.substr(0, comma));
    auto y = comma == std::string::npos ? std::nullopt : ParseFloat(s.substr(comma + 1));
    if (!x || !y || std::fabs(*x) > 10000 || std::fabs(*y) > 10000)
        throw UsageError{"--at takes X,Y in millimetres within 10 m: " + s};
    return {float(*x), float(*y)};
}

// Builds one line for a placed shape: its class name, its name in quotes when it has one, its
// position and size in mm, and its effect names.
std::string Describe(const TdtpShape& s) {
    std::string label = s.ClassName();
    if (!s.Name().empty()) label += " \"" + s.Name() + "\"";
    label += " at " + FloatToStr(s.DocLeft(), 5) + "," + FloatToStr(s.DocTop(), 5) + " mm, " +
             FloatToStr(s.DocWidth(), 5) + " x " + FloatToStr(s.DocHeight(), 5) + " mm";
    // Only an effect shape carrying at least one effect adds the effects list.
    if (auto* es = dynamic_cast<const TdtpEffectShape*>(&s); es && es->EffectCount() > 0) {
        label += ", effects: ";
        for (int i = 0; i < es->EffectCount(); ++i) label += (i ? ", " : "") + es->Effects(i)->EffectName();
    }
    return label;
}

// Checks the options, opens the project as a project or an archive, and resolves the page and
// target shape. It optionally merges chosen PSD layers into a new PNG, drops the item through
// DropLibraryItem, saves, and prints the result.
int RunPlace(const Args& args) {
    TCommandLine cl(args, {{"--kind", true},
                           {"--file", true},
                           {"--page", true},
                           {"--target", true},
                           {"--replace"},
                           {"--at", true},
                           {"--psd-layers", true}});
    if (cl.Operands().size() > 1) throw UsageError{"more than one PROJECT given"};
    const std::string project = cl.Operands().empty() ? std::string() : cl.Operands()[0];
    const std::string file = cl.Value("--file").value_or("");
    const std::string kindName = cl.Value("--kind").value_or("");
    // A target of 0 means no target shape.
    const int pageNumber = cl.Int("--page", 1), target = cl.Int("--target", 0);
    if (project.empty()) throw UsageError{"missing PROJECT"};
    if (file.empty()) throw UsageError{"missing --file FILE"};
    if (kindName.empty()) throw UsageError{"missing --kind"};
    // An unknown name gives an empty optional, reported below with the accepted names.
    const std::optional<TPlaceKind> kind = PlaceKindOfName(kindName);
    if (!kind)
        throw UsageError{"--kind must be photo, frame, background, mask, clipart, style, textfx or object: " + kindName};
    // An explicit --target must be 1 or more. Leaving it out keeps the 0 of "no target".
    if (cl.Has("--target") && target < 1) throw UsageError{"--target must be 1 or more"};
    TLibraryDrop drop;
    drop.Kind = *kind;
    drop.FileName = file;
    drop.Replace = cl.Has("--replace");
    // Point is set only when --at is given.
    if (auto at = cl.Value("--at")) drop.Point = ParsePoint(*at);
    // Masks, styles and text effects apply to an existing shape, so they cannot be placed without
    // --target.
    if ((*kind == pkMask || *kind == pkStyle || *kind == pkTextEffect) && target == 0)
        throw UsageError{std::string("--kind ") + kindName + " needs --target I (the shape it is for)"};
    // The engine classes are registered before the file kind is detected and the file is loaded.
    RegisterEngineClasses();

    TProjectFileKind fileKind = DetectProjectFileKind(project);
    if (fileKind == pfkUnknown) RaiseError(FormatMsg("%s: not a project or document archive", project));
    // The settings are needed by the session and later by the resample quality and storage
    // options.
    TAppSettings settings;
    {
        const TAppFolders folders = Folders();
        TIniFile ini;
        ini.LoadFromFile(QFile::encodeName(folders.SettingsFile()).toStdString());
        settings.Load(ini);
    }
    TdtpDocument doc;
    TProjectSession session(doc, settings);
    if (fileKind == pfkDocumentArchive) LoadProjectFile(doc, project);
    else session.OpenProject(project);
    if (pageNumber < 1 || pageNumber > doc.PageCount())
        throw UsageError{"--page must be between 1 and " + std::to_string(doc.PageCount())};
    doc.SetCurrentPageIndex(pageNumber - 1);
    TdtpPage* page = doc.Pages(pageNumber - 1);
    // The page is loaded before its shape count is used to check --target.
    page->LoadPageAsNeeded();
    if (target > page->ShapeCount())
        throw UsageError{"--target must be between 1 and " + std::to_string(page->ShapeCount()) + " on page " +
                         std::to_string(pageNumber)};
    if (target > 0) {
        // The target shape is also marked as the selection, as it would be for a drop in the
        // window.
        drop.Target = page->GetShape(target - 1);
        drop.Selected = drop.Target;
    }
    // A layered picture with a choice of layers: those layers merged into a
    // PNG of its own (a new file beside it, never over an existing one),
    // which is then placed as the picture.
    if (auto choice = cl.Value("--psd-layers")) {
        // --psd-layers is refused for any file IsPsdFile does not accept.
        if (!IsPsdFile(file)) RaiseError(file + ": --psd-layers needs a PSD file");
        const TPsdLayers psd = ReadPsdLayersFile(file);
        std::vector<bool> shown;
        try {
            // The layer choice is validated against the file's layer count. A parse error becomes
            // a usage error naming the option.
            shown = ParseLayerChoice(*choice, psd.Layers.size());
        } catch (const EdtpError& e) {
            throw UsageError{std::string("--psd-layers: ") + e.what()};
        }
        // The merged PNG replaces the file to be placed, so the drop works on the merged picture
        // instead of the PSD.
        drop.FileName = SaveMergedLayers(MergePsdLayers(psd, shown), file,
                                         QFile::encodeName(Folders().DocumentsDir).toStdString());
        std::printf("%s: layers %s saved as %s\n", file.c_str(), choice->c_str(), drop.FileName.c_str());
    }
    // Resample quality and external storage are taken from the settings.
    TPlaceOptions options;
    options.Quality = settings.ResampleQuality();
    options.ExternalStorage = settings.Storage;

    TdtpShape* placed = DropLibraryItem(doc, *page, drop, options);
    // -1 stands for no returned shape and selects the plain "placed" wording below.
    const int index = placed ? page->ShapeIndexOf(placed) : -1;

    // The project is saved the way it was opened: archive or project.
    if (fileKind == pfkDocumentArchive) doc.SaveToFile(project);
    else session.SaveProject(project);
    // The temporary string whose c_str is passed lives until the end of the whole printf
    // statement.
    std::printf("%s: page %d: %s %s\n", project.c_str(), pageNumber, PlaceKindName(*kind),
                index >= 0 ? ("is shape " + std::to_string(index + 1) + " of " + std::to_string(page->ShapeCount()))
                                 .c_str()
                           : "placed");
    if (placed) std::printf("  %s\n", Describe(*placed).c_str());
    return kExitOk;
}

// Binds "place", its usage line and help text to RunPlace.
const CliCommand place(
    "place",
    "place PROJECT --kind photo|frame|background|mask|clipart|style|textfx|object --file FILE [--page N] "
    "[--target I] [--replace] [--at X,Y] [--psd-layers LIST]",
    "bring a library item onto page N (default 1) as a drop in the window does, and save the project: a photo "
    "(below the frame; the first covers the page, later ones come at half size), a page frame (one, on top) or "
    "the frame of photo I, a background (one, at the bottom), a clipart (on top), a mask on shape I, an effect "
    "style (.qvs) or text effect (.tfx) on shape I, an objects file (.ols); --replace puts a photo or clipart "
    "into shape I of the same kind instead; --at places at X,Y mm; I counts shapes from the bottom, from 1; "
    "--psd-layers 1,3-4 places only those layers of a PSD file (numbered as psd-layers lists them), merged into a "
    "new PNG file beside it (never over an existing file)",
    RunPlace);

} // namespace
} // namespace orlenza::cli
