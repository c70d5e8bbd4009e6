// orlenza-cli info / new: inspect and create document archives.
#include "cli.h"

#include "base/error.h"
#include "base/numbers.h"
#include "base/storage.h"
#include "base/streams.h"
#include "core/document.h"
#include "core/page.h"
#include "project/auto_layout.h"
#include "project/project_file.h"
#include "shapes/bitmap_shape.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace orlenza::cli {
namespace {

std::string JsonString(const std::string& s) {
    std::string o = "\"";
    for (unsigned char c : s) {
        switch (c) {
        case '"': o += "\\\""; break;
        case '\\': o += "\\\\"; break;
        case '\n': o += "\\n"; break;
        case '\r': o += "\\r"; break;
        case '\t': o += "\\t"; break;
        default:
            if (c < 0x20) {
                char b[8];
                std::snprintf(b, sizeof b, "\\u%04x", c);
                o += b;
            } else {
                o += char(c);
            }
        }
    }
    return o + "\"";
}

// Compares the last four characters without regard to case, so "Book.OLT" counts as a project
// name; a name shorter than four characters never does.
bool EndsWithOlt(const std::string& name) {
    if (name.size() < 4) return false;
    std::string ext = name.substr(name.size() - 4);
    for (auto& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".olt";
}

// One page as info reports it: width and height in millimetres and the shape count, copied from
// the project summary.
struct PageFacts {
    double width = 0, height = 0;
    int shapes = 0;
};

int RunInfo(const Args& args) {
    TCommandLine cl(args, {{"--streams"}, {"--json"}});
    if (cl.Operands().empty()) throw UsageError{"missing FILE"};
    if (cl.Operands().size() > 1) throw UsageError{"more than one file given"};
    const std::string file = cl.Operands()[0];
    const bool streams = cl.Has("--streams"), json = cl.Has("--json");

    // Opening and closing the file only proves it can be opened, so a missing file gets the
    // "Cannot find file" message before its kind is judged.
    if (FILE* f = std::fopen(file.c_str(), "rb")) std::fclose(f);
    else RaiseError(FormatMsg("Cannot find file \"%s\"", file));
    // The kind is judged by content alone, never by the file's name.
    TProjectFileKind fileKind = DetectProjectFileKind(file);
    std::vector<TsdStreamInfo> list;
    bool isDocument = fileKind != pfkUnknown;
    std::string kind = ProjectFileKindName(fileKind);
    // Unknown files are still tried as storage archives: one that loads is reported as "storage
    // archive" with its streams, and anything else raises from LoadFromFile. For any other known
    // kind the stream list stays empty, so --streams then prints no streams.
    if (fileKind == pfkUnknown || fileKind == pfkProject || fileKind == pfkDocumentArchive) {
        TsdStorage storage;
        storage.LoadFromFile(file); // raises "File is not a storage file" for anything else
        list = storage.StreamList();
        if (fileKind == pfkUnknown) kind = "storage archive";
    }

    std::vector<PageFacts> pages;
    std::string created, modified;
    if (isDocument) {
        // Only what is printed is read: the settings and the page XML, never
        // the photos inside.
        TProjectSummary sum = ReadProjectSummary(file);
        created = sum.CreatedWithVersion;
        modified = sum.ModifiedWithVersion;
        for (auto& p : sum.Pages) pages.push_back({p.Width, p.Height, p.Shapes});
    }

    // JSON form: the version fields appear only for documents, "pages" is always present (an empty
    // array for a plain storage archive), and "streams" only with --streams. Sizes are written
    // through FloatToStr with 7 digits, the same as the text form.
    if (json) {
        std::string o = "{\"kind\":" + JsonString(kind);
        if (isDocument) {
            o += ",\"createdWithVersion\":" + JsonString(created);
            o += ",\"modifiedWithVersion\":" + JsonString(modified);
        }
        o += ",\"pages\":[";
        for (size_t i = 0; i < pages.size(); ++i) {
            if (i) o += ",";
            o += "{\"width\":" + FloatToStr(pages[i].width, 7) + ",\"height\":" + FloatToStr(pages[i].height, 7) +
                 ",\"shapes\":" + std::to_string(pages[i].shapes) + "}";
        }
        o += "]";
        if (streams) {
            o += ",\"streams\":[";
            for (size_t i = 0; i < list.size(); ++i) {
                if (i) o += ",";
                o += "{\"name\":" + JsonString(list[i].Name) + ",\"size\":" + std::to_string(list[i].Size) + "}";
            }
            o += "]";
        }
        o += "}";
        std::printf("%s\n", o.c_str());
        return kExitOk;
    }

    std::printf("%s: %s\n", file.c_str(), kind.c_str());
    if (isDocument) {
        std::printf("created with engine %s, last modified with engine %s\n", created.c_str(), modified.c_str());
        std::printf("%zu page%s\n", pages.size(), pages.size() == 1 ? "" : "s");
        for (size_t i = 0; i < pages.size(); ++i)
            std::printf("  page %zu: %s x %s mm, %d shape%s\n", i + 1, FloatToStr(pages[i].width, 7).c_str(),
                        FloatToStr(pages[i].height, 7).c_str(), pages[i].shapes, pages[i].shapes == 1 ? "" : "s");
    }
    if (streams) {
        std::printf("%zu stream%s\n", list.size(), list.size() == 1 ? "" : "s");
        for (auto& s : list) std::printf("  %-32s %lld bytes\n", s.Name.c_str(), static_cast<long long>(s.Size));
    }
    return kExitOk;
}

// A photo to place: FILE, or FILE@L,T,W,H (millimetres; default the page).
struct PhotoArg {
    std::string file;
    bool hasRect = false;
    double rect[4] = {0, 0, 0, 0};
};

PhotoArg ParsePhoto(const std::string& s) {
    PhotoArg p;
    p.file = s;
    auto at = s.rfind('@');
    if (at == std::string::npos) return p;
    std::string tail = s.substr(at + 1);
    double v[4];
    size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        size_t comma = i < 3 ? tail.find(',', start) : tail.size();
        if (comma == std::string::npos) return p; // an "@" that belongs to the file name
        auto f = ParseFloat(tail.substr(start, comma - start));
        if (!f) return p;
        v[i] = *f;
        start = comma + 1;
    }
    // The range check runs only once all four numbers have parsed, so a malformed tail is never an
    // error, only part of the name; !(v > 0) also rejects zero and negative sizes.
    if (!(v[2] > 0) || !(v[3] > 0) || v[2] > 10000 || v[3] > 10000 || std::fabs(v[0]) > 10000 ||
        std::fabs(v[1]) > 10000)
        throw UsageError{"--photo rectangle needs a positive width and height within 10 m: " + tail};
    p.file = s.substr(0, at);
    p.hasRect = true;
    for (int i = 0; i < 4; ++i) p.rect[i] = v[i];
    return p;
}

// Places each photo on page 1 as a crop shape named "Photo", its image
// embedded through the import reduction.
void PlacePhotos(TdtpDocument& doc, const std::vector<PhotoArg>& photos) {
    // Every file is checked to exist before any is decoded, so a missing file fails before
    // anything is imported.
    if (photos.empty()) return;
    RegisterCoreShapeClasses();
    RegisterBitmapShapeClasses();
    TdtpPage* page = doc.Pages(0);
    std::vector<std::string> files;
    for (const PhotoArg& p : photos) {
        if (!RegularFileExists(p.file)) RaiseError(FormatMsg("File does not exist: %s", p.file));
        files.push_back(p.file);
    }
    // The photos are decoded, reduced and encoded several at once.
    const float dpi = doc.RenderDPI();
    // files holds the paths in the same order as photos, and imported[i] is loaded into the shape
    // made for photos[i].
    std::vector<TImportedFile> imported = ImportFilesForResources(files, page->DocWidth(), page->DocHeight(), dpi);
    for (size_t i = 0; i < photos.size(); ++i) {
        const PhotoArg& p = photos[i];
        auto shape = std::make_unique<TdtpCropBitmap>();
        TdtpCropBitmap* s = shape.get();
        // The shape is handed to the page before its image is loaded. If the loaded image has no
        // size, the error leaves RunNew before anything is written.
        page->ShapeAdd(std::move(shape));
        s->SetName("Photo");
        s->SetStorage(rsEmbedded);
        if (p.hasRect) s->SetDocBounds(float(p.rect[0]), float(p.rect[1]), float(p.rect[2]), float(p.rect[3]));
        else s->SetDocBounds(0, 0, page->DocWidth(), page->DocHeight());
        s->Image().LoadFromImported(imported[i], page->DocWidth(), page->DocHeight(), dpi);
        // The encoded bytes are dropped once the resource holds them, so each imported file is not
        // kept in memory until the loop ends.
        imported[i].Bytes = {};
        const TPoint size = s->Image().ImageSize();
        if (size.X <= 0 || size.Y <= 0) RaiseError(FormatMsg("Not a picture: %s", p.file));
    }
}

// Defaults are one page of 210 x 297 mm. Operands are rejected first, then -o, --pages and --paper
// are checked before any document is built. Photos go only on page 1, and --auto-layout does
// nothing unless there are photos.
int RunNew(const Args& args) {
    TCommandLine cl(args, {{"-o", true}, {"--pages", true}, {"--paper", true}, {"--photo", true}, {"--auto-layout"}});
    if (!cl.Operands().empty()) throw UsageError{"unexpected operand " + cl.Operands()[0] + " (the file goes after -o)"};
    std::string out = cl.Value("-o").value_or("");
    int pages = cl.Int("--pages", 1);
    double w = 210, h = 297;
    if (auto paper = cl.Value("--paper")) ParseSize(*paper, w, h, "--paper");
    std::vector<PhotoArg> photos;
    for (const std::string& photo : cl.Values("--photo")) photos.push_back(ParsePhoto(photo));
    if (out.empty()) throw UsageError{"missing -o FILE"};
    if (pages < 1 || pages > kMaxPageCount)
        throw UsageError{"--pages must be between 1 and " + std::to_string(kMaxPageCount)};
    if (w > 10000 || h > 10000) throw UsageError{"--paper is larger than 10 m"};
    TdtpDocument doc;
    doc.SetDefaultPageWidth(float(w));
    doc.SetDefaultPageHeight(float(h));
    doc.SetPageCount(pages);
    PlacePhotos(doc, photos);
    if (cl.Has("--auto-layout") && !photos.empty()) {
        TdtpPage& page = *doc.Pages(0);
        std::vector<TdtpCropBitmap*> placed = PagePhotosForLayout(page);
        ApplyAutoLayout(page, placed, TAutoLayoutOptions{});
        // Clears the document's undo history once the layout has been applied, before the document
        // is saved.
        doc.UndoClear();
    }
    // A project carries its preview "thumb", as the window's saves do.
    if (EndsWithOlt(out)) SaveProjectFile(doc, out);
    else doc.SaveToFile(out);
    std::printf("%s: %d page%s of %s x %s mm\n", out.c_str(), pages, pages == 1 ? "" : "s",
                FloatToStr(w, 7).c_str(), FloatToStr(h, 7).c_str());
    return kExitOk;
}

const CliCommand info("info", "info FILE [--streams] [--json]",
                      "what a file holds: kind, engine versions, pages and their shapes, streams", RunInfo);
const CliCommand create("new", "new -o FILE [--pages N] [--paper WxH] [--photo FILE[@L,T,W,H]]... [--auto-layout]",
                        "write a new project (.olt) or document archive with N pages of W x H mm, photos on page 1; "
                        "--auto-layout arranges them as layout PROJECT --page 1 does with its defaults",
                        RunNew);

} // namespace
} // namespace orlenza::cli
