// orlenza-cli rescale / paper: a project's paper format, and the user's paper
// table in the settings folder (ORLENZA_SETTINGS_DIR overrides where it is).
#include "cli.h"

#include "base/error.h"
#include "base/numbers.h"
#include "core/app_folders.h"
#include "core/app_settings.h"
#include "core/document.h"
#include "core/ini_file.h"
#include "core/page.h"
#include "core/paper_formats.h"
#include "core/paper_table.h"
#include "core/project_session.h"

#include <QFile>
#include <QString>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace orlenza::cli {
namespace {

// Every number this file prints goes through FloatToStr(v, 7).
std::string Num(double v) { return FloatToStr(v, 7); }

// The program folder is the folder of the /proc/self/exe link target. If the link cannot be read,
// "." is used instead, and the other folders are computed from it.
TAppFolders Folders() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    QString programDir = ec ? QString(".") : QFile::decodeName(exe.parent_path().string().c_str());
    return TAppFolders::Compute(programDir);
}

// Converts to the local file-name encoding for the std::string APIs below.
std::string Path(const QString& p) { return QFile::encodeName(p).toStdString(); }

// The table as the window opens it: the shipped papers imported into an empty one.
void OpenTable(TPaperTable& table, const TAppFolders& f) {
    OpenPaperTable(table, Path(f.DataDir), Path(f.ProgramDir + "data/"));
}

// A format given on the command line: "10x15", "10 x 15", "sformat2" or "custom".
int ParseFormat(const std::string& s) {
    std::string t;
    for (char c : s)
        if (c != ' ') t += c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    if (t == "custom") return kCustomFormat;
    if (int i = PaperFormatIndex(t)) return i;
    for (int i = 0; i < kFixedPaperCount; ++i) {
        std::string cap;
        for (const char* p = kFixedPapers[i].Caption; *p; ++p)
            if (*p != ' ') cap += *p;
        // One-based, because 0 is kept for "unknown format".
        if (t == cap) return i + 1;
    }
    return 0;
}

// Order matters here: settings are read, the paper table is opened, the project is opened and its
// paper state restored, and only then are the orientation and format applied once and the project
// saved.
int RunRescale(const Args& args) {
    TCommandLine cl(args, {{"--format", true}, {"--custom", true}, {"--orientation", true}, {"-o", true}});
    if (cl.Operands().size() > 1) throw UsageError{"more than one project given"};
    std::string file = cl.Operands().empty() ? std::string() : cl.Operands()[0];
    std::string out = cl.Value("-o").value_or(""), formatArg = cl.Value("--format").value_or("");
    std::string custom = cl.Value("--custom").value_or(""), orientation = cl.Value("--orientation").value_or("");
    if (file.empty()) throw UsageError{"missing PROJECT"};
    // --custom without --format implies --format custom.
    if (formatArg.empty() && !custom.empty()) formatArg = "custom";
    if (formatArg.empty()) throw UsageError{"missing --format NAME"};
    int format = ParseFormat(formatArg);
    if (format == 0)
        throw UsageError{"unknown format " + formatArg + " (9x13, 10x15, 13x18, 15x21, 20x30, 30x45 or custom)"};
    if (format == kCustomFormat && custom.empty()) throw UsageError{"--format custom needs --custom NAME"};
    if (format != kCustomFormat && !custom.empty()) throw UsageError{"--custom goes with --format custom"};
    if (!orientation.empty() && orientation != "portrait" && orientation != "landscape")
        throw UsageError{"--orientation must be portrait or landscape"};
    // Without -o the project is saved over its input file.
    if (out.empty()) out = file;

    TAppFolders folders = Folders();
    TAppSettings settings;
    {
        TIniFile ini;
        ini.LoadFromFile(Path(folders.SettingsFile()));
        settings.Load(ini);
    }
    TPaperTable table;
    OpenTable(table, folders);

    TdtpDocument doc;
    // The session reads the loaded settings, so they are filled before the project is opened.
    TProjectSession session(doc, settings);
    session.OpenProject(file);
    TPaperFormats paper(doc, session.Paper);
    // The table is set before the box is refilled, and the box is filled before the project's
    // choice is restored into it.
    paper.SetTable(&table);
    paper.RefillBox();
    paper.RestoreFromProject();

    // Everything up to the one rescale is restored state, not a change.
    paper.RestoreFlag = 1;
    // An unknown custom name is an error that names the table's path.
    if (format == kCustomFormat && !paper.SelectBoxName(custom))
        RaiseError("No paper named \"" + custom + "\" in the paper table " + table.Path() +
                   " (orlenza-cli paper list shows them)");
    if (format == kCustomFormat && !paper.CustomValid())
        RaiseError("The paper \"" + custom + "\" has no usable size");
    float bw = 0, bh = 0;
    if (format == kCustomFormat) {
        bw = paper.CustomWidth;
        bh = paper.CustomHeight;
    } else {
        bw = kFixedPapers[format - 1].Width;
        bh = kFixedPapers[format - 1].Height;
    }
    // Without --orientation the pages keep their present orientation.
    bool tall = orientation == "portrait";
    if (orientation.empty())
        if (TdtpPage* p = doc.CurrentPage()) tall = p->PageHeight() > p->PageWidth();
    bool listedTall = bh > bw;
    // Cleared just before the orientation and format are set, so these two are handled as the
    // change.
    paper.RestoreFlag = 0;
    // Passes 1 when the wanted orientation matches the paper's listed one or the paper is square,
    // else 2. A paper listed 100 wide and 150 high is tall, so a landscape page gives 2.
    paper.SetOrientationDown(tall == listedTall || bw == bh ? 1 : 2);
    paper.ApplyPaperFormat(format);
    session.SaveProject(out);

    TdtpPage* p = doc.CurrentPage();
    // The size is reported from the current page, and as 0 x 0 if there is none.
    double w = p ? p->PageWidth() : 0, h = p ? p->PageHeight() : 0;
    std::string name = format == kCustomFormat ? custom : kFixedPapers[format - 1].Caption;
    std::printf("%s: %s %s, %s x %s mm (%s px at 300 dpi), %d page%s, %d shape%s rescaled\n", out.c_str(), name.c_str(),
                h > w ? "portrait" : "landscape", Num(w).c_str(), Num(h).c_str(), PixelSizeText(w, h).c_str(),
                doc.PageCount(), doc.PageCount() == 1 ? "" : "s", paper.RescaledShapes(),
                paper.RescaledShapes() == 1 ? "" : "s");
    return kExitOk;
}

// The table is opened the way the window opens it, shipped papers included, and every row is
// printed with its own units and in millimetres.
int RunPaperList(const Args& args) {
    TCommandLine cl(args, {{"--json"}});
    if (!cl.Operands().empty()) throw UsageError{"unexpected operand " + cl.Operands()[0]};
    const bool json = cl.Has("--json");
    TPaperTable table;
    OpenTable(table, Folders());
    std::vector<TPaperRow> rows = table.Rows();
    if (json) {
        std::string o = "{\"table\":" + JsonQuote(table.Path()) + ",\"papers\":[";
        for (size_t i = 0; i < rows.size(); ++i) {
            const TPaperRow& p = rows[i];
            if (i) o += ",";
            o += "{\"id\":" + std::to_string(p.Id) + ",\"paper\":" + JsonQuote(p.Paper) + ",\"width\":" + Num(p.Width) +
                 ",\"height\":" + Num(p.Height) + ",\"units\":" + JsonQuote(p.Units) + ",\"widthMm\":" + Num(p.WidthMm()) +
                 ",\"heightMm\":" + Num(p.HeightMm()) + "}";
        }
        std::printf("%s]}\n", o.c_str());
        return kExitOk;
    }
    std::printf("%s: %zu paper%s\n", table.Path().c_str(), rows.size(), rows.size() == 1 ? "" : "s");
    for (const TPaperRow& p : rows) {
        std::string size = Num(p.Width) + " x " + Num(p.Height) + " " + p.Units;
        std::printf("  %-30s %-22s = %s x %s mm\n", p.Paper.c_str(), size.c_str(), Num(p.WidthMm()).c_str(),
                    Num(p.HeightMm()).c_str());
    }
    return kExitOk;
}

// Rows are read and checked before the table is opened. Bad lines and a cut-short file only
// produce warnings, but a file with no rows raises an error before the table is touched.
int RunPaperImport(const Args& args) {
    TCommandLine cl(args, {{"--replace"}});
    if (cl.Operands().size() > 1) throw UsageError{"more than one file given"};
    const std::string file = cl.Operands().empty() ? std::string() : cl.Operands()[0];
    const bool replace = cl.Has("--replace");
    if (file.empty()) throw UsageError{"missing FILE"};
    TPaperTextResult text = ReadPaperTextFile(file);
    for (int line : text.BadLines)
        std::fprintf(stderr, "orlenza-cli paper import: %s:%d: not a paper row (skipped)\n", file.c_str(), line);
    if (text.Truncated) std::fprintf(stderr, "orlenza-cli paper import: %s: only the first part was read\n", file.c_str());
    if (text.Rows.empty()) RaiseError(FormatMsg("No paper rows in %s", file));
    // An explicit import: no shipped papers are added first.
    TAppFolders folders = Folders();
    TPaperTable table;
    table.Open(Path(folders.DataDir) + kPaperDatabaseName);
    if (replace) table.Clear();
    // n is the count InsertAll returns, and it is the number printed.
    int n = table.InsertAll(text.Rows);
    std::printf("%s: %d paper%s imported from %s%s\n", table.Path().c_str(), n, n == 1 ? "" : "s", file.c_str(),
                text.Legacy8Bit ? " (read as Windows-1250)" : "");
    return kExitOk;
}

// The first argument not starting with '-' is the subcommand and is removed from the rest: "--json
// list" runs list with "--json". This works because no option of list or import takes a value that
// could be mistaken for the subcommand.
int RunPaper(const Args& args) {
    // The subcommand is the first operand; options may come before it.
    for (size_t i = 0; i < args.size(); ++i) {
        if (!args[i].empty() && args[i][0] == '-') continue;
        Args rest(args.begin(), args.end());
        rest.erase(rest.begin() + std::ptrdiff_t(i));
        if (args[i] == "list") return RunPaperList(rest);
        if (args[i] == "import") return RunPaperImport(rest);
        throw UsageError{"unknown paper command " + args[i]};
    }
    throw UsageError{"missing list or import"};
}

// The command's name, usage line, help text and handler.
const CliCommand rescale(
    "rescale",
    "rescale PROJECT --format NAME [--custom NAME] [--orientation portrait|landscape] [-o OUT]",
    "give a project another paper (NAME: 9x13, 10x15, 13x18, 15x21, 20x30, 30x45, or custom with a paper of the "
    "paper table); every page and shape is rescaled, the project is saved in place or to OUT",
    RunRescale);
const CliCommand paperCmd("paper", "paper list [--json] | paper import FILE [--replace]",
                          "the paper table of the settings folder: list its papers, or add those of a paper.txt "
                          "(\";\"-separated: name;width;height;mm|cm|inch|pixels, a header line first)",
                          RunPaper);

} // namespace
} // namespace orlenza::cli
