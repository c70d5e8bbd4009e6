// orlenza-cli render: one page of a project as a PNG or JPEG image, rendered
// the way image export does and written strip by strip, so memory stays
// bounded however large the page and resolution.
#include "cli.h"

#include "base/error.h"
#include "base/numbers.h"
#include "core/document.h"
#include "core/page.h"
#include "project/engine_setup.h"
#include "project/page_export.h"
#include "project/project_file.h"
#include "shapes/bitmap_shape.h"

#include <cstdio>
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

int RunRender(const Args& args) {
    TCommandLine cl(args, {{"-o", true}, {"--page", true}, {"--dpi", true}, {"--transparent"}});
    if (cl.Operands().size() > 1) throw UsageError{"more than one project given"};
    const std::string file = cl.Operands().empty() ? std::string() : cl.Operands()[0];
    const std::string out = cl.Value("-o").value_or("");
    const int pageNumber = cl.Int("--page", 1);
    const double dpi = cl.Float("--dpi", 300);
    const bool transparent = cl.Has("--transparent");
    if (file.empty()) throw UsageError{"missing PROJECT"};
    if (out.empty()) throw UsageError{"missing -o OUT.png|jpg"};
    bool png = EndsWith(out, ".png");
    bool jpg = EndsWith(out, ".jpg") || EndsWith(out, ".jpeg");
    if (!png && !jpg) throw UsageError{"the output must end in .png, .jpg or .jpeg"};
    if (transparent && !png) throw UsageError{"--transparent needs a PNG output"};
    if (!(dpi >= 1 && dpi <= 4800)) throw UsageError{"--dpi must be between 1 and 4800"};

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
    TPoint size = ExportPageImage(*page, out, dpi, jpg, transparent);
    std::printf("%s: page %d, %d x %d pixels at %s dpi\n", out.c_str(), pageNumber, size.X, size.Y,
                FloatToStr(dpi, 7).c_str());
    return kExitOk;
}

const CliCommand render("render", "render PROJECT [--page N] [--dpi D] [--transparent] -o OUT.png|jpg",
                        "render one page of a project as a PNG or JPEG image (default page 1 at 300 dpi)",
                        RunRender);

} // namespace
} // namespace orlenza::cli
