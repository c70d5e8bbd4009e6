// orlenza-cli histogram: the colour histogram of one shape of a page, as the
// histogram window shows it, and the levels its Auto-Levels switch would
// apply.
#include "cli.h"

#include "base/error.h"
#include "base/numbers.h"
#include "core/document.h"
#include "core/page.h"
#include "effects/effect_shape.h"
#include "effects/histogram.h"
#include "project/engine_setup.h"
#include "project/project_file.h"

#include <cstdio>
#include <string>

namespace orlenza::cli {
namespace {

// The 256 counts become one JSON array in level order, such as "[0,12,3,...]", with no spaces.
std::string JsonCounts(const std::array<int64_t, 256>& counts) {
    std::string o = "[";
    for (size_t i = 0; i < counts.size(); ++i) {
        if (i) o += ",";
        o += std::to_string(counts[i]);
    }
    return o + "]";
}

// The page and shape numbers are one-based. The grey counts give the auto-levels values, which are
// shown only for shapes of an effect class that have valid levels.
int RunHistogram(const Args& args) {
    TCommandLine cl(args, {{"--page", true}, {"--shape", true}, {"--json"}});
    if (cl.Operands().empty()) throw UsageError{"missing PROJECT"};
    if (cl.Operands().size() > 1) throw UsageError{"more than one PROJECT given"};
    // --shape is required outright: its default of 0 only fills the variable and is never used.
    if (!cl.Has("--shape")) throw UsageError{"missing --shape I"};
    const std::string project = cl.Operands()[0];
    const int pageNumber = cl.Int("--page", 1), shapeNumber = cl.Int("--shape", 0);
    const bool json = cl.Has("--json");
    RegisterEngineClasses();
    // An unknown file kind gets its own error here, before loading is attempted.
    if (DetectProjectFileKind(project) == pfkUnknown)
        RaiseError(FormatMsg("%s: not a project or document archive", project));
    TdtpDocument doc;
    LoadProjectFile(doc, project);
    if (pageNumber < 1 || pageNumber > doc.PageCount())
        throw UsageError{"--page must be between 1 and " + std::to_string(doc.PageCount())};
    TdtpPage* page = doc.Pages(pageNumber - 1);
    // The page is loaded before its shapes are counted or fetched.
    page->LoadPageAsNeeded();
    // A page without shapes is reported as an error, not a usage error, since no --shape value
    // could fit.
    if (page->ShapeCount() < 1) RaiseError(project + ": page " + std::to_string(pageNumber) + " has no shapes");
    if (shapeNumber < 1 || shapeNumber > page->ShapeCount())
        throw UsageError{"--shape must be between 1 and " + std::to_string(page->ShapeCount()) + " (the shapes of page " +
                         std::to_string(pageNumber) + ", from the bottom)"};
    TdtpShape* shape = page->GetShape(shapeNumber - 1);
    const TColorHistogram h = ShapeColorHistogram(*shape);
    // Auto-levels are computed from the grey (luminance) counts only, even when they will not be
    // shown.
    const TLevels levels = LevelsFromHistogram(h.Grey);
    // Auto-Levels is offered for shapes that carry effects.
    const bool levelsApply = dynamic_cast<TdtpEffectShape*>(shape) != nullptr;

    if (json) {
        std::string o = "{\"file\":" + JsonQuote(project) + ",\"page\":" + std::to_string(pageNumber) +
                        ",\"shape\":" + std::to_string(shapeNumber) + ",\"class\":" + JsonQuote(shape->ClassName()) +
                        ",\"name\":" + JsonQuote(shape->Name()) + ",\"width\":" + std::to_string(h.Width) +
                        ",\"height\":" + std::to_string(h.Height) + ",\"red\":" + JsonCounts(h.Red) +
                        ",\"green\":" + JsonCounts(h.Green) + ",\"blue\":" + JsonCounts(h.Blue) +
                        ",\"grey\":" + JsonCounts(h.Grey) + ",\"autoLevels\":";
        // autoLevels is an object only when both conditions hold; otherwise it is JSON null.
        if (levelsApply && levels.Valid)
            o += "{\"low\":" + FloatToStr(levels.Low, 7) + ",\"high\":" + FloatToStr(levels.High, 7) +
                 ",\"brightness\":" + FloatToStr(levels.Brightness, 7) + ",\"contrast\":" + FloatToStr(levels.Contrast, 7) +
                 "}";
        else
            o += "null";
        std::printf("%s}\n", o.c_str());
        return kExitOk;
    }
    std::printf("%s: page %d, shape %d (%s%s), %d x %d pixels at 1 pixel per mm\n", project.c_str(), pageNumber,
                shapeNumber, shape->ClassName(), shape->Name().empty() ? "" : (" \"" + shape->Name() + "\"").c_str(),
                h.Width, h.Height);
    if (!levelsApply)
        std::printf("auto-levels: not for this shape (it carries no effects)\n");
    else if (!levels.Valid)
        std::printf("auto-levels: nothing to stretch (the picture has one level or none)\n");
    else
        std::printf("auto-levels: 2%% at %s, 98%% at %s: brightness %s, contrast %s\n", FloatToStr(levels.Low, 4).c_str(),
                    FloatToStr(levels.High, 4).c_str(), FloatToStr(levels.Brightness, 4).c_str(),
                    FloatToStr(levels.Contrast, 4).c_str());
    std::printf("level      red    green     blue     grey   (levels with no counts left out)\n");
    // Only levels with a count in at least one channel get a row.
    for (int v = 0; v < 256; ++v) {
        if (!h.Red[v] && !h.Green[v] && !h.Blue[v] && !h.Grey[v]) continue;
        // The counts are cast to long long so that %lld matches on every platform, whatever type
        // int64_t maps to.
        std::printf("%5d %8lld %8lld %8lld %8lld\n", v, (long long)h.Red[v], (long long)h.Green[v], (long long)h.Blue[v],
                    (long long)h.Grey[v]);
    }
    return kExitOk;
}

const CliCommand histogram(
    "histogram", "histogram PROJECT --shape I [--page N] [--json]",
    "the colour histogram of shape I of page N (default 1; shapes numbered from the bottom as layers lists them), "
    "drawn with its effects at one pixel per millimetre: the counts of each red, green and blue level and the grey "
    "(luminance) counts, and the brightness and contrast the histogram window's Auto-Levels would add",
    RunHistogram);

} // namespace
} // namespace orlenza::cli
