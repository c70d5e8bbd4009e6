// orlenza-cli templates / create: the program's templates, and a new project
// made from a template with the user's photos, as the creator makes it.
#include "cli.h"

#include "base/error.h"
#include "core/app_folders.h"
#include "core/creator.h"
#include "core/document.h"
#include "core/page.h"
#include "core/templates.h"
#include "project/engine_setup.h"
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

// The application folders come from the running executable's directory, or "." when /proc/self/exe
// cannot be read.
TAppFolders Folders() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    QString programDir = ec ? QString(".") : QFile::decodeName(exe.parent_path().string().c_str());
    return TAppFolders::Compute(programDir);
}

std::string Path(const QString& p) { return QFile::encodeName(p).toStdString(); }

// The error_code overload returns false instead of throwing for a missing or unreadable path; a
// directory also gives false.
bool IsFile(const std::string& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
}

int RunTemplates(const Args& args) {
    TCommandLine cl(args, {{"--json"}, {"--mode", true}});
    const auto& ops = cl.Operands();
    // list is the only subcommand, and nothing may follow it.
    if (ops.empty() || ops[0] != "list") throw UsageError{"templates needs the subcommand list"};
    if (ops.size() > 1) throw UsageError{"unexpected operand " + ops[1]};
    TChooserMode mode = cmNew;
    // Without --mode the chooser stays in cmNew; an unrecognised name is a usage error.
    if (auto m = cl.Value("--mode"); m && !ChooserModeFromName(*m, mode))
        throw UsageError{"unknown --mode " + *m + " (nowy, loadnew, creator, style, textury)"};
    const TAppFolders f = Folders();
    const TChooserModeInfo info = ChooserModeInfo(mode, Path(f.ProgramDir), Path(f.DocumentsDir));
    const bool json = cl.Has("--json");
    // JSON is written piecewise: this opens the object and its categories array, which the final
    // "]}" closes.
    if (json) std::printf("{\"root\":%s,\"categories\":[", JsonQuote(info.Root).c_str());
    else std::printf("%s\n", info.Root.c_str());
    bool firstCat = true;
    for (const std::string& cat : ChooserCategories(info.Root)) {
        // The category's folder is Root with the category name appended directly.
        std::vector<TChooserItem> items = ChooserItems(info, info.Root + cat);
        if (json) {
            // firstCat puts a comma before each category but the first; the index i does the same
            // for items.
            std::printf("%s{\"name\":%s,\"items\":[", firstCat ? "" : ",", JsonQuote(cat).c_str());
            for (size_t i = 0; i < items.size(); ++i)
                std::printf("%s{\"name\":%s,\"file\":%s,\"preview\":%s}", i ? "," : "", JsonQuote(items[i].Name).c_str(),
                            JsonQuote(ChooserResult(info, items[i])).c_str(), JsonQuote(items[i].Preview).c_str());
            std::printf("]}");
        } else {
            std::printf("%s/\n", cat.c_str());
            // In text form each category prints as "name/", then its items indented, the name and
            // the chooser result separated by a tab.
            for (const TChooserItem& it : items) std::printf("  %s\t%s\n", it.Name.c_str(), ChooserResult(info, it).c_str());
        }
        firstCat = false;
    }
    if (json) std::printf("]}\n");
    return kExitOk;
}

int RunCreate(const Args& args) {
    TCommandLine cl(args, {{"--template", true}, {"--photos", true}, {"--background", true}, {"--seed", true},
                           {"-o", true}, {"--external"}});
    TCreateOptions o;
    o.Template = cl.Value("--template").value_or("");
    // "--photos A B C": the first file is the option's value, the others operands.
    o.Photos = cl.Values("--photos");
    // Every stray operand is taken as a photo, after all --photos values, so "--photos A --photos
    // B C" gives A, B, C.
    for (const std::string& op : cl.Operands()) o.Photos.push_back(op);
    o.Background = cl.Value("--background").value_or("");
    // The seed is read as a signed int and converted modulo 2^32, so --seed -1 becomes 4294967295.
    const int seed = cl.Int("--seed", 0);
    o.Seed = uint32_t(seed);
    o.External = cl.Has("--external");
    const std::string out = cl.Value("-o").value_or("");
    if (o.Template.empty()) throw UsageError{"missing --template FILE"};
    if (out.empty()) throw UsageError{"missing -o FILE"};
    // The template and background are checked only when given; every photo must exist, and the
    // first missing file stops the command before any project is built.
    for (const std::string& f : std::vector<std::string>{o.Template, o.Background})
        if (!f.empty() && !IsFile(f)) RaiseError(FormatMsg("File does not exist: %s", f));
    for (const std::string& f : o.Photos)
        if (!IsFile(f)) RaiseError(FormatMsg("File does not exist: %s", f));
    RegisterEngineClasses();
    TdtpDocument doc;
    // CreateFromTemplate returns the files it could not read as pictures; only the first is
    // reported, and nothing is saved.
    std::vector<std::string> failed = CreateFromTemplate(doc, o);
    if (!failed.empty()) RaiseError(FormatMsg("Not a picture: %s", failed.front()));
    // Photo places are counted on the current page only, and as 0 when there is none.
    const int places = doc.CurrentPage() ? int(PhotoShapes(*doc.CurrentPage()).size()) : 0;
    SaveProjectFile(doc, out);
    // 5 places and 3 photos print "3 of 3 photos placed (5 photo places ...)"; 2 places and 3
    // photos print "2 of 3".
    const int placed = std::min(places, int(o.Photos.size()));
    std::printf("%s: %d of %d photo%s placed (%d photo place%s in the template)\n", out.c_str(), placed,
                int(o.Photos.size()), o.Photos.size() == 1 ? "" : "s", places, places == 1 ? "" : "s");
    return kExitOk;
}

// Both commands register themselves at static initialisation through the CliCommand constructor.
const CliCommand templates("templates", "templates list [--mode MODE] [--json]",
                           "the template chooser's categories and items (MODE: nowy = the program's templates, the "
                           "default; loadnew = the user's projects; style; textury)",
                           RunTemplates);
const CliCommand createCmd("create",
                           "create --template T.olt --photos A.jpg [B.jpg ...] [--background FILE] [--seed S] "
                           "[--external] -o OUT.olt",
                           "a new project from a template: its \"Photo\" shapes, in page order, take the photos in an "
                           "order shuffled by the seed; a background goes under everything; photos embedded unless "
                           "--external",
                           RunCreate);

} // namespace
} // namespace orlenza::cli
