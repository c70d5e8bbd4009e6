// orlenza-cli render: one page of a project as a PNG or JPEG image, rendered
// the way image export does and written strip by strip, so memory stays
// bounded however large the page and resolution; with --proof every strip
// goes through the CMYK soft proof of the settings' profiles first.
#include "cli.h"

#include "base/error.h"
#include "base/numbers.h"
#include "core/app_folders.h"
#include "core/app_settings.h"
#include "core/document.h"
#include "core/ini_file.h"
#include "core/page.h"
#include "effects/cmyk_effect.h"
#include "project/engine_setup.h"
#include "project/page_export.h"
#include "project/project_file.h"
#include "shapes/bitmap_shape.h"

#include <QFile>
#include <QString>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace orlenza::cli {
namespace {

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

bool EndsWith(const std::string& s, const char* suffix) {
    std::string l = Lower(s), x = suffix;
    return l.size() >= x.size() && l.compare(l.size() - x.size(), x.size(), x) == 0;
}

// The proof's profiles: the settings' [Proof] paths, else the installed ones.
TProofProfiles SettingsProofProfiles() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    QString programDir = ec ? QString(".") : QFile::decodeName(exe.parent_path().string().c_str());
    TAppFolders folders = TAppFolders::Compute(programDir);
    TAppSettings settings;
    TIniFile ini;
    ini.LoadFromFile(QFile::encodeName(folders.SettingsFile()).toStdString());
    settings.Load(ini);
    return ProofProfiles(settings);
}

int RunRender(const Args& args) {
    TCommandLine cl(args, {{"-o", true}, {"--page", true}, {"--dpi", true}, {"--transparent"}, {"--proof"}});
    if (cl.Operands().size() > 1) throw UsageError{"more than one project given"};
    const std::string file = cl.Operands().empty() ? std::string() : cl.Operands()[0];
    const std::string out = cl.Value("-o").value_or("");
    const int pageNumber = cl.Int("--page", 1);
    const double dpi = cl.Float("--dpi", 300);
    const bool transparent = cl.Has("--transparent");
    const bool proof = cl.Has("--proof");
    if (file.empty()) throw UsageError{"missing PROJECT"};
    if (out.empty()) throw UsageError{"missing -o OUT.png|jpg"};
    bool png = EndsWith(out, ".png");
    bool jpg = EndsWith(out, ".jpg") || EndsWith(out, ".jpeg");
    if (!png && !jpg) throw UsageError{"the output must end in .png, .jpg or .jpeg"};
    if (transparent && !png) throw UsageError{"--transparent needs a PNG output"};
    if (!(dpi >= 1 && dpi <= 4800)) throw UsageError{"--dpi must be between 1 and 4800"};

    // A proof that was asked for and cannot be made is an error, not a
    // quietly unproofed picture; it is checked before anything is rendered.
    TdtpCMYKEffect proofEffect;
    if (proof) {
        const TProofProfiles p = SettingsProofProfiles();
        if (p.Source.empty() || p.Destination.empty())
            RaiseError("--proof: no colour profiles: set [Proof] SourceProfile and CMYKProfile in the settings "
                       "(no sRGB and CMYK profiles are installed)");
        proofEffect.Setsrcprofile(p.Source);
        proofEffect.Setdestprofile(p.Destination);
        if (!proofEffect.TransformReady()) RaiseError("--proof: " + proofEffect.LastError());
    }

    // Every class the engine knows, effects included: a page draws as the
    // window shows it.
    RegisterEngineClasses();
    TdtpDocument doc;
    LoadProjectFile(doc, file);
    if (doc.PageCount() == 0) RaiseError("the project has no pages");
    if (pageNumber < 1 || pageNumber > doc.PageCount())
        throw UsageError{"--page must be between 1 and " + std::to_string(doc.PageCount())};
    TdtpPage* page = doc.Pages(pageNumber - 1);
    page->LoadPageAsNeeded();
    std::function<void(TBitmap32&)> filter;
    if (proof)
        filter = [&](TBitmap32& strip) {
            TDeviceContext dc;
            proofEffect.ApplyTo(strip, dc);
        };
    TPoint size = ExportPageImage(*page, out, dpi, jpg, transparent, {}, 95, filter);
    std::printf("%s: page %d, %d x %d pixels at %s dpi%s\n", out.c_str(), pageNumber, size.X, size.Y,
                FloatToStr(dpi, 7).c_str(), proof ? ", CMYK proof" : "");
    return kExitOk;
}

const CliCommand render("render", "render PROJECT [--page N] [--dpi D] [--transparent] [--proof] -o OUT.png|jpg",
                        "render one page of a project as a PNG or JPEG image (default page 1 at 300 dpi); "
                        "--proof shows it as printed: a CMYK soft proof through the settings' [Proof] profiles",
                        RunRender);

} // namespace
} // namespace orlenza::cli
