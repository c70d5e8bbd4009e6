// Text effects (".tfx", root "TekstEfekt") and effect styles (".qvs", root
// "Stylik"), each beside the picture the library shows for it. The effects
// are written in the program's own full form: every effect is made from its
// description and saved by the engine, so a file holds exactly what the
// effect reads back. The pictures are the files applied the way the user
// applies them (through the placing code) to a sample text or photo.
#include "output.h"
#include "paint.h"

#include "base/error.h"
#include "base/xmlcodec.h"
#include "core/companion_file.h"
#include "core/document.h"
#include "core/page.h"
#include "core/place_items.h"
#include "core/shape.h"
#include "base/numbers.h"
#include "effects/effect_registry.h"
#include "effects/texture_effect.h"
#include "images/image_codecs.h"
#include "project/page_export.h"
#include "shapes/bitmap_shape.h"

#include <filesystem>

namespace orlenza::content {

namespace {

namespace fs = std::filesystem;

// An effect: its class and value elements, or a finished element (textures).
struct TEffectSpec {
    std::string Xml;
};

// The canonical form of an effect description, appended to root.
void AppendEffect(TXmlNode root, const std::string& snippet, TdtpEffectShape& owner) {
    pugi::xml_document d;
    // Wrapping in <Effect> lets a snippet of several sibling elements parse as one node; a parse
    // failure raises an error naming the snippet.
    if (!d.load_string(("<Effect>" + snippet + "</Effect>").c_str())) RaiseError("bad effect: " + snippet);
    TXmlNode src = d.child("Effect");
    // The class name inside the snippet selects which effect type is built and loaded.
    std::unique_ptr<TdtpEffect> e = CreateEffectByClassName(ReadString(src, "ClassName", ""));
    // owner is attached only while the values are read; SaveToXml runs after the parent is cleared
    // again, and the result is appended under root in call order.
    e->SetParent(&owner);
    e->LoadFromXml(src);
    e->SetParent(nullptr);
    e->SaveToXml(root.append_child("Effect"));
}

// A texture effect keyed on the shape's alpha, its picture embedded.
void AppendTexture(TXmlNode root, const std::string& picture, TdtpEffectShape& owner) {
    TdtpTextureEffect e;
    e.SetParent(&owner);
    pugi::xml_document d;
    // The fixed settings (Replace 3, tiled, RenderDpm 12) are loaded first, then the picture is
    // read from its full path.
    d.load_string("<Effect><ClassName>TdtpTextureEffect</ClassName><Enabled>true</Enabled><Replace>3</Replace>"
                  "<Tiled>true</Tiled><RenderDpm>12</RenderDpm></Effect>");
    e.LoadFromXml(d.child("Effect"));
    e.LoadTextureFromFile(picture);
    // The generator's folder means nothing where the file is used.
    e.Texture().SetFileName(fs::path(picture).filename().string());
    e.Texture().SetRelativeFileName("");
    e.SetParent(nullptr);
    e.SaveToXml(root.append_child("Effect"));
}

std::string Effect(const char* cls, const std::string& values) {
    // Produces the sibling elements AppendEffect expects: class name, the enabled flag, then the
    // caller's values verbatim.
    return std::string("<ClassName>") + cls + "</ClassName><Enabled>true</Enabled>" + values;
}

std::string Shadow(float s, float dx, float dy, float blur, float intensity, const char* color = "$00000000") {
    // Arguments map in order to DeltaS, DeltaX, DeltaY, Blur and Intensity, each formatted by
    // FloatToXml; the colour string is copied as given.
    return Effect("TdtpShadowEffect", "<DeltaS>" + FloatToXml(s) + "</DeltaS><DeltaX>" + FloatToXml(dx) +
                                          "</DeltaX><DeltaY>" + FloatToXml(dy) + "</DeltaY><Blur>" + FloatToXml(blur) +
                                          "</Blur><Intensity>" + FloatToXml(intensity) + "</Intensity><Color>" +
                                          color + "</Color>");
}

std::string Gradient(const char* preset, const char* direction, const char* fill = "Col1 to Col2") {
    // Preset, direction and fill method are inserted as text; Replace 3 matches the texture
    // effect's setting.
    return Effect("TdtpGradientEffect", std::string("<Replace>3</Replace><Direction>") + direction +
                                            "</Direction><FillMethod>" + fill +
                                            "</FillMethod><PaletteMethod>1</PaletteMethod><Preset>" + preset +
                                            "</Preset>");
}

std::string Bevel(int blur, float azimuth, int depth, float elevation) {
    // Blur and depth are written as integers and azimuth and elevation as floats, keeping each
    // element's number form.
    return Effect("TdtpBevelEffect", "<Blur>" + std::to_string(blur) + "</Blur><Azimuth>" + FloatToXml(azimuth) +
                                         "</Azimuth><Depth>" + std::to_string(depth) + "</Depth><Elevation>" +
                                         FloatToXml(elevation) + "</Elevation>");
}

// A whole companion file: the root's own values, then the effects.
struct TCompanion {
    std::string Name;
    std::vector<std::string> Keywords;
    // Copied verbatim into the root before any effect.
    std::string RootValues; // text effects: font colour and outline
    // Effect snippets, written in this order after any texture.
    std::vector<std::string> Effects;
    std::string Texture;    // a picture (full path) for a texture effect first, or empty
};

std::string CompanionXml(const TCompanion& c, const char* root, TdtpEffectShape& owner) {
    pugi::xml_document d;
    TXmlNode r = XmlNewDocument(d, root);
    // The root values are parsed inside a <v> wrapper so several elements can be copied in their
    // original order.
    if (!c.RootValues.empty()) {
        pugi::xml_document v;
        v.load_string(("<v>" + c.RootValues + "</v>").c_str());
        for (TXmlNode n : v.child("v").children()) r.append_copy(n);
    }
    // The texture effect, when present, is written before the listed effects.
    if (!c.Texture.empty()) AppendTexture(r, c.Texture, owner);
    for (const std::string& e : c.Effects) AppendEffect(r, e, owner);
    return XmlToString(d);
}

std::unique_ptr<TdtpShape> ShapeFromXml(const std::string& xml) {
    pugi::xml_document d;
    // Expects a single <Shape> element; parse failures raise an error with the text.
    if (!d.load_string(xml.c_str())) RaiseError("bad shape: " + xml);
    TXmlNode n = d.child("Shape");
    std::unique_ptr<TdtpShape> s = CreateShapeByClassName(ReadString(n, "ClassName", ""));
    s->LoadFromXml(n);
    // AfterLoad runs once the values are read and before the shape is placed.
    s->AfterLoad();
    return s;
}

// Pictures for the texture effects: stripes and wood, tiled over the text.
std::string TexturePicture(const std::string& dir, const char* name) {
    // Tiles are 96 × 96, repeated over the text by the tiled texture effect.
    const int s = 96;
    TImage img(s, s);
    if (std::string(name) == "stripes") {
        img.Paint([](int x, int y, float&) {
            // Bands are 12 pixels wide along x + y; for example, (5, 6) gives 11 / 12 = 0, the
            // pale colour, while (6, 6) gives 1, the pink.
            return ((x + y) / 12) % 2 ? Hex(0xE8457A) : Hex(0xFFF3F7);
        });
    } else {
        img.Paint([](int x, int y, float&) {
            // The noise is stretched along x (x / 48 versus y / 5), so the grain runs
            // horizontally; the sine of g·24 turns it into repeating light and dark rings between
            // the two browns.
            const float g = Fbm(float(x) / 48.f, float(y) / 5.f, 3, 61);
            return Mix(Hex(0x8A5430), Hex(0xC8904F), 0.5f + 0.5f * std::sin(g * 24));
        });
    }
    const std::string path = dir + "/" + name + ".png";
    const TBytes png = EncodePng(img.ToBitmap(), 6, false, false);
    // A TOutput rooted at dir writes the file; the returned full path is what AppendTexture loads.
    TOutput(dir).Bytes(std::string(name) + ".png", png);
    return path;
}

} // namespace

void MakeTextEffects(TOutput& out) {
    // The texture pictures are made here first because two entries below need their paths. The
    // folder stays until the loop ends, since CompanionXml reads the pictures.
    const std::string work = out.Full(".work-textfx");
    TdtpCropBitmap owner;
    const std::string stripes = TexturePicture(work, "stripes"), wood = TexturePicture(work, "wood");
    // Root values for outlined text: outline on, with width and colour, plus the font colour.
    const auto outline = [](const char* color, const char* width, const char* outlineColor) {
        return std::string("<FontUseOutline>true</FontUseOutline><FontOutlineWidth>") + width +
               "</FontOutlineWidth><FontOutlineColor>" + outlineColor + "</FontOutlineColor><Font><Color>" + color +
               "</Color></Font>";
    };
    // Root values with the outline switched off and zeroed, so every file states both settings.
    const auto plain = [](const char* color) {
        return std::string("<FontUseOutline>false</FontUseOutline><FontOutlineWidth>0</FontOutlineWidth>"
                           "<FontOutlineColor>$00000000</FontOutlineColor><Font><Color>") +
               color + "</Color></Font>";
    };
    const std::vector<TCompanion> effects = {
        {"Gold", {"gold", "shiny", "elegant"}, plain("$0030A8D8"),
         {Gradient("Gold", "Vertical"), Bevel(3, 135, 3, 1), Shadow(0.8f, 1, 1, 0.8f, 0.5f)}, ""},
        {"Neon", {"neon", "glow", "pink", "party"}, outline("$00FF40FF", "0.25", "$00FFFFFF"),
         {Shadow(0, 0, 0, 2.5f, 2, "$00FF00E0")}, ""},
        {"Drop shadow", {"shadow", "classic", "navy"}, plain("$00703818"), {Shadow(1.2f, 1, 1, 1, 0.55f)}, ""},
        {"Comic", {"comic", "outline", "yellow", "kids"}, outline("$0000D8FF", "0.7", "$00201010"),
         {Shadow(1.4f, 1, 1, 0, 1)}, ""},
        {"Rainbow", {"rainbow", "colourful", "kids"}, plain("$00000000"),
         {Gradient("Rainbow", "Horizontal"), Shadow(0.8f, 1, 1, 1, 0.4f)}, ""},
        {"Ocean reflection", {"ocean", "blue", "reflection", "summer"}, plain("$00C06000"),
         {Gradient("Ocean", "Vertical"), Effect("TdtpReflectionEffect", "<DeltaY>0.3</DeltaY><DeltaX>2</DeltaX><DeltaZ>2</DeltaZ>")},
         ""},
        {"Fire", {"fire", "hot", "orange", "glow"}, plain("$000060F0"),
         {Gradient("Fire", "Vertical"), Shadow(0, 0, 0, 2, 1.5f, "$000070FF")}, ""},
        {"Embossed stone", {"stone", "emboss", "grey"}, plain("$00A0A8B0"),
         {Bevel(4, 135, 4, 1), Effect("TdtpNoiseEffect", "<Amount>40</Amount><TypeNoise>0</TypeNoise>"),
          Shadow(0.6f, 1, 1, 0.6f, 0.5f)},
         ""},
        {"Candy stripes", {"candy", "stripes", "pink", "sweet"}, outline("$00A0307C", "0.35", "$00601868"),
         {Shadow(0.8f, 1, 1, 0.8f, 0.45f)}, stripes},
        {"Wooden letters", {"wood", "rustic", "brown"}, plain("$00306090"), {Bevel(3, 135, 3, 1), Shadow(0.8f, 1, 1, 1, 0.5f)},
         wood},
        {"Frosted", {"frost", "ice", "winter", "blue"}, outline("$00E8B060", "0.35", "$00FFFFFF"),
         {Shadow(0, 0, 0, 1.8f, 1.4f, "$00F0C080")}, ""},
    };
    for (const TCompanion& c : effects) {
        const std::string base = "textfx/" + c.Name;
        // The file is written first, because the picture step below reads it back from disk.
        out.Text(base + ".tfx", CompanionXml(c, kTextEffectRoot, owner));
        // The picture: the file applied to a sample text, as a drop applies it.
        TdtpDocument doc;
        // One 80 × 50 page holds a text box that almost fills its width.
        doc.SetDefaultPageWidth(80);
        doc.SetDefaultPageHeight(50);
        doc.SetPageCount(1);
        TdtpPage* page = doc.Pages(0);
        page->ShapeAdd(ShapeFromXml(
            "<Shape><ClassName>TdtpPolygonText</ClassName><DocLeft>3</DocLeft><DocTop>2</DocTop>"
            "<DocWidth>74</DocWidth><DocHeight>32</DocHeight><Text>Abc</Text><FontHeight>34</FontHeight>"
            "<AutoSize>false</AutoSize><Alignment>2</Alignment><VertAlign>1</VertAlign>"
            "<Font><Name>DejaVu Sans</Name><Bold>true</Bold><Color>0</Color></Font></Shape>"));
        pugi::xml_document x;
        // The sample is styled from the reloaded file rather than from the in-memory list, so the
        // picture shows what the file actually holds; x is passed in to hold the loaded document
        // while it is used.
        ApplyTextEffect(*page->GetShape(0), LoadCompanionFile(out.Full(base + ".tfx"), kTextEffectRoot, x));
        // Makes sure the target folder exists before the export writes the picture.
        fs::create_directories(fs::path(out.Full(base)).parent_path());
        ExportPageImage(*page, out.Full(base + ".png"), 80, false, true);
        std::vector<std::string> k = c.Keywords;
        // "text effect" goes first, ahead of the entry's own keywords.
        k.insert(k.begin(), "text effect");
        out.Item(base + ".png", k);
    }
    // Removed only after every file and picture is done.
    fs::remove_all(work);
}

void MakeStyles(TOutput& out) {
    TdtpCropBitmap owner;
    // Each group name becomes a subfolder under styles.
    const std::vector<std::pair<std::string, std::vector<TCompanion>>> kinds = {
        {"Shadows and frames",
         {
             {"Soft shadow", {"shadow", "soft"}, "", {Shadow(2, 1, 1, 2.5f, 0.55f)}, ""},
             {"Long shadow", {"shadow", "long", "dramatic"}, "", {Shadow(4, 1, 1.2f, 1.2f, 0.45f)}, ""},
             {"Reflection", {"reflection", "mirror", "glass"}, "",
              {Effect("TdtpReflectionEffect", "<DeltaY>1</DeltaY><DeltaX>2</DeltaX><DeltaZ>2</DeltaZ>")}, ""},
             {"White border", {"border", "white", "print"}, "",
              {Effect("TdtpFrameEffect", "<FillAlpha>255</FillAlpha><FillColor>$00FFFFFF</FillColor><FrameWidth>0</FrameWidth>"
                                         "<FrameSpacing>3</FrameSpacing><FrameRadius>0</FrameRadius><FrameColor>$00D0D0D0</FrameColor>"
                                         "<FillMethod>0</FillMethod>"),
               Shadow(1.5f, 1, 1, 1.8f, 0.5f)},
              ""},
             {"Instant print", {"instant", "print", "retro"}, "",
              {Effect("TdtpFrameEffect", "<FillAlpha>255</FillAlpha><FillColor>$00F6F8F8</FillColor><FrameWidth>9</FrameWidth>"
                                         "<FrameSpacing>3</FrameSpacing><FrameRadius>0</FrameRadius><FrameColor>$00F6F8F8</FrameColor>"
                                         "<FillMethod>0</FillMethod>"),
               Shadow(1.5f, 1, 1, 2, 0.5f)},
              ""},
             {"Soft edges", {"soft", "edges", "dream"}, "",
              {Effect("TdtpMaskEffect", "<Mask Index=\"1\"><ClassName>TdtpFeatherMask</ClassName><Enabled>true</Enabled>"
                                        "<FlipAlphaChannel>false</FlipAlphaChannel><Operation>3</Operation>"
                                        "<Feather>0.06</Feather></Mask>")},
              ""},
         }},
        {"Photo looks",
         {
             {"Sepia", {"sepia", "old", "brown"}, "", {Effect("TdtpSepiaEffect", "<Depth>30</Depth>")}, ""},
             {"Black and white", {"black and white", "mono", "grey"}, "",
              {Effect("TdtpHSLAdjustEffect", "<Hue>0</Hue><Saturation>-1</Saturation><Lightness>0</Lightness>"),
               Effect("TdtpBrightContrEffect", "<Brightness>0</Brightness><Contrast>1.15</Contrast>")},
              ""},
             {"Vintage", {"vintage", "faded", "grain"}, "",
              {Effect("TdtpSepiaEffect", "<Depth>14</Depth>"),
               Effect("TdtpBrightContrEffect", "<Brightness>12</Brightness><Contrast>0.85</Contrast>"),
               Effect("TdtpNoiseEffect", "<Amount>24</Amount><TypeNoise>0</TypeNoise>")},
              ""},
             {"Warm glow", {"warm", "sunny", "glow"}, "",
              {Effect("TdtpHSLAdjustEffect", "<Hue>0.015</Hue><Saturation>0.12</Saturation><Lightness>0.04</Lightness>")},
              ""},
             {"Film grain", {"grain", "film", "noise"}, "", {Effect("TdtpNoiseEffect", "<Amount>36</Amount><TypeNoise>0</TypeNoise>")},
              ""},
             {"Embossed", {"emboss", "bevel", "relief"}, "", {Bevel(8, 135, 6, 1), Shadow(1, 1, 1, 1.2f, 0.4f)}, ""},
         }},
    };
    for (const auto& [kind, styles] : kinds)
        for (const TCompanion& c : styles) {
            const std::string base = "styles/" + kind + "/" + c.Name;
            // As with text effects, the file is written and then read back to style the sample.
            out.Text(base + ".qvs", CompanionXml(c, kStyleRoot, owner));
            TdtpDocument doc;
            doc.SetDefaultPageWidth(80);
            doc.SetDefaultPageHeight(60);
            doc.SetPageCount(1);
            TdtpPage* page = doc.Pages(0);
            auto photo = std::make_unique<TdtpCropBitmap>();
            // The raw pointer is taken before the move; after ShapeAdd, photo is empty and p is
            // the only handle to the new shape.
            TdtpCropBitmap* p = photo.get();
            page->ShapeAdd(std::move(photo));
            p->SetName("Photo");
            p->SetDocBounds(14, 5, 52, 34);
            const std::string sample = out.Full(".work-styles/sample.jpg");
            // The sample photo is rewritten on every pass to the same work path and loaded again.
            out.Jpeg(".work-styles/sample.jpg", SamplePhoto(0, 520, 360), 90);
            p->Image().LoadFromFile(sample);
            pugi::xml_document x;
            ApplyEffectStyle(*p, LoadCompanionFile(out.Full(base + ".qvs"), kStyleRoot, x));
            // The export differs from the text-effect call in its two flags and in writing a .jpg.
            ExportPageImage(*page, out.Full(base + ".jpg"), 80, true, false);
            std::vector<std::string> k = c.Keywords;
            k.insert(k.begin(), "style");
            out.Item(base + ".jpg", k);
        }
    // The sample file's folder is deleted once all styles are done.
    fs::remove_all(out.Full(".work-styles"));
}

} // namespace orlenza::content
