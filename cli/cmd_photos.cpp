// orlenza-cli check, layout and relink: the photos of a project as a whole.
// check: how sharp every photo prints (effective resolution after its crop,
// against the warning thresholds of the settings), read from image headers
// without decoding a photo. layout: the photos of a page packed onto it.
// relink: photos whose files moved found again through the catalogue.
#include "cli.h"

#include "base/error.h"
#include "base/numbers.h"
#include "core/app_folders.h"
#include "core/app_settings.h"
#include "core/catalogue.h"
#include "core/catalogue_scanner.h"
#include "core/document.h"
#include "core/ini_file.h"
#include "core/page.h"
#include "core/project_session.h"
#include "core/relink.h"
#include "images/resource.h"
#include "project/auto_layout.h"
#include "project/engine_setup.h"
#include "project/photo_check.h"
#include "project/project_file.h"
#include "shapes/bitmap_shape.h"

#include <QFile>
#include <QString>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace orlenza::cli {
namespace {

// Finds the program's folder through the /proc/self/exe link, falling back to the current folder
// "." when the link cannot be read. TAppFolders::Compute derives the settings file from that
// folder, and a fresh TAppSettings is loaded from that ini file on each call.
TAppSettings ReadSettings() {
    std::error_code ec;
    // The error_code overload does not throw. A failure only sets ec, which the next line turns
    // into the "." fallback.
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    QString programDir = ec ? QString(".") : QFile::decodeName(exe.parent_path().string().c_str());
    TAppFolders folders = TAppFolders::Compute(programDir);
    TAppSettings settings;
    TIniFile ini;
    ini.LoadFromFile(QFile::encodeName(folders.SettingsFile()).toStdString());
    settings.Load(ini);
    return settings;
}

// An empty name is reported as a usage error before the existence check, so "missing PROJECT" wins
// over "Cannot find file". The engine classes are registered before the project file is read.
// headersOnly is handed to SetDeferExternalStreams, so a caller can load the document without its
// external picture streams.
void LoadDocument(TdtpDocument& doc, const std::string& file, bool headersOnly) {
    if (file.empty()) throw UsageError{"missing PROJECT"};
    if (!RegularFileExists(file)) RaiseError(FormatMsg("Cannot find file \"%s\"", file));
    RegisterEngineClasses();
    doc.SetDeferExternalStreams(headersOnly);
    LoadProjectFile(doc, file);
}

// Whole-number dpi for the plain listing, rounded by RoundInt. For example, 199.6 prints as "200".
// The JSON output keeps the fractional value instead.
std::string Dpi(double v) { return std::to_string(RoundInt(v)); }

// Resolves the two thresholds, loads the project with headers only, and takes one TPhotoResolution
// per photo from CheckDocumentPhotos. It then prints either one JSON object or a summary line
// followed by one line per photo.
int RunCheck(const Args& args) {
    TCommandLine cl(args, {{"--json"}, {"--warn", true}, {"--poor", true}});
    if (cl.Operands().size() > 1) throw UsageError{"more than one PROJECT given"};
    const std::string file = cl.Operands().empty() ? std::string() : cl.Operands()[0];
    const TAppSettings settings = ReadSettings();
    TResolutionLimits limits;
    limits.WarnDpi = cl.Float("--warn", settings.LowResolutionDpi);
    // The default for --poor is capped at the chosen --warn, so a low --warn alone still passes
    // the check below. For example, --warn 120 with a settings poor value of 150 gives poor 120.
    limits.PoorDpi = cl.Float("--poor", std::min(settings.PoorResolutionDpi, limits.WarnDpi));
    // Written as !(x > 0) so that a NaN value is rejected as well. --warn must lie in (0, 10000].
    if (!(limits.WarnDpi > 0) || limits.WarnDpi > 10000) throw UsageError{"--warn must be a resolution in dpi"};
    // --poor must lie in (0, --warn]. Equal values are accepted.
    if (!(limits.PoorDpi > 0) || limits.PoorDpi > limits.WarnDpi)
        throw UsageError{"--poor must be a resolution in dpi no higher than --warn"};
    TdtpDocument doc;
    // true defers external streams, so only image headers are read and no photo is decoded.
    LoadDocument(doc, file, true);
    const std::vector<TPhotoResolution> photos = CheckDocumentPhotos(doc, limits);
    // One counter per verdict, indexed directly by the verdict value. Missing photos are counted
    // too, not skipped.
    int counts[4] = {0, 0, 0, 0};
    for (const TPhotoResolution& p : photos) ++counts[p.Verdict];

    if (cl.Has("--json")) {
        // The JSON is assembled by hand. Every string goes through JsonQuote, and numbers are
        // written with FloatToStr at a fixed precision.
        std::string o = "{\"file\":" + JsonQuote(file) + ",\"warnDpi\":" + FloatToStr(limits.WarnDpi, 7) +
                        ",\"poorDpi\":" + FloatToStr(limits.PoorDpi, 7) + ",\"photos\":[";
        for (size_t i = 0; i < photos.size(); ++i) {
            const TPhotoResolution& p = photos[i];
            if (i) o += ",";
            // Page and Shape are zero-based in TPhotoResolution and are printed from 1, matching
            // the plain listing.
            o += "{\"page\":" + std::to_string(p.Page + 1) + ",\"shape\":" + std::to_string(p.Shape + 1) +
                 ",\"name\":" + JsonQuote(p.Name) + ",\"file\":" + JsonQuote(p.Photo->Image().FileName()) +
                 ",\"storage\":" + JsonQuote(ResourceStorageName(p.Photo->Image().Storage())) +
                 ",\"width\":" + std::to_string(p.ImageWidth) + ",\"height\":" + std::to_string(p.ImageHeight) +
                 ",\"printWidth\":" + FloatToStr(p.PrintWidth, 6) + ",\"printHeight\":" + FloatToStr(p.PrintHeight, 6) +
                 ",\"dpi\":" + FloatToStr(p.Dpi, 6) + ",\"verdict\":" + JsonQuote(ResolutionVerdictName(p.Verdict)) +
                 "}";
        }
        // The per-verdict totals follow the photos array, inside the same object.
        o += "],\"good\":" + std::to_string(counts[rvGood]) + ",\"low\":" + std::to_string(counts[rvLow]) +
             ",\"poor\":" + std::to_string(counts[rvPoor]) + ",\"missing\":" + std::to_string(counts[rvMissing]) + "}";
        std::printf("%s\n", o.c_str());
        // The exit code is kExitOk whatever the verdicts are. A script must read the counts to
        // tell a failing project apart.
        return kExitOk;
    }
    // "photo" is made plural unless there is exactly one. For example, 3 photos with 2 good and 1
    // missing reads "3 photos: 2 good, 0 low, 0 poor, 1 missing".
    std::printf("%s: %zu photo%s: %d good, %d low, %d poor, %d missing (low below %s dpi, poor below %s dpi)\n",
                file.c_str(), photos.size(), photos.size() == 1 ? "" : "s", counts[rvGood], counts[rvLow],
                counts[rvPoor], counts[rvMissing], FloatToStr(limits.WarnDpi, 6).c_str(),
                FloatToStr(limits.PoorDpi, 6).c_str());
    for (const TPhotoResolution& p : photos) {
        // A photo without a name still gets a readable label in the listing.
        const std::string name = p.Name.empty() ? "(no file name)" : p.Name;
        // A missing photo has no pixel or print size to show, so only its verdict is printed.
        if (p.Verdict == rvMissing)
            std::printf("  page %d, shape %d: %s: missing\n", p.Page + 1, p.Shape + 1, name.c_str());
        else
            std::printf("  page %d, shape %d: %s: %d x %d px over %s x %s mm, %s dpi: %s\n", p.Page + 1, p.Shape + 1,
                        name.c_str(), p.ImageWidth, p.ImageHeight, FloatToStr(p.PrintWidth, 4).c_str(),
                        FloatToStr(p.PrintHeight, 4).c_str(), Dpi(p.Dpi).c_str(), ResolutionVerdictName(p.Verdict));
    }
    return kExitOk;
}

// Binds the name "check", its usage line and help text to RunCheck.
const CliCommand check("check", "check PROJECT [--json] [--warn DPI] [--poor DPI]",
                       "how sharp every photo prints: page, shape, file name, pixels over the printed size in "
                       "mm, effective dpi after the crop and a verdict (good; low below --warn, default the "
                       "settings' 200; poor below --poor, default 150; missing when the picture is not found); "
                       "nothing is decoded; exits 0 whatever the verdicts",
                       RunCheck);

// A project opened the way the window opens it (paper choice kept), or a
// bare document archive; saved back the same way.
struct TOpenProject {
    // Declared before Session, as is Settings, so both are constructed before Session takes them
    // in its initializer.
    TdtpDocument Doc;
    TAppSettings Settings;
    // Holds references to Doc and Settings. Reordering these members would hand Session
    // unconstructed objects.
    TProjectSession Session{Doc, Settings};
    std::string File;
    // Remembers how the file was opened so that Save writes it back in the same form.
    bool Archive = false;

    // Performs the same empty-name and existence checks as LoadDocument, then tells a project
    // apart from a document archive. An unknown kind is an error rather than a guess.
    TOpenProject(const std::string& file, const TAppSettings& settings) : Settings(settings), File(file) {
        if (file.empty()) throw UsageError{"missing PROJECT"};
        if (!RegularFileExists(file)) RaiseError(FormatMsg("Cannot find file \"%s\"", file));
        RegisterEngineClasses();
        const TProjectFileKind kind = DetectProjectFileKind(file);
        if (kind == pfkUnknown) RaiseError(FormatMsg("%s: not a project or document archive", file));
        Archive = kind == pfkDocumentArchive;
        // An archive is read straight into Doc. A project goes through the session, which keeps
        // its paper choice.
        if (Archive) LoadProjectFile(Doc, file);
        else Session.OpenProject(file);
    }
    // Mirrors the loading path, so a project stays a project and an archive stays an archive.
    void Save() {
        if (Archive) Doc.SaveToFile(File);
        else Session.SaveProject(File);
    }
};

// Validates every option, opens the project, lays out the photos of one page in a single
// ApplyAutoLayout call, saves, then prints the arrangement and each photo's cell.
int RunLayout(const Args& args) {
    TCommandLine cl(args, {{"--page", true}, {"--gap", true}, {"--margin", true}, {"--fill"}, {"--fit"},
                           {"--seed", true}});
    if (cl.Operands().size() > 1) throw UsageError{"more than one PROJECT given"};
    const std::string file = cl.Operands().empty() ? std::string() : cl.Operands()[0];
    // --page is required even though cl.Int below is given a default of 1.
    if (!cl.Has("--page")) throw UsageError{"missing --page N"};
    if (cl.Has("--fill") && cl.Has("--fit")) throw UsageError{"--fill and --fit exclude each other"};
    TAutoLayoutOptions o;
    // The defaults come from TAutoLayoutOptions itself and are kept when the option is absent.
    o.Gap = cl.Float("--gap", o.Gap);
    o.Margin = cl.Float("--margin", o.Margin);
    // !(x >= 0) also rejects NaN. Gap and margin must each lie in [0, 1000] mm.
    if (!(o.Gap >= 0) || o.Gap > 1000) throw UsageError{"--gap must be 0 to 1000 mm"};
    if (!(o.Margin >= 0) || o.Margin > 1000) throw UsageError{"--margin must be 0 to 1000 mm"};
    // Fit is the mode whenever --fill is absent, including when --fit is not given.
    o.Mode = cl.Has("--fill") ? almFill : almFit;
    if (auto seed = cl.Value("--seed")) {
        const auto v = ParseFloat(*seed);
        // The seed must be a whole number that fits 32 bits. For example, "3.5" fails the floor
        // test, "4294967296" exceeds the bound, and "-1" is below 0.
        if (!v || *v < 0 || *v > 4294967295.0 || *v != std::floor(*v))
            throw UsageError{"--seed must be a whole number from 0 to 4294967295: " + *seed};
        // The conversion is exact, because the value was checked to be a whole number within
        // uint32_t range.
        o.Seed = uint32_t(*v);
    }
    const int pageNumber = cl.Int("--page", 1);
    const TAppSettings settings = ReadSettings();
    // The settings' warning resolution becomes the layout's lower limit for a printed photo.
    o.MinDpi = settings.LowResolutionDpi;
    // The file is checked only after the options, so option errors are reported first.
    if (file.empty()) throw UsageError{"missing PROJECT"};
    TOpenProject project(file, settings);
    TdtpDocument& doc = project.Doc;
    // The page range can only be checked once the project is open and its page count known.
    if (pageNumber < 1 || pageNumber > doc.PageCount())
        throw UsageError{"--page must be between 1 and " + std::to_string(doc.PageCount())};
    TdtpPage& page = *doc.Pages(pageNumber - 1);
    const std::vector<TdtpCropBitmap*> photos = PagePhotosForLayout(page);
    // A page without photos is an error, and the project is then not saved.
    if (photos.empty()) RaiseError(file + ": page " + std::to_string(pageNumber) + " has no photos to lay out");
    // The returned Cells are read below by the same index as photos, so cell i belongs to
    // photos[i].
    const TAutoLayoutResult r = ApplyAutoLayout(page, photos, o);
    // The file is saved before anything is printed. A save failure therefore leaves no report of a
    // layout.
    project.Save();
    // r.Rows picks the row or column wording and r.Lines its count. Fill is a fraction, so 0.734
    // is printed as 73%.
    std::printf("%s: page %d: %zu photo%s in %d %s, %s, covering %d%% of the page inside the margins\n", file.c_str(),
                pageNumber, photos.size(), photos.size() == 1 ? "" : "s", r.Lines,
                r.Rows ? (r.Lines == 1 ? "row" : "rows") : (r.Lines == 1 ? "column" : "columns"),
                o.Mode == almFill ? "cropped to fill" : "whole pictures", RoundInt(r.Fill * 100));
    for (size_t i = 0; i < photos.size(); ++i) {
        const TFloatRect& c = r.Cells[i].Rect;
        // The shape's index is looked up on the page and shown from 1, as place --target counts
        // shapes.
        std::printf("  shape %d: %s,%s mm, %s x %s mm\n", page.ShapeIndexOf(photos[i]) + 1,
                    FloatToStr(c.Left, 5).c_str(), FloatToStr(c.Top, 5).c_str(), FloatToStr(c.Width(), 5).c_str(),
                    FloatToStr(c.Height(), 5).c_str());
    }
    return kExitOk;
}

// The catalogue file sits in the settings folder. The path is that folder's encoded name directly
// followed by kCatalogueFileName.
std::string CataloguePath() {
    TAppFolders f = TAppFolders::Compute(QString());
    return QFile::encodeName(f.SettingsDir).toStdString() + kCatalogueFileName;
}

// Lists the project's missing external photos, refreshes the catalogue under ROOT, matches moved
// files, and rewrites the links unless --dry-run is given. It then reports in JSON or plain text.
int RunRelink(const Args& args) {
    TCommandLine cl(args, {{"--search", true}, {"--dry-run"}, {"--json"}});
    if (cl.Operands().size() > 1) throw UsageError{"more than one PROJECT given"};
    const std::string file = cl.Operands().empty() ? std::string() : cl.Operands()[0];
    const std::string search = cl.Value("--search").value_or("");
    if (file.empty()) throw UsageError{"missing PROJECT"};
    if (search.empty()) throw UsageError{"missing --search ROOT"};
    std::error_code ec;
    // A relative ROOT is made absolute against the current folder. The error_code overload reports
    // failure through ec instead of throwing.
    std::filesystem::path rootPath = std::filesystem::absolute(search, ec);
    struct stat st {};
    // Any failure to make the path absolute or to stat it is reported as a folder that does not
    // exist.
    if (ec || ::stat(rootPath.c_str(), &st) != 0) RaiseError(FormatMsg("Folder does not exist: %s", search));
    if (!S_ISDIR(st.st_mode)) RaiseError(search + ": not a folder");
    // The path is lexically normalised before FolderKey, so "/photos/./a/../b" and "/photos/b"
    // give the same key.
    const std::string root = FolderKey(rootPath.lexically_normal().string());

    TOpenProject project(file, ReadSettings());
    std::vector<TMissingPhoto> missing = FindMissingPhotos(project.Doc);
    int found = 0;
    // The catalogue is opened and scanned only when something is missing. Otherwise found stays 0
    // and nothing is saved.
    if (!missing.empty()) {
        // The catalogue is brought up to date for the search folder first, so
        // files moved there since it was last scanned are known.
        TCatalogue cat;
        try {
            cat.Open(CataloguePath(), false);
        } catch (const ECatalogueError& e) {
            RaiseError(e.what());
        }
        TCatalogueScanner scanner(cat);
        scanner.CheckTree(root);
        // Returns how many photos were found. Each entry's Found and Ambiguous are read afterwards
        // by the relinking and the reports.
        found = LocateMovedPhotos(missing, cat, root);
    }
    // The project is written only when at least one photo was found and this is not a dry run.
    const bool write = found > 0 && !cl.Has("--dry-run");
    if (write) {
        RelinkPhotos(project.Doc, missing);
        project.Save();
    }
    if (cl.Has("--json")) {
        std::string o = "{\"file\":" + JsonQuote(file) + ",\"missing\":" + std::to_string(missing.size()) +
                        ",\"found\":" + std::to_string(found) + ",\"relinked\":" + (write ? "true" : "false") +
                        ",\"photos\":[";
        for (size_t i = 0; i < missing.size(); ++i) {
            const TMissingPhoto& m = missing[i];
            // A photo that was not found gets null rather than an empty string.
            o += std::string(i ? "," : "") + "{\"page\":" + std::to_string(m.Page + 1) +
                 ",\"file\":" + JsonQuote(m.FileName) + ",\"found\":" + (m.Found.empty() ? "null" : JsonQuote(m.Found)) +
                 ",\"ambiguous\":" + (m.Ambiguous ? "true" : "false") + "}";
        }
        // The closing of the photos array and of the object is printed here, not appended to o.
        std::printf("%s]}\n", o.c_str());
        return kExitOk;
    }
    if (missing.empty()) {
        std::printf("%s: no photo is missing\n", file.c_str());
        return kExitOk;
    }
    // The suffix has three cases. For example, 2 found without --dry-run gives " and relinked", 2
    // found with --dry-run gives the dry-run note, and 0 found gives nothing.
    std::printf("%s: %zu photo%s missing, %d found%s\n", file.c_str(), missing.size(), missing.size() == 1 ? "" : "s",
                found, write ? " and relinked" : found > 0 ? " (dry run: nothing changed)" : "");
    for (const TMissingPhoto& m : missing) {
        // A found photo shows old and new names. Otherwise Ambiguous explains why no file was
        // chosen.
        if (!m.Found.empty()) std::printf("  page %d: %s -> %s\n", m.Page + 1, m.FileName.c_str(), m.Found.c_str());
        else
            std::printf("  page %d: %s: %s\n", m.Page + 1, m.FileName.c_str(),
                        m.Ambiguous ? "several files of that name, none recorded to tell them apart" : "not found");
    }
    return kExitOk;
}

// Binds "layout", its usage line and help text to RunLayout.
const CliCommand layout("layout", "layout PROJECT --page N [--gap MM] [--margin MM] [--fill|--fit] [--seed S]",
                        "lay the photos of page N out automatically, as one undo step, and save the project: rows "
                        "or columns with equal gaps (default 5 mm) inside the margins (default 10 mm), each photo "
                        "whole (--fit, the default) or cropped to fill its cell (--fill); the arrangement that "
                        "covers the page best without printing a photo below the settings' warning resolution "
                        "when it can; --seed S shuffles the order first (0, the default, keeps the stacking order)",
                        RunLayout);

// Binds "relink", its usage line and help text to RunRelink.
const CliCommand relink("relink", "relink PROJECT --search ROOT [--dry-run] [--json]",
                        "find the external photos whose files are missing: the catalogue is brought up to date for "
                        "ROOT and every folder below it, and a file there with the same name, size and first bytes "
                        "(name alone, when unique, for projects saved before this was recorded) takes the photo's "
                        "place, its crop kept; photos that moved together are found together; the project is saved "
                        "unless --dry-run",
                        RunRelink);

} // namespace
} // namespace orlenza::cli
