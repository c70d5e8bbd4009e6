// Templates: projects in the program's "new" folder, by category, each with
// its photo places ("Photo" shapes holding a placeholder picture until the
// creator puts the user's photos in), a background from the starter
// backgrounds, cliparts and texts, made for one of the six paper formats in
// one orientation. Beside each ".olt" the chooser's picture (".jpg"): the
// template filled with sample photos by the creator's own code, so that it
// shows what the user will get.
#include "output.h"
#include "paint.h"

#include "base/error.h"
#include "base/numbers.h"
#include "base/xmlcodec.h"
#include "core/app_settings.h"
#include "core/companion_file.h"
#include "core/creator.h"
#include "core/document.h"
#include "core/page.h"
#include "core/paper_formats.h"
#include "core/place_items.h"
#include "core/project_session.h"
#include "core/shape.h"
#include "images/image_codecs.h"
#include "metafile/metafile_shape.h"
#include "project/project_file.h"
#include "shapes/bitmap_shape.h"

#include <filesystem>

namespace orlenza::content {

namespace {

namespace fs = std::filesystem;

// Positions and sizes are fractions of the page's width and height, so a
// layout reads the same on every format.
struct TSlot {
    // L and W are fractions of the page's width and T and H of its height; Angle is passed to
    // SetDocBoundsAndAngle as it stands.
    float L, T, W, H;
    float Angle = 0;
    std::string Style; // effect snippets ("Effect" elements) applied to the photo
};
struct TClip {
    std::string File; // relative to the program folder
    float L, T, W;    // the height follows the picture's aspect
    float Angle = 0;
};
struct TText {
    std::string ClassName; // TdtpPolygonText, TdtpCurvedText
    std::string Text;
    float L, T, W, H;      // box; the font is sized from H
    std::string Font, Color, Extra;
};
struct TTemplate {
    std::string Category, Name;
    // Indexes kFixedPapers as Format - 1, so Format must be 1..6.
    int Format;    // 1..6: kFixedPapers
    bool Portrait; // the second orientation swaps width and height
    std::string Background;
    std::vector<TSlot> Photos;
    std::vector<TClip> Cliparts;
    std::vector<TText> Texts;
    std::vector<std::string> Keywords;
};

// These are effect snippets for TSlot::Style. A slot concatenates several of them, and AddStyle
// wraps them under one root before parsing.
const char* kShadow =
    "<Effect><ClassName>TdtpShadowEffect</ClassName><Enabled>true</Enabled><DeltaS>1.5</DeltaS><DeltaX>1</DeltaX>"
    "<DeltaY>1</DeltaY><Blur>1.8</Blur><Intensity>0.5</Intensity><Color>$00000000</Color></Effect>";
const char* kWhiteBorder =
    "<Effect><ClassName>TdtpFrameEffect</ClassName><Enabled>true</Enabled><FillAlpha>255</FillAlpha>"
    "<FillColor>$00FFFFFF</FillColor><FrameWidth>0</FrameWidth><FrameSpacing>2.5</FrameSpacing>"
    "<FrameRadius>0</FrameRadius><FrameColor>$00E0E0E0</FrameColor><FillMethod>0</FillMethod></Effect>";
const char* kInstant =
    "<Effect><ClassName>TdtpFrameEffect</ClassName><Enabled>true</Enabled><FillAlpha>255</FillAlpha>"
    "<FillColor>$00F8FAFA</FillColor><FrameWidth>8</FrameWidth><FrameSpacing>2.5</FrameSpacing>"
    "<FrameRadius>0</FrameRadius><FrameColor>$00F8FAFA</FrameColor><FillMethod>0</FillMethod></Effect>";
const char* kOval =
    "<Effect><ClassName>TdtpMaskEffect</ClassName><Enabled>true</Enabled><Mask Index=\"1\">"
    "<ClassName>TdtpPolygonMask</ClassName><Enabled>true</Enabled><FlipAlphaChannel>false</FlipAlphaChannel>"
    "<Operation>0</Operation><Left>0</Left><Top>0</Top><Width>1</Width><Height>1</Height><Rotation>0</Rotation>"
    "<Shape>0</Shape><Style>3</Style></Mask><Mask Index=\"2\"><ClassName>TdtpFeatherMask</ClassName>"
    "<Enabled>true</Enabled><FlipAlphaChannel>false</FlipAlphaChannel><Operation>3</Operation>"
    "<Feather>0.02</Feather></Mask></Effect>";

// shadow is a std::string so the snippets can be joined with +. Four squares uses the shadow on
// its own.
std::vector<TTemplate> Templates() {
    const std::string shadow = kShadow;
    return {
        {"Holidays", "Postcard", 2, false, "backgrounds/Gradients/Blue sky.jpg",
         {{0.05f, 0.08f, 0.58f, 0.76f, 0, std::string(kWhiteBorder) + shadow},
          {0.66f, 0.42f, 0.29f, 0.42f, 4, std::string(kWhiteBorder) + shadow}},
         {{"cliparts/Nature/Sun.emf", 0.74f, 0.04f, 0.16f}},
         {{"TdtpPolygonText", "Greetings!", 0.62f, 0.86f, 0.36f, 0.11f, "DejaVu Serif", "$00804010", ""}},
         {"postcard", "holiday", "summer"}},
        {"Holidays", "Summer collage", 3, false, "backgrounds/Gradients/Mint breeze.jpg",
         {{0.04f, 0.06f, 0.44f, 0.56f, -3, std::string(kWhiteBorder) + shadow},
          {0.52f, 0.06f, 0.44f, 0.56f, 3, std::string(kWhiteBorder) + shadow},
          {0.3f, 0.5f, 0.4f, 0.44f, 0, std::string(kWhiteBorder) + shadow}},
         {{"cliparts/Nature/Flower.emf", 0.06f, 0.66f, 0.16f}, {"cliparts/Nature/Butterfly.emf", 0.78f, 0.66f, 0.16f}},
         {},
         {"collage", "summer", "three photos"}},
        {"Family", "Classic portrait", 1, true, "backgrounds/Textures/Cream paper.jpg",
         {{0.12f, 0.08f, 0.76f, 0.66f, 0, std::string(kOval) + shadow}},
         {},
         {{"TdtpPolygonText", "Our family", 0.1f, 0.8f, 0.8f, 0.1f, "DejaVu Serif", "$00305070",
           "<Font><Italic>true</Italic></Font>"}},
         {"portrait", "oval", "family"}},
        {"Family", "Four squares", 4, true, "backgrounds/Textures/Linen.jpg",
         {{0.06f, 0.05f, 0.42f, 0.3f, 0, shadow}, {0.52f, 0.05f, 0.42f, 0.3f, 0, shadow},
          {0.06f, 0.4f, 0.42f, 0.3f, 0, shadow}, {0.52f, 0.4f, 0.42f, 0.3f, 0, shadow}},
         {{"cliparts/Shapes/Heart.emf", 0.45f, 0.76f, 0.1f}},
         {{"TdtpPolygonText", "Together", 0.1f, 0.86f, 0.8f, 0.08f, "DejaVu Sans", "$00404040", ""}},
         {"grid", "four photos", "family"}},
        {"Celebrations", "Birthday", 5, false, "backgrounds/Patterns/Polka dots.jpg",
         {{0.05f, 0.22f, 0.34f, 0.5f, -4, std::string(kInstant) + shadow},
          {0.4f, 0.3f, 0.24f, 0.36f, 2, std::string(kInstant) + shadow},
          {0.68f, 0.2f, 0.27f, 0.4f, 5, std::string(kInstant) + shadow}},
         {{"cliparts/Celebrations/Balloons.emf", 0.01f, 0.01f, 0.2f},
          {"cliparts/Celebrations/Birthday cake.emf", 0.78f, 0.7f, 0.16f},
          {"cliparts/Celebrations/Confetti.png", 0.38f, 0.0f, 0.26f}},
         {{"TdtpCurvedText", "Happy Birthday", 0.25f, 0.03f, 0.5f, 0.13f, "DejaVu Sans", "$004030D0",
           "<Font><Bold>true</Bold></Font><CurveAngle>35</CurveAngle><TransformMethod>1</TransformMethod>"}},
         {"birthday", "party", "celebration"}},
        {"Celebrations", "Wedding", 5, true, "backgrounds/Textures/Marble.jpg",
         {{0.14f, 0.06f, 0.72f, 0.48f, 0, std::string(kOval) + shadow},
          {0.3f, 0.58f, 0.4f, 0.27f, 0, std::string(kOval) + shadow}},
         {{"cliparts/Shapes/Heart.emf", 0.08f, 0.56f, 0.14f}, {"cliparts/Shapes/Heart.emf", 0.78f, 0.62f, 0.12f}},
         {{"TdtpPolygonText", "Forever", 0.15f, 0.87f, 0.7f, 0.08f, "DejaVu Serif", "$00307090",
           "<Font><Italic>true</Italic></Font>"}},
         {"wedding", "love", "elegant"}},
        {"Albums", "Panorama", 6, false, "backgrounds/Textures/Wood planks.jpg",
         {{0.04f, 0.05f, 0.92f, 0.5f, 0, std::string(kWhiteBorder) + shadow},
          {0.04f, 0.62f, 0.29f, 0.32f, 0, std::string(kWhiteBorder) + shadow},
          {0.355f, 0.62f, 0.29f, 0.32f, 0, std::string(kWhiteBorder) + shadow},
          {0.67f, 0.62f, 0.29f, 0.32f, 0, std::string(kWhiteBorder) + shadow}},
         {},
         {},
         {"panorama", "album", "travel"}},
        {"Albums", "Instant prints", 2, true, "backgrounds/Textures/Cream paper.jpg",
         {{0.1f, 0.05f, 0.62f, 0.3f, -5, std::string(kInstant) + shadow},
          {0.28f, 0.36f, 0.62f, 0.3f, 4, std::string(kInstant) + shadow},
          {0.12f, 0.66f, 0.62f, 0.28f, -2, std::string(kInstant) + shadow}},
         {{"cliparts/Scrapbook/Washi tape.png", 0.55f, 0.02f, 0.34f, 20}},
         {},
         {"instant", "scrapbook", "retro"}},
    };
}

// A resource keeps the name of the file it came from; the generator's own
// folders mean nothing on the user's machine (and would make two runs
// differ), so only the bare name stays.
void KeepBareName(TdtpResource& r) {
    r.SetFileName(fs::path(r.FileName()).filename().string());
    r.SetRelativeFileName("");
}

// Strips the folder names from each bitmap and metafile resource on the page, and resets every
// shape's tag to 0.
void KeepBareNames(TdtpPage& page) {
    for (int i = 0; i < page.ShapeCount(); ++i) {
        TdtpShape* s = page.GetShape(i);
        if (auto* b = dynamic_cast<TdtpBitmapShape*>(s)) KeepBareName(b->Image());
        if (auto* m = dynamic_cast<TdtpExposedMetafile*>(s)) KeepBareName(m->Image());
        s->SetTag(0);
    }
}

// Empty effects change nothing. The snippets are wrapped in one element so that several Effect
// siblings parse as one document, and a parse failure raises with the snippet.
void AddStyle(TdtpShape& shape, const std::string& effects) {
    if (effects.empty()) return;
    pugi::xml_document d;
    if (!d.load_string(("<Stylik>" + effects + "</Stylik>").c_str())) RaiseError("bad style: " + effects);
    ApplyEffectStyle(shape, d.child("Stylik"));
}

} // namespace

void MakeTemplates(TOutput& out) {
    // Sample photos and placeholder pictures go to a work folder under the root, which is removed
    // once every template is saved and previewed.
    const std::string work = ".work-templates/";
    std::vector<std::string> samples;
    for (int v = 0; v < 4; ++v)
        samples.push_back(out.Jpeg(work + "sample" + std::to_string(v) + ".jpg", SamplePhoto(v, 1200, 800), 90));
    // n counts photo places across all templates, so each placeholder file gets its own name.
    int n = 0;
    for (const TTemplate& t : Templates()) {
        const TFixedPaper& paper = kFixedPapers[t.Format - 1];
        // Portrait swaps the paper's sides, so the page takes the paper's height as its width.
        const float w = t.Portrait ? paper.Height : paper.Width, h = t.Portrait ? paper.Width : paper.Height;
        TdtpDocument doc;
        doc.SetDefaultPageWidth(w);
        doc.SetDefaultPageHeight(h);
        doc.SetPageCount(1);
        TdtpPage* page = doc.Pages(0);
        PutBackground(doc, out.Full(t.Background));
        for (const TSlot& s : t.Photos) {
            auto photo = std::make_unique<TdtpCropBitmap>();
            TdtpCropBitmap* p = photo.get();
            // The page takes ownership, and p still points at the same shape, which is set up
            // through it.
            page->ShapeAdd(std::move(photo));
            p->SetName("Photo");
            p->SetDocBoundsAndAngle(s.L * w, s.T * h, s.W * w, s.H * h, s.Angle);
            const std::string place = work + "place" + std::to_string(n++) + ".jpg";
            // Placeholders are drawn at 4 pixels per page unit, truncated: a slot 0.58 wide on a
            // page 150 wide is 87 units, so 348 pixels.
            out.Jpeg(place, PlaceholderPicture(int(s.W * w * 4), int(s.H * h * 4)), 90);
            p->Image().LoadFromFile(out.Full(place));
            AddStyle(*p, s.Style);
        }
        for (const TClip& c : t.Cliparts) {
            const std::string file = out.Full(c.File);
            std::unique_ptr<TdtpShape> shape;
            // Metafile cliparts are made as shapes and added after sizing. Picture cliparts are
            // put on the page by the drop routine itself, so their branch ends with continue and
            // never reaches ShapeAdd.
            if (IsMetafileName(file)) {
                shape = MakeMetafileShape(file, {c.L * w, c.T * h});
            } else {
                // A picture clipart is placed as a drop places it, then sized.
                TdtpShape* placed = AcceptFileDropPF(*page, file, {c.L * w, c.T * h}, nullptr, skClipart, false, {});
                // The height follows the aspect of the size the drop gave, and the 0.001 floor
                // avoids dividing by zero. A clipart width of 0.16 on a page 200 wide is 32 units,
                // and a dropped size of 100 × 50 makes it 16 high.
                const float aspect = placed->DocHeight() / std::max(placed->DocWidth(), 0.001f);
                placed->SetTag(0);
                placed->SetDocBoundsAndAngle(c.L * w, c.T * h, c.W * w, c.W * w * aspect, c.Angle);
                continue;
            }
            const float aspect = shape->DocHeight() / std::max(shape->DocWidth(), 0.001f);
            shape->SetDocBoundsAndAngle(c.L * w, c.T * h, c.W * w, c.W * w * aspect, c.Angle);
            page->ShapeAdd(std::move(shape));
        }
        for (const TText& x : t.Texts) {
            // The text is described as XML and loaded the way a saved shape is. The font height is
            // 0.8 of the box height, and Extra is appended after Font.
            const std::string xml = "<Shape><ClassName>" + x.ClassName + "</ClassName><DocLeft>" + FloatToXml(x.L * w) +
                                    "</DocLeft><DocTop>" + FloatToXml(x.T * h) + "</DocTop><DocWidth>" +
                                    FloatToXml(x.W * w) + "</DocWidth><DocHeight>" + FloatToXml(x.H * h) +
                                    "</DocHeight><Text>" + x.Text + "</Text><FontHeight>" + FloatToXml(x.H * h * 0.8f) +
                                    "</FontHeight><AutoSize>false</AutoSize><Alignment>2</Alignment>"
                                    "<VertAlign>1</VertAlign><Font><Name>" + x.Font + "</Name><Color>" + x.Color +
                                    "</Color></Font>" + x.Extra + "</Shape>";
            pugi::xml_document d;
            if (!d.load_string(xml.c_str())) RaiseError("bad text: " + xml);
            // The extra values may repeat "Font": its children join the first.
            TXmlNode shapeNode = d.child("Shape");
            TXmlNode font = shapeNode.child("Font");
            // Each later Font is merged into the first one and removed, so the next lookup after
            // the first Font finds the next extra one. With Extra
            // <Font><Italic>true</Italic></Font>, the result is one Font with Name, Color and
            // Italic.
            for (TXmlNode more = font.next_sibling("Font"); more; more = font.next_sibling("Font")) {
                for (TXmlNode c : more.children()) font.append_copy(c);
                shapeNode.remove_child(more);
            }
            std::unique_ptr<TdtpShape> s = CreateShapeByClassName(x.ClassName);
            s->LoadFromXml(shapeNode);
            s->AfterLoad();
            page->ShapeAdd(std::move(s));
        }
        // This runs after all shapes are added, so photos, cliparts and texts alike lose their
        // folder names before saving.
        KeepBareNames(*page);
        // Saved as the window saves a project, with its paper format.
        TAppSettings settings;
        TProjectSession session(doc, settings);
        // Orientation 2 is portrait and 1 is landscape, following t.Portrait.
        session.Paper = {PaperFormatName(t.Format), PaperOrientationName(t.Portrait ? 2 : 1), ""};
        const std::string rel = "new/" + t.Category + "/" + t.Name;
        // The folder new/<category> is made first, before SaveProject writes into it.
        fs::create_directories(fs::path(out.Full(rel)).parent_path());
        session.SaveProject(out.Full(rel + ".olt"));
        // The keywords start with "template", then the template's own words, the paper's caption
        // and the orientation; Postcard, for example, gets template, postcard, holiday, summer,
        // paper 2's caption and landscape.
        std::vector<std::string> k = t.Keywords;
        k.insert(k.begin(), "template");
        k.push_back(paper.Caption);
        k.push_back(t.Portrait ? "portrait" : "landscape");

        // The chooser's picture: the template filled by the creator.
        TdtpDocument filled;
        TCreateOptions options;
        // The creator reads the .olt saved just above, so saving must come first. Every template
        // uses the same fixed seed, 7.
        options.Template = out.Full(rel + ".olt");
        options.Photos = samples;
        options.Seed = 7;
        CreateFromTemplate(filled, options);
        TBitmap32 preview;
        if (!MakeProjectPreview(filled, preview)) RaiseError("no preview for " + rel);
        // Only the preview picture is listed as an item, with the template's keywords; the .olt
        // itself is not.
        out.Jpeg(rel + ".jpg", preview, 88);
        out.Item(rel + ".jpg", k);
    }
    // Removes the sample photos and placeholders, and runs only after the last CreateFromTemplate,
    // which loads the samples from this folder.
    fs::remove_all(out.Full(".work-templates"));
}

} // namespace orlenza::content
