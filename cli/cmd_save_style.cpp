// orlenza-cli save-style: a shape's effects saved as an effect style
// (".qvs") or a text's effects as a text effect (".tfx"), with the preview
// beside the file, as the effect frame's "Save" and "Save Text FX" do.
#include "cli.h"

#include "base/error.h"
#include "core/app_folders.h"
#include "core/document.h"
#include "core/page.h"
#include "core/style_files.h"
#include "project/engine_setup.h"
#include "project/project_file.h"

#include <QFile>
#include <QString>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>

namespace orlenza::cli {
namespace {

namespace fs = std::filesystem;

// True when s ends with ext regardless of the case of s; ext itself is not folded, so it must be
// lower case, e.g. "Gold.QVS" matches ".qvs".
bool EndsWithCi(const std::string& s, const char* ext) {
    const size_t n = std::char_traits<char>::length(ext);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != ext[i]) return false;
    return true;
}

// The program folder is the executable's directory from /proc/self/exe, or "." when that link
// cannot be read; the settings and program folders derived from it go back to local 8-bit paths
// for FindSampleImage.
std::string DefaultSample() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    const QString programDir = ec ? QString(".") : QFile::decodeName(exe.parent_path().string().c_str());
    const TAppFolders folders = TAppFolders::Compute(programDir);
    return FindSampleImage(QFile::encodeName(folders.SettingsDir).toStdString(),
                           QFile::encodeName(folders.ProgramDir).toStdString());
}

int RunSaveStyle(const Args& args) {
    TCommandLine cl(args, {{"--page", true}, {"--shape", true}, {"-o", true}, {"--sample", true}});
    if (cl.Operands().empty()) throw UsageError{"missing PROJECT"};
    if (cl.Operands().size() > 1) throw UsageError{"more than one PROJECT given"};
    const std::string project = cl.Operands()[0];
    const std::string out = cl.Value("-o").value_or("");
    if (out.empty()) throw UsageError{"missing -o FILE.qvs or FILE.tfx"};
    // Any ending other than .tfx or .qvs, in any case, is rejected before the project is opened.
    const bool textEffect = EndsWithCi(out, ".tfx");
    if (!textEffect && !EndsWithCi(out, ".qvs")) throw UsageError{"-o must name a .qvs or a .tfx file: " + out};
    if (!cl.Has("--shape")) throw UsageError{"missing --shape I (counted from the bottom, from 1)"};
    // The --shape default of 0 is never used because its presence is checked above; --page
    // defaults to 1.
    const int pageNumber = cl.Int("--page", 1), shapeNumber = cl.Int("--shape", 0);
    RegisterEngineClasses();
    if (DetectProjectFileKind(project) == pfkUnknown)
        RaiseError(FormatMsg("%s: not a project or document archive", project));
    TdtpDocument doc;
    LoadProjectFile(doc, project);
    if (pageNumber < 1 || pageNumber > doc.PageCount())
        throw UsageError{"--page must be between 1 and " + std::to_string(doc.PageCount())};
    // Options count from 1 and indexes from 0: --page 2 selects Pages(1).
    TdtpPage* page = doc.Pages(pageNumber - 1);
    // The page is loaded before its shapes are counted or fetched.
    page->LoadPageAsNeeded();
    if (shapeNumber < 1 || shapeNumber > page->ShapeCount())
        throw UsageError{"--shape must be between 1 and " + std::to_string(page->ShapeCount()) + " on page " +
                         std::to_string(pageNumber)};
    TStyleSaveOptions options;
    // value_or evaluates its argument first, so the default sample is searched for even when
    // --sample is given.
    options.SampleImage = cl.Value("--sample").value_or(DefaultSample());
    // Shapes count from the bottom: --shape 1 is GetShape(0), the lowest shape.
    const TdtpShape& shape = *page->GetShape(shapeNumber - 1);
    try {
        if (textEffect) SaveTextEffect(shape, out, options);
        else SaveStyle(shape, out, options);
    } catch (const EdtpError& e) {
        RaiseError(project + ": shape " + std::to_string(shapeNumber) + ": " + e.what());
    }
    // The preview is named after the stem of -o without its folder: -o out/Gold.qvs reports
    // Gold.jpg.
    std::printf("%s: %s of shape %d (%s) with its preview %s\n", out.c_str(),
                textEffect ? "text effect" : "effect style", shapeNumber, shape.ClassName(),
                (fs::path(out).stem().string() + (textEffect ? ".png" : ".jpg")).c_str());
    return kExitOk;
}

// Constructing this at static initialisation adds the command to the registry that main searches
// by name and lists in its help.
const CliCommand saveStyle(
    "save-style", "save-style PROJECT --shape I -o FILE.qvs|FILE.tfx [--page N] [--sample PICTURE]",
    "saves the effects of shape I of page N (default 1; shapes counted from the bottom, from 1) as an effect "
    "style (.qvs: the effects without the colour adjustment, transparency and colour proof) or, for a text, a text "
    "effect (.tfx: its effects, outline and font colour), zlib-compressed, with its 100 x 100 preview beside it "
    "(.jpg on white; .png transparent): the style shown on the sample picture (face.jpg of the settings or the "
    "program's data folder, or --sample), the text effect on \"Aa\"; place --kind style|textfx applies it",
    RunSaveStyle);

} // namespace
} // namespace orlenza::cli
