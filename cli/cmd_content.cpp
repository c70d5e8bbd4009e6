// orlenza-cli add / dump: put shapes described in XML (with their effects)
// onto a page of a project, and print a page's XML as it is stored, so that
// any content can be built and checked without the window.
#include "cli.h"

#include "base/error.h"
#include "base/numbers.h"
#include "base/xmlcodec.h"
#include "core/app_folders.h"
#include "core/app_settings.h"
#include "core/document.h"
#include "core/ini_file.h"
#include "core/page.h"
#include "core/project_session.h"
#include "effects/effect_registry.h"
#include "effects/effect_shape.h"
#include "effects/texture_effect.h"
#include "project/engine_setup.h"
#include "project/project_file.h"
#include "metafile/metafile_shape.h"
#include "shapes/bitmap_shape.h"

#include <QFile>
#include <QString>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace orlenza::cli {
namespace {

namespace fs = std::filesystem;

// Shape files are small; anything larger is refused before it is read.
constexpr int64_t kMaxShapeFile = int64_t(256) << 20;
constexpr int64_t kMaxInflatedShapeFile = int64_t(1) << 30;

std::string ReadWholeFile(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) RaiseError(FormatMsg("File does not exist: %s", path));
    auto size = fs::file_size(path, ec);
    if (ec || int64_t(size) > kMaxShapeFile) RaiseError(FormatMsg("%s: the file is too large for a shape file", path));
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) RaiseError(FormatMsg("%s: cannot be read", path));
    return bytes;
}

// The XML text of a shape file: plain XML (a byte-order mark allowed), or an
// objects file's zlib stream of it.
std::string ShapeFileText(const std::string& path) {
    std::string bytes = ReadWholeFile(path);
    size_t i = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (i < bytes.size() && std::strchr(" \t\r\n", bytes[i])) ++i;
    if (i < bytes.size() && bytes[i] == '<') return bytes.substr(i);
    try {
        return ZlibInflate(bytes, kMaxInflatedShapeFile);
    } catch (const std::exception&) {
        RaiseError(FormatMsg("%s: neither XML nor a compressed objects file", path));
    }
}

// Where a shape element sits, for messages: "Shape 2", "Shape 2/Shape 1".
struct TShapeSpot {
    TXmlNode Node;
    std::string Name;
};

// The shape elements the file describes: "Shape" elements as a page stream
// holds them (at the top, or inside one root such as a dumped page), or the
// one shape of an objects file (root "NowyShape", or its elements without a
// root) or of a copied shape (root "shape"); a group's own "Shape" children
// stay inside it.
std::vector<TShapeSpot> ShapeElements(const pugi::xml_document& doc, const std::string& file) {
    TXmlNode wrapper = doc.document_element();
    std::vector<TXmlNode> top;
    for (TXmlNode c = wrapper.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) top.push_back(c);
    std::vector<TShapeSpot> out;
    auto addShapes = [&](TXmlNode parent) {
        int k = 0;
        for (TXmlNode c = parent.child("Shape"); c; c = c.next_sibling("Shape")) out.push_back({c, "Shape " + std::to_string(++k)});
    };
    bool allShapes = !top.empty();
    for (TXmlNode t : top) allShapes = allShapes && std::strcmp(t.name(), "Shape") == 0;
    const bool single = top.size() == 1;
    const bool objectRoot = single && (std::strcmp(top[0].name(), "NowyShape") == 0 || std::strcmp(top[0].name(), "shape") == 0);
    if (wrapper.child("ClassName")) out.push_back({wrapper, "<NowyShape>"});
    else if (allShapes) addShapes(wrapper);
    else if (objectRoot || (single && !top[0].child("Shape") && top[0].child("ClassName")))
        out.push_back({top[0], std::string("<") + top[0].name() + ">"});
    else if (single) addShapes(top[0]);
    if (out.empty()) RaiseError(file + ": no \"Shape\" element (nor an objects file's shape)");
    return out;
}

// Every class the file names must be one this program knows: a misspelt
// class would otherwise load as a plain shape or an inert effect.
void CheckClasses(TXmlNode node, const std::string& where, const std::string& file) {
    std::string cls = ReadString(node, "ClassName", "");
    if (cls.empty()) RaiseError(file + ": " + where + ": no \"ClassName\"");
    if (FindShapeClass(cls).FClassName != cls)
        RaiseError(file + ": " + where + ": unknown shape class \"" + cls + "\"");
    int e = 0;
    for (TXmlNode c = node.child("Effect"); c; c = c.next_sibling("Effect")) {
        std::string ecls = ReadString(c, "ClassName", "");
        ++e;
        if (!FindEffectClass(ecls))
            RaiseError(file + ": " + where + ", Effect " + std::to_string(e) + ": unknown effect class \"" + ecls + "\"");
    }
    int k = 0;
    for (TXmlNode c = node.child("Shape"); c; c = c.next_sibling("Shape"))
        CheckClasses(c, where + "/Shape " + std::to_string(++k), file);
}

// Relative "FileName"s name files beside the shape file.
void ResolveFileNames(TXmlNode node, const fs::path& base) {
    struct Walker : pugi::xml_tree_walker {
        const fs::path& Base;
        explicit Walker(const fs::path& b) : Base(b) {}
        bool for_each(pugi::xml_node& n) override {
            if (n.type() != pugi::node_element || std::strcmp(n.name(), "FileName") != 0) return true;
            std::string f = n.text().get();
            if (!f.empty() && fs::path(f).is_relative()) n.text().set((Base / f).lexically_normal().string().c_str());
            return true;
        }
    } walker(base);
    node.traverse(walker);
}

// The photos of a loaded shape tree whose image names a file but holds no
// data are filled from the file through the import reduction, keeping the
// place, size and crop the XML gave them.
void LoadReferencedImages(TdtpShape& s, TdtpDocument& doc, const TdtpPage& page, const std::string& where) {
    if (auto* b = dynamic_cast<TdtpBitmapShape*>(&s)) {
        TdtpBitmapResource& img = b->Image();
        if (img.IsEmpty() && !img.FileName().empty()) {
            const std::string file = img.FileName(); // loading clears the resource's own
            std::error_code ec;
            if (!fs::is_regular_file(file, ec)) RaiseError(where + ": " + FormatMsg("File does not exist: %s", file));
            const float l = s.DocLeft(), t = s.DocTop(), w = s.DocWidth(), h = s.DocHeight(), a = s.DocAngle();
            auto* crop = dynamic_cast<TdtpCropBitmap*>(&s);
            const TRect cropRect = crop ? crop->CropRect() : TRect();
            const bool aspect = s.PreserveAspect();
            img.SetStorage(rsEmbedded);
            img.LoadFromFile(file, page.DocWidth(), page.DocHeight(), doc.RenderDPI());
            if (img.IsEmpty()) RaiseError(where + ": " + FormatMsg("Not a picture: %s", file));
            if (w > 0 && h > 0) s.SetDocBoundsAndAngle(l, t, w, h, a);
            if (crop && cropRect.Right > cropRect.Left && cropRect.Bottom > cropRect.Top) crop->SetCropRect(cropRect);
            if (aspect) s.FixAspectRatio();
        }
    }
    // Metafiles named by file are embedded as they are; a shape without a
    // size takes the picture's.
    if (auto* m = dynamic_cast<TdtpExposedMetafile*>(&s)) {
        TdtpResource& img = m->Image();
        if (img.IsEmpty() && !img.FileName().empty()) {
            const std::string file = img.FileName();
            std::error_code ec;
            if (!fs::is_regular_file(file, ec)) RaiseError(where + ": " + FormatMsg("File does not exist: %s", file));
            img.SetStorage(rsEmbedded);
            img.LoadFromFile(file, page.DocWidth(), page.DocHeight(), doc.RenderDPI());
            m->Picture(); // raises for a file that is not a metafile
        }
    }
    // Texture pictures named by file are embedded as they are (a texture is
    // tiled at its own resolution, so it is not reduced).
    if (auto* es = dynamic_cast<TdtpEffectShape*>(&s)) {
        for (int i = 0; i < es->EffectCount(); ++i) {
            auto* t = dynamic_cast<TdtpTextureEffect*>(es->Effects(i));
            if (!t || !t->Texture().IsEmpty() || t->Texture().FileName().empty()) continue;
            const std::string file = t->Texture().FileName();
            const std::string at = where + ", Effect " + std::to_string(i + 1);
            std::error_code ec;
            if (!fs::is_regular_file(file, ec)) RaiseError(at + ": " + FormatMsg("File does not exist: %s", file));
            t->Texture().SetStorage(rsEmbedded);
            t->LoadTextureFromFile(file);
            if (t->Texture().IsEmpty()) RaiseError(at + ": " + FormatMsg("Not a picture: %s", file));
        }
    }
    // Pictures of effects (frames, mask pictures) are taken as they are:
    // their borders and grey levels must not be re-encoded lossily.
    if (auto* es = dynamic_cast<TdtpEffectShape*>(&s)) {
        for (int i = 0; i < es->EffectCount(); ++i) {
            std::vector<TdtpResource*> resources;
            es->Effects(i)->CollectResources(resources);
            const std::string at = where + ", Effect " + std::to_string(i + 1);
            for (TdtpResource* r : resources) {
                if (!r->IsEmpty() || r->FileName().empty()) continue;
                const std::string file = r->FileName();
                std::error_code ec;
                if (!fs::is_regular_file(file, ec)) RaiseError(at + ": " + FormatMsg("File does not exist: %s", file));
                r->SetStorage(rsEmbedded);
                bool picture = false;
                try {
                    r->LoadFromFile(file);
                    picture = !r->IsEmpty();
                    if (auto* b = dynamic_cast<TdtpBitmapResource*>(r); b && picture) {
                        TResourceAccess access(*b);
                        picture = b->Bitmap() && !b->Bitmap()->Empty();
                    }
                } catch (const std::bad_alloc&) {
                    throw;
                } catch (const std::exception&) {
                    picture = false;
                }
                if (!picture) RaiseError(at + ": " + FormatMsg("Not a picture: %s", file));
                es->Effects(i)->Refresh();
            }
        }
    }
    int k = 0;
    for (auto& c : s.ShapeList()) LoadReferencedImages(*c, doc, page, where + "/Shape " + std::to_string(++k));
}

TAppFolders Folders() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    QString programDir = ec ? QString(".") : QFile::decodeName(exe.parent_path().string().c_str());
    return TAppFolders::Compute(programDir);
}

std::string Path(const QString& p) { return QFile::encodeName(p).toStdString(); }

int RunAdd(const Args& args) {
    TCommandLine cl(args, {{"--page", true}});
    if (cl.Operands().size() > 2) throw UsageError{"more than one FILE given"};
    const std::string project = cl.Operands().size() > 0 ? cl.Operands()[0] : std::string();
    const std::string file = cl.Operands().size() > 1 ? cl.Operands()[1] : std::string();
    int pageNumber = cl.Int("--page", 1);
    if (project.empty()) throw UsageError{"missing PROJECT"};
    if (file.empty()) throw UsageError{"missing FILE"};
    RegisterEngineClasses();

    // Everything is read and checked before the project is touched. A
    // metafile becomes a clipart shape of its own; any other FILE holds shapes.
    std::unique_ptr<TdtpExposedMetafile> clipart;
    if (IsMetafileFileName(file)) {
        try {
            clipart = NewMetafileShapeFromFile(file);
        } catch (const EdtpError& e) {
            RaiseError(file + ": " + e.what());
        }
    }
    pugi::xml_document x;
    if (!clipart) {
        std::string text = ShapeFileText(file);
        // An XML declaration may open the file; the rest is wrapped so that
        // several top-level "Shape" elements parse as one document.
        if (text.compare(0, 5, "<?xml") == 0) {
            size_t end = text.find("?>");
            text.erase(0, end == std::string::npos ? text.size() : end + 2);
        }
        try {
            XmlFromString(x, "<orlenza-shapes>" + text + "</orlenza-shapes>");
        } catch (const std::exception& e) {
            RaiseError(file + ": " + e.what());
        }
    }
    std::vector<TShapeSpot> spots;
    if (!clipart) {
        spots = ShapeElements(x, file);
        for (const TShapeSpot& s : spots) CheckClasses(s.Node, s.Name, file);
        ResolveFileNames(x.document_element(), fs::absolute(file).parent_path());
    }

    TProjectFileKind kind = DetectProjectFileKind(project);
    if (kind == pfkUnknown) RaiseError(FormatMsg("%s: not a project or document archive", project));
    TAppFolders folders = Folders();
    TAppSettings settings;
    {
        TIniFile ini;
        ini.LoadFromFile(Path(folders.SettingsFile()));
        settings.Load(ini);
    }
    TdtpDocument doc;
    TProjectSession session(doc, settings);
    if (kind == pfkDocumentArchive) LoadProjectFile(doc, project);
    else session.OpenProject(project);
    if (pageNumber < 1 || pageNumber > doc.PageCount())
        throw UsageError{"--page must be between 1 and " + std::to_string(doc.PageCount())};
    TdtpPage* page = doc.Pages(pageNumber - 1);
    page->LoadPageAsNeeded();

    std::vector<std::string> added;
    if (clipart) {
        // At its own size, centred on the page, on top.
        clipart->SetName("Clipart");
        clipart->SetDocLeftTop((page->DocWidth() - clipart->DocWidth()) / 2,
                               (page->DocHeight() - clipart->DocHeight()) / 2);
        added.push_back(FormatMsg("TdtpExposedMetafile \"Clipart\" (%s mm)",
                                  FloatToStr(clipart->DocWidth(), 4) + " x " + FloatToStr(clipart->DocHeight(), 4)));
        page->ShapeAdd(std::move(clipart));
    }
    for (const TShapeSpot& spot : spots) {
        std::string where = file + ": " + spot.Name;
        auto owned = CreateShapeByClassName(ReadString(spot.Node, "ClassName", ""));
        TdtpShape* s = owned.get();
        page->ShapeAdd(std::move(owned));
        try {
            s->LoadFromXml(spot.Node);
            s->AfterLoad();
            LoadReferencedImages(*s, doc, *page, where);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& e) {
            std::string msg = e.what();
            RaiseError(msg.rfind(where, 0) == 0 ? msg : where + ": " + msg);
        }
        s->Regenerate();
        std::string label = s->ClassName();
        if (!s->Name().empty()) label += " \"" + s->Name() + "\"";
        if (auto* es = dynamic_cast<TdtpEffectShape*>(s); es && es->EffectCount() > 0) {
            label += " with ";
            for (int i = 0; i < es->EffectCount(); ++i)
                label += (i ? ", " : "") + es->Effects(i)->EffectName();
        }
        added.push_back(label);
    }

    if (kind == pfkDocumentArchive) doc.SaveToFile(project);
    else session.SaveProject(project);
    std::printf("%s: page %d: %zu shape%s added\n", project.c_str(), pageNumber, added.size(),
                added.size() == 1 ? "" : "s");
    for (auto& a : added) std::printf("  %s\n", a.c_str());
    return kExitOk;
}

int RunDump(const Args& args) {
    TCommandLine cl(args, {{"--page", true}, {"--index"}});
    if (cl.Operands().size() > 1) throw UsageError{"more than one PROJECT given"};
    const std::string project = cl.Operands().empty() ? std::string() : cl.Operands()[0];
    int pageNumber = cl.Int("--page", 1);
    const bool index = cl.Has("--index"), pageGiven = cl.Has("--page");
    if (project.empty()) throw UsageError{"missing PROJECT"};
    if (index && pageGiven) throw UsageError{"--index and --page exclude each other"};
    RegisterEngineClasses();
    TdtpDocument doc;
    LoadProjectFile(doc, project);
    std::string stream = "Index.xml";
    if (!index) {
        if (pageNumber < 1 || pageNumber > doc.PageCount())
            throw UsageError{"--page must be between 1 and " + std::to_string(doc.PageCount())};
        stream = PageStreamName(pageNumber);
    }
    if (!doc.ArchiveStreamExists(stream)) RaiseError(FormatMsg("%s: no stream \"" + stream + "\"", project));
    std::string text = doc.ArchiveReadStream(stream);
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (!text.empty() && text.back() != '\n') std::fputc('\n', stdout);
    return kExitOk;
}

const CliCommand add("add", "add PROJECT [--page N] FILE",
                     "insert the shapes FILE describes into page N (default 1) and save the project: \"Shape\" "
                     "elements as a page stream holds them, with their effects, or an objects file (.ols), or a "
                     "metafile (.emf, .wmf) placed as a clipart at its own size in the page's centre; images "
                     "named by \"FileName\" (relative to FILE) are embedded, photos through the import reduction, the "
                     "pictures of textures, frames and masks as they are",
                     RunAdd);
const CliCommand dump("dump", "dump PROJECT [--page N | --index]",
                      "print the XML of page N (default 1) as the project stores it, or its \"Index.xml\"", RunDump);

} // namespace
} // namespace orlenza::cli
