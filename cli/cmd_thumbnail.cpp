// orlenza-cli thumbnail: the picture a file manager shows for a project (the
// freedesktop thumbnailer runs it). The project's own stored preview serves
// when it is at least as large as asked; otherwise page 1 is rendered at the
// size; a project without a usable preview and without a page that renders
// fails. The project is outside input: it goes through the same checked
// readers as opening it, and the picture is never larger than asked.
#include "cli.h"

#include "base/error.h"
#include "core/document.h"
#include "core/page.h"
#include "core/thumbnail.h"
#include "images/image_codecs.h"
#include "project/engine_setup.h"
#include "project/project_file.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

namespace orlenza::cli {
namespace {

constexpr int kMaxThumbnail = 2048;

// Page 1 rendered to fit size x size (white around the page's aspect).
bool RenderFirstPage(const std::string& project, int size, TBitmap32& out) {
    RegisterEngineClasses();
    TdtpDocument doc;
    LoadProjectFile(doc, project);
    if (doc.PageCount() < 1) return false;
    int w = 0, h = 0;
    ProjectPreviewSize(doc.Pages(0)->PageWidth(), doc.Pages(0)->PageHeight(), w, h);
    const double k = double(size) / std::max(w, h);
    return RenderProjectPreview(doc, std::max(1, int(w * k + 0.5)), std::max(1, int(h * k + 0.5)), out);
}

int RunThumbnail(const Args& args) {
    TCommandLine cl(args, {{"--size", true}});
    if (cl.Operands().size() != 2) throw UsageError{"expected IN and OUT"};
    const std::string in = cl.Operands()[0], out = cl.Operands()[1];
    const int size = cl.Int("--size", 256);
    if (size < 1 || size > kMaxThumbnail)
        throw UsageError{"--size must be between 1 and " + std::to_string(kMaxThumbnail)};
    if (DetectProjectFileKind(in) == pfkUnknown) RaiseError(FormatMsg("%s: not a project", in));

    TBitmap32 picture, stored;
    const bool haveStored = ReadProjectPreview(in, stored) && !stored.Empty();
    if (haveStored && std::max(stored.Width(), stored.Height()) >= size) {
        picture = FitInto(stored, size, size);
    } else {
        bool rendered = false;
        try {
            rendered = RenderFirstPage(in, size, picture);
        } catch (const EdtpError&) {
            if (!haveStored) throw;
        }
        // A preview smaller than asked still beats none.
        if (!rendered && haveStored) picture = stored;
        if (!rendered && !haveStored) RaiseError(FormatMsg("%s: the project has no page to show", in));
    }
    const TBytes png = EncodePng(picture, 6, false, false);
    std::ofstream f(out, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    f.close();
    if (!f) RaiseError(FormatMsg("Cannot write %s", out));
    return kExitOk;
}

const CliCommand thumbnail(
    "thumbnail", "thumbnail PROJECT OUT.png [--size N]",
    "write the picture a file manager shows for a project: a PNG whose larger side is N pixels (default 256, "
    "at most 2048), from the project's stored preview, or page 1 rendered when the preview is smaller or missing",
    RunThumbnail);

} // namespace
} // namespace orlenza::cli
