// orlenza-cli layers: the list the layers panel shows for a page, from the
// bottom-most shape to the front-most, with each shape's caption and marks.
#include "cli.h"

#include "base/error.h"
#include "core/document.h"
#include "core/language.h"
#include "core/layer_model.h"
#include "core/page.h"
#include "project/engine_setup.h"
#include "project/project_file.h"

#include <cstdio>
#include <string>

namespace orlenza::cli {
namespace {

// Gives the JSON literals true and false.
const char* Bool(bool v) { return v ? "true" : "false"; }

// The page is made current, the layer model is rebuilt with English captions, and its entries are
// printed in model order, numbered from 1, as JSON or as aligned text.
int RunLayers(const Args& args) {
    TCommandLine cl(args, {{"--page", true}, {"--json"}});
    if (cl.Operands().empty()) throw UsageError{"missing PROJECT"};
    if (cl.Operands().size() > 1) throw UsageError{"more than one PROJECT given"};
    const std::string project = cl.Operands()[0];
    const int pageNumber = cl.Int("--page", 1);
    const bool json = cl.Has("--json");
    RegisterEngineClasses();
    if (DetectProjectFileKind(project) == pfkUnknown)
        RaiseError(FormatMsg("%s: not a project or document archive", project));
    TdtpDocument doc;
    LoadProjectFile(doc, project);
    if (pageNumber < 1 || pageNumber > doc.PageCount())
        throw UsageError{"--page must be between 1 and " + std::to_string(doc.PageCount())};
    // The model receives only the document, so the wanted page is chosen by making it current
    // before the rebuild.
    doc.SetCurrentPageIndex(pageNumber - 1);

    // The built-in English texts: the captions the panel shows in English.
    TLanguages languages;
    // The lambda holds languages by reference. languages is declared before model, so it outlives
    // the model.
    TLayerModel model(doc, [&languages](std::string_view c) { return languages.Text(c); });
    // Entries exist only after Rebuild, so Count and Entry are read after this call.
    model.Rebuild();

    if (json) {
        std::string o = "{\"file\":" + JsonQuote(project) + ",\"page\":" + std::to_string(pageNumber) + ",\"layers\":[";
        for (int i = 0; i < model.Count(); ++i) {
            const TLayerEntry& e = model.Entry(i);
            if (i) o += ",";
            // Shape numbers are the model index + 1.
            o += "{\"shape\":" + std::to_string(i + 1) + ",\"caption\":" + JsonQuote(e.Caption) +
                 ",\"class\":" + JsonQuote(e.ClassName) + ",\"name\":" + JsonQuote(e.Name) + ",\"text\":" + Bool(e.IsText) +
                 ",\"visible\":" + Bool(e.Visibility) + ",\"locked\":" + Bool(e.Locked) +
                 ",\"outlined\":" + Bool(e.Outlined) + ",\"selected\":" + Bool(e.Selected) + "}";
        }
        o += "]}";
        std::printf("%s\n", o.c_str());
        return kExitOk;
    }
    std::printf("%s: page %d, %d shape%s, from the bottom\n", project.c_str(), pageNumber, model.Count(),
                model.Count() == 1 ? "" : "s");
    for (int i = 0; i < model.Count(); ++i) {
        const TLayerEntry& e = model.Entry(i);
        std::string marks = e.Visibility ? "visible" : "hidden";
        if (e.Locked) marks += ", locked";
        if (e.Outlined) marks += ", outlined";
        if (e.Selected) marks += ", selected";
        // The marks first, so that a long caption (a text's) leaves the columns straight.
        std::printf("  %3d  %-26s %s  (%s%s)\n", i + 1, marks.c_str(), e.Caption.c_str(), e.ClassName.c_str(),
                    e.Name.empty() ? "" : (" \"" + e.Name + "\"").c_str());
    }
    return kExitOk;
}

const CliCommand layers(
    "layers", "layers PROJECT [--page N] [--json]",
    "the shapes of page N (default 1) as the layers panel lists them, from the bottom (shape 1, the numbering "
    "of place --target and save-style --shape) to the front: the caption, the class and name, and the marks "
    "visible or hidden, locked (not selectable) and outlined (not movable)",
    RunLayers);

} // namespace
} // namespace orlenza::cli
