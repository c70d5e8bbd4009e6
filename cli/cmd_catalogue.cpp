// orlenza-cli catalogue scan FOLDER [--recursive] [--json]
// orlenza-cli catalogue search FOLDER --tags TAGS [--all] [--json]
// orlenza-cli keywords get FILE [--json]
// orlenza-cli keywords set FILE [WORD...]
//
// The catalogue is the program's own "images.adb" in the settings folder
// (ORLENZA_SETTINGS_DIR overrides it), so scripts see and feed what the
// library panel shows.
#include "cli.h"

#include "base/error.h"
#include "core/app_folders.h"
#include "core/catalogue.h"
#include "core/catalogue_scanner.h"
#include "core/catalogue_search.h"
#include "core/image_metadata.h"
#include "core/library_text.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace orlenza::cli {
namespace {

// Quoted words joined by commas inside brackets: a and b give ["a","b"], and an empty list gives
// [].
std::string JsonList(const std::vector<std::string>& words) {
    std::string o = "[";
    for (size_t i = 0; i < words.size(); ++i) o += (i ? "," : "") + JsonQuote(words[i]);
    return o + "]";
}

std::string CataloguePath() {
    // The program folder does not matter here; the settings folder does.
    TAppFolders f = TAppFolders::Compute(QString());
    return QFile::encodeName(f.SettingsDir).toStdString() + kCatalogueFileName;
}

std::string AbsoluteFolder(const std::string& arg) {
    std::error_code ec;
    // A relative FOLDER is resolved against the current directory. lexically_normal then drops "."
    // and ".." by text alone, so "/x/./y/../z" becomes "/x/z" without looking at the disk.
    std::filesystem::path p = std::filesystem::absolute(arg, ec);
    if (ec) RaiseError(arg + ": " + ec.message());
    p = p.lexically_normal();
    struct stat st {};
    // stat follows symbolic links, so a link to a folder passes the folder check.
    if (::stat(p.c_str(), &st) != 0) RaiseError(FormatMsg("Folder does not exist: %s", arg));
    if (!S_ISDIR(st.st_mode)) RaiseError(arg + ": not a folder");
    return FolderKey(p.string());
}

// Options anywhere; the rest are operands in their order.
struct Parsed {
    std::vector<std::string> operands;
    bool json = false, recursive = false, all = false;
    std::optional<std::string> tags;
};

// The first operand is the subcommand, so FOLDER or FILE is operands[1]; options may come before
// or after either.
Parsed Parse(const Args& args, bool allowTags) {
    Parsed p;
    bool optionsEnd = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An argument is an operand after "--", when empty, when it does not start with '-', or
        // when it is "-" alone. Any other argument starting with '-' must match one of the options
        // below.
        if (optionsEnd || a.empty() || a[0] != '-' || a == "-") {
            p.operands.push_back(a);
        } else if (a == "--") {
            optionsEnd = true;
        } else if (a == "--json") {
            p.json = true;
        } else if (a == "--recursive" || a == "-r") {
            p.recursive = true;
        } else if (a == "--all") {
            p.all = true;
        } else if (allowTags && (a == "--tags" || a.rfind("--tags=", 0) == 0)) {
            if (a == "--tags") {
                if (i + 1 >= args.size()) throw UsageError{"missing TAGS after --tags"};
                p.tags = args[++i];
            } else {
                // 7 is the length of "--tags=", so "--tags=sea+sun" yields "sea+sun". When --tags
                // is given twice, the last one wins.
                p.tags = a.substr(7);
            }
        } else {
            throw UsageError{"unknown option: " + a};
        }
    }
    return p;
}

void OpenCatalogue(TCatalogue& cat) {
    try {
        cat.Open(CataloguePath(), false);
    } catch (const ECatalogueError& e) {
        // Catalogue errors are passed on through RaiseError with their message; other exceptions
        // pass unchanged.
        RaiseError(e.what());
    }
}

int Scan(const Parsed& p) {
    if (p.all || p.tags) throw UsageError{"scan takes FOLDER [--recursive] [--json]"};
    // Exactly two operands: the subcommand and FOLDER.
    if (p.operands.size() != 2) throw UsageError{p.operands.size() < 2 ? "missing FOLDER" : "too many operands"};
    const std::string root = AbsoluteFolder(p.operands[1]);
    TCatalogue cat;
    OpenCatalogue(cat);
    TCatalogueScanner scanner(cat);
    // Progress is written only when stderr is a terminal, so redirected stderr gets no progress
    // lines.
    const bool tty = ::isatty(2);
    int64_t seen = 0;
    if (tty)
        scanner.OnFile = [&](const TLibraryFile&) {
            // Every 50th file rewrites the same line, since \r returns to its start.
            if (++seen % 50 == 0) std::fprintf(stderr, "\rscanning: %lld files", static_cast<long long>(seen));
        };
    TScanStats s = p.recursive ? scanner.CheckTree(root) : scanner.CheckFolder(root);
    // \033[K clears to the end of the line. This runs only when progress was printed, which first
    // happens at 50 files.
    if (tty && seen >= 50) std::fprintf(stderr, "\r\033[K");
    if (p.json) {
        std::printf("{\"folder\":%s,\"folders\":%lld,\"files\":%lld,\"updated\":%lld,\"removed\":%lld}\n",
                    JsonQuote(root).c_str(), static_cast<long long>(s.Folders), static_cast<long long>(s.Files),
                    static_cast<long long>(s.Updated), static_cast<long long>(s.Removed));
    } else {
        std::printf("%s: %lld folders, %lld files, %lld updated, %lld removed\n", root.c_str(),
                    static_cast<long long>(s.Folders), static_cast<long long>(s.Files),
                    static_cast<long long>(s.Updated), static_cast<long long>(s.Removed));
    }
    return kExitOk;
}

int Search(const Parsed& p) {
    // --recursive belongs to scan; search takes --all for the folders below instead.
    if (p.recursive) throw UsageError{"search takes --all for every folder below FOLDER"};
    if (p.operands.size() != 2) throw UsageError{p.operands.size() < 2 ? "missing FOLDER" : "too many operands"};
    if (!p.tags) throw UsageError{"missing --tags TAGS"};
    const std::string root = AbsoluteFolder(p.operands[1]);
    TCatalogue cat;
    OpenCatalogue(cat);
    TCatalogueScanner scanner(cat);
    TTagMatcher matcher(*p.tags);
    std::vector<TFileRecord> hits = SearchCatalogue(scanner, root, matcher, p.all);
    // In JSON each hit's keyword string is split into a list; plain output prints one path per
    // line.
    if (p.json) {
        std::printf("[");
        for (size_t i = 0; i < hits.size(); ++i)
            std::printf("%s{\"path\":%s,\"keywords\":%s}", i ? "," : "", JsonQuote(hits[i].Path).c_str(),
                        JsonList(SplitKeywordList(hits[i].Keywords)).c_str());
        std::printf("]\n");
    } else {
        for (const TFileRecord& r : hits) std::printf("%s\n", r.Path.c_str());
    }
    return kExitOk;
}

int KeywordsGet(const Parsed& p) {
    if (p.operands.size() != 2) throw UsageError{p.operands.size() < 2 ? "missing FILE" : "too many operands"};
    const std::string& file = p.operands[1];
    TImageMetadata m = ReadImageMetadata(file, true);
    // A file without supported metadata fails with exit status 1, not as a usage error.
    if (m.Format == mfNone) RaiseError(file + ": keywords are read from JPEG, TIFF, PSD and PNG files only");
    if (p.json) {
        // JSON lists the editable keywords and the IPTC and Windows lists separately.
        std::printf("{\"file\":%s,\"keywords\":%s,\"iptc\":%s,\"windows\":%s}\n", JsonQuote(file).c_str(),
                    JsonList(m.EditableKeywords()).c_str(), JsonList(m.IptcKeywords).c_str(),
                    JsonList(m.XpKeywords).c_str());
    } else {
        for (const std::string& w : m.EditableKeywords()) std::printf("%s\n", w.c_str());
    }
    return kExitOk;
}

int KeywordsSet(const Parsed& p) {
    if (p.json) throw UsageError{"set takes no --json"};
    if (p.operands.size() < 2) throw UsageError{"missing FILE"};
    const std::string& file = p.operands[1];
    // Every operand after FILE is a keyword; none gives an empty list.
    std::vector<std::string> words(p.operands.begin() + 2, p.operands.end());
    WriteImageKeywords(file, words);
    // The count printed is read back from the file after writing, not the number of words given.
    TImageMetadata m = ReadImageMetadata(file, true);
    std::printf("%s: %zu keywords\n", file.c_str(), m.EditableKeywords().size());
    return kExitOk;
}

const CliCommand catalogue(
    "catalogue", "catalogue scan FOLDER [--recursive] [--json] | catalogue search FOLDER --tags TAGS [--all] [--json]",
    "bring the library catalogue up to date for a folder (and those below it), or list the files whose keywords or "
    "names hold every tag (tags split at blanks, '+', ',' and ';'; \"*\" matches all; --all searches the folders "
    "below too)",
    [](const Args& args) {
        Parsed p = Parse(args, true);
        // With no operands there is no subcommand to dispatch.
        if (p.operands.empty()) throw UsageError{"missing scan or search"};
        const std::string& sub = p.operands[0];
        if (sub == "scan") return Scan(p);
        if (sub == "search") return Search(p);
        throw UsageError{"unknown subcommand: " + sub};
    });

const CliCommand keywords(
    "keywords", "keywords get FILE [--json] | keywords set FILE [WORD...]",
    "show the keywords of a JPEG, TIFF or PSD file, or replace those of a JPEG or TIFF file (metadata only; no "
    "WORD removes them all)",
    [](const Args& args) {
        // Parse itself refuses --tags here.
        Parsed p = Parse(args, false);
        if (p.operands.empty()) throw UsageError{"missing get or set"};
        const std::string& sub = p.operands[0];
        if (sub == "get") return KeywordsGet(p);
        if (sub == "set") return KeywordsSet(p);
        throw UsageError{"unknown subcommand: " + sub};
    });

} // namespace
} // namespace orlenza::cli
