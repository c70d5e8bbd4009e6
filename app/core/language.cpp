/*
 * Loads language files, which are INI text, and answers localized strings from them or from a
 * built-in English table. TLanguageFile wraps an INI reader: it reads a file's name and id from
 * its [Language] section and unescapes values taken from any section, constants coming from
 * [Constants]. TLanguages keeps the built-in English entry at index 0 and appends each readable,
 * named .lng file that Scan finds, tracking which index is active. Text looks a constant up in the
 * active file, then in BuiltinConstants, and finally falls back to the constant's own name, while
 * ControlText looks up a window's control caption and falls back to a default the caller gives.
 * FormatLng then fills the %s and %d placeholders of such texts, in order.
 */
#include "core/language.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace orlenza {

namespace {

std::string Unescape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // The bound check keeps a trailing backslash from reading past the end; it then falls
        // through to the plain copy.
        if (s[i] == '\\' && i + 1 < s.size()) {
            char n = s[i + 1];
            if (n == 'n') { out += '\n'; ++i; continue; }
            if (n == 't') { out += '\t'; ++i; continue; }
            // An escaped backslash is consumed as a pair, so `\\n` gives a backslash followed by
            // the letter n, not a newline.
            if (n == '\\') { out += '\\'; ++i; continue; }
        }
        out += s[i];
    }
    return out;
}

} // namespace

// The reader's result is passed through; Scan relies on it to skip files that do not load.
bool TLanguageFile::LoadFromFile(const std::string& path) { return FIni.LoadFromFile(path); }
// Loading from text reports nothing, so it suits texts already in memory, where no read can fail.
void TLanguageFile::LoadFromText(std::string_view text) { FIni.LoadFromText(text); }
// Empty when the file has no Name key; Scan drops such files.
std::string TLanguageFile::Name() const { return FIni.ReadString("Language", "Name", ""); }
// 0 when the file has no ID key; Scan keeps such files, so several may share id 0.
int TLanguageFile::Id() const { return FIni.ReadInteger("Language", "ID", 0); }

// Constants are the [Constants] section of the file, unescaped like any other text.
std::optional<std::string> TLanguageFile::Constant(std::string_view name) const {
    return Text("Constants", name);
}

// The optional tells a missing key from an empty value: an empty translation is still returned,
// and so still overrides the built-in text in TLanguages::Text. Unescaping is applied only to
// values found.
std::optional<std::string> TLanguageFile::Text(std::string_view section, std::string_view key) const {
    auto v = FIni.Value(section, key);
    if (!v) return std::nullopt;
    return Unescape(*v);
}

// The names come in whatever order the INI reader gives for the section's keys.
std::vector<std::string> TLanguageFile::ConstantNames() const { return FIni.Keys("Constants"); }

// Pairs of a constant's name and its English text, the last resort for Text before it returns the
// name itself. The lookup scans in order and stops at the first match, so when a name appears
// twice the earlier entry is the one returned.
const std::vector<std::pair<const char*, const char*>>& BuiltinConstants() {
    // Built on the first call as a function-local static. Texts with %s or %d are meant for
    // FormatLng: "Step %d of %d" with the arguments 2 and 5 becomes "Step 2 of 5", and "%s%%" with
    // 80 becomes "80%". FormatLng copies other sequences, such as %r, %g, %b and %h, unchanged.
    static const std::vector<std::pair<const char*, const char*>> table = {
        // main window, project files, progress
        {"save", "Save the changes to the project %s?"},
        {"deleter", "Delete the selected items (%s)?"},
        {"strStrona", "Page"},
        {"strplaceimage", "Drop a photo here"},
        {"strplaceholder", "Place image here"},
        {"print", "No printer is installed."},
        {"Loading", "Loading"},
        {"Saving", "Saving"},
        {"Creating", "Creating"},
        {"strElapsed", "Time: %s seconds"},
        // number of the language of the message boxes' own captions and buttons
        {"warning", "0"},
        // number of the language of the image open and save dialogs
        {"effectsdialog", "0"},
        {"template", "https://orlenza.example.org/templates"},
        {"update", "https://orlenza.example.org/update"},
        {"officialsite", "https://orlenza.example.org/"},
        // dialogs
        {"dlgclose", "Close"},
        {"dlgok", "OK"},
        {"dlgcancel", "Cancel"},
        {"dlgaddformat", "Add paper format"},
        {"dlgname", "Name"},
        {"dlgwidth", "Width"},
        {"dlgheight", "Height"},
        {"dlgunits", "Units"},
        {"dlgoutline", "Outline"},
        {"dlgcolor", "Colour"},
        {"SymCaption", "Symbols"},
        {"symInsert", "Insert"},
        {"strBtnOk", "OK"},
        {"strselcrop", "Select the visible part of the photo"},
        {"strImagePrompt", "Replace the photo?"},
        {"strAskPrompt", "Do not ask again"},
        // placing pictures on the page
        {"strPlaceFailed", "The file could not be placed on the page."},
        {"strPlaceMenu", "Insert"},
        {"strAddImage", "Add Image"},
        {"strAddMetafile", "Add Metafile"},
        {"strFilterMetafiles", "Metafiles"},
        {"strAddBackground", "Background"},
        {"strAddColor", "Colour background"},
        {"strReplaceImage", "Replace Image"},
        {"strSwapImages", "Swap Images"},
        {"strPasteImage", "Paste image"},
        {"strFilterImages", "Pictures"},
        // the layers panel
        {"strLayers", "Layers"},
        {"strLayerShapes", "Shapes"},
        {"strInsertRoundRect", "Rounded Rectangle"},
        {"strInsertTriangle", "Triangle"},
        {"strInsertStar", "Star"},
        {"strLayerVisible", "Visible"},
        {"strLayerOutlined", "Outlined (not movable)"},
        {"strLayerLocked", "Locked (not selectable)"},
        {"strCheckAll", "Check All"},
        {"strUncheckAll", "Uncheck All"},
        // main window commands
        {"strNotBuilt", "Not available in this version yet."},
        {"strAbout", "Orlenza 2.7\nCompose photo pages, decorate them and print or export them."},
        {"strRecentMissing", "The project %s no longer exists; it was taken off the recent projects."},
        {"strBadAddress", "Only web addresses (http or https) are opened."},
        {"strNoHelp", "The help pages are not installed."},
        // welcome window and creator
        {"strDesignWizard", "Design wizard"},
        {"strBackToEditor", "Back to the editor"},
        {"strRecent", "Recent projects"},
        {"strStepDisplay", "Step %d of %d"},
        {"strBtnBack", "< Back"},
        {"strBtnNext", "Next >"},
        {"strBtnCancel", "Cancel"},
        {"strExecute", "Create"},
        {"strRemoveAll", "Remove all"},
        {"strRemoveFile", "Remove"},
        {"strAddFiles", "Add files..."},
        {"strAddFolder", "Add folder..."},
        {"strRefresh", "Refresh"},
        {"strBackground", "Background:"},
        {"strPhoto", "Photos:"},
        {"strLanguage", "Language"},
        {"strTheme", "Theme"},
        {"strTemplates", "Templates"},
        {"strLoadFromFile", "Load from file..."},
        {"strDeleteFile", "Delete file"},
        {"strCreatorReady", "Everything is ready: Create puts the template, your photos and the background into a new project."},
        // paper formats
        {"strProjectSettings", "Project settings"},
        {"strPaperFormat", "Paper format"},
        {"strPaperCustom", "Custom"},
        {"strPaperCustomHint", "A paper of your own paper table"},
        {"strPaperEditTable", "Edit the paper table..."},
        {"strPaperOrientation", "Orientation"},
        {"strPaperAsListed", "Width and height as listed"},
        {"strPaperTurned", "Width and height swapped"},
        {"strSizeInPixels", "Size in pixels at 300 dpi:"},
        {"strPaperChoose", "Choose a paper in the list first."},
        {"strPaperNoName", "A paper needs a name."},
        {"strPaperBadSize", "Width and height must be numbers greater than 0, and a paper at most 10 m."},
        {"strPaperTableError", "The paper table cannot be used: %s"},
        {"strPaperInsert", "Add a paper"},
        {"strPaperDelete", "Delete the paper"},
        {"strPaperEdit", "Edit the cell"},
        {"strPaperPost", "Save the new paper"},
        // content library and catalogue
        {"strLibPhotos", "Photos"},
        {"strLibFrames", "Frames"},
        {"strLibBackgrounds", "Backgrounds"},
        {"strLibMasks", "Masks"},
        {"strLibCliparts", "Cliparts"},
        {"strLibTextFx", "Text FX"},
        {"strLibChangeFolder", "Change folder"},
        {"strLibSearch", "Search"},
        {"strLibSearchHint", "Keywords, e.g. beach+sunset"},
        {"strLibCurrentFolder", "Current Folder"},
        {"strLibAll", "All"},
        {"strLibStop", "Stop"},
        {"strLibBrowser", "Browser"},
        {"strLibEditKeywords", "Edit Keywords"},
        {"strLibSaveChanges", "Save Changes"},
        {"strLibKeywordsFailed", "The keywords could not be saved; the file is unchanged."},
        {"strLibWatchFailed", "Some library folders are too many to be watched for changes."},
        {"strLibTools", "Library"},
        {"problem", "There is a problem with the image catalogue."},
        {"strDbOptimize", "Optimize Database Image"},
        {"strDbRebuild", "Compact/Rebuild Image Index"},
        {"strDbBuild", "Build Image Index"},
        {"strDbRebuildButton", "Rebuild"},
        {"strDbBuildButton", "Build"},
        {"strDbElapsed", "Done in %s"},
        {"strViewProof", "Colour &Proof"},
        {"strProofUnavailable",
         "The colour proof needs an sRGB and a CMYK profile (settings: [Proof] SourceProfile and CMYKProfile)."},
        // effects the effect panel offers ("eff" + the effect's name, EffectLanguageKey)
        {"effMask", "Mask"},
        {"effBrightnessContrast", "Brightness/Contrast"},
        {"effHSLAdjustment", "HSL Adjustment"},
        {"effSepia", "Sepia"},
        {"effShadow", "Shadow"},
        {"effFrame", "Frame"},
        {"effGradient", "Gradient"},
        {"effTexture", "Texture"},
        {"effReflection", "Reflection"},
        {"effBlur", "Blur"},
        {"effWhiteBalance", "White Balance"},
        {"effNoise", "Noise"},
        {"effBevel", "Bevel"},
        {"effMotionBlur", "Motion Blur"},
        {"effSharpen", "Sharpen"},
        // the property frames of the side panel (shape and effect frames)
        {"prpPanel", "Properties"},
        {"prpShape", "Shape"},
        {"prpEffect", "Effect"},
        {"prpItems", "(%d items)"},
        {"prpVarious", "Various"},
        {"prpLeft", "Left"},
        {"prpTop", "Top"},
        {"prpWidth", "Width"},
        {"prpHeight", "Height"},
        {"prpAngle", "Angle"},
        {"prpAlpha", "Opacity"},
        {"prpShapeEffects", "Shape Effects"},
        {"prpShapeEffectsN", "Shape Effects (%d items)"},
        {"prpMirrored", "Mirrored"},
        {"prpFlipped", "Flipped"},
        {"prpInstalled", "Effects of the shape"},
        {"prpAvailable", "Effects to add"},
        {"prpAdd", "Add"},
        {"prpRemove", "Remove"},
        {"prpUp", "Up"},
        {"prpDown", "Down"},
        {"prpSaveStyle", "Save"},
        {"prpSaveTextFx", "Save Text FX"},
        {"prpEnabled", "Enabled"},
        {"prpDisabled", "Disabled"},
        {"efects", "Choose an effect in the list first."},
        {"prpBrightness", "Brightness"},
        {"prpContrast", "Contrast"},
        {"prpHue", "Hue"},
        {"prpSaturation", "Saturation"},
        {"prpLightness", "Lightness"},
        {"prpColor", "Colour"},
        {"prpIntensity", "Intensity"},
        {"prpBlur", "Blur"},
        {"prpSize", "Distance"},
        {"prpDirection", "Direction"},
        {"prpFrameColor", "Frame colour"},
        {"prpFrameWidth", "Width (mm)"},
        {"prpFrameSpacing", "Spacing (mm)"},
        {"prpFrameRadius", "Corner radius (mm)"},
        {"prpFillColor", "Fill colour"},
        {"prpFillAlpha", "Fill opacity"},
        {"prpPalette", "Colours"},
        {"prpTwoColors", "2 colours"},
        {"prpPresetPalette", "Preset palette"},
        {"prpPreset", "Palette"},
        {"prpColor1", "First colour"},
        {"prpColor2", "Second colour"},
        {"prpAlpha1", "First opacity"},
        {"prpAlpha2", "Second opacity"},
        {"prpGradDirection", "Direction"},
        {"prpFillMethod", "Fill method"},
        {"prpReplace", "Replace"},
        {"prpSource", "Works on"},
        {"prpSourceNone", "The shape as it is"},
        {"prpSourceShape", "The shape before its effects"},
        {"prpOffsetX", "Horizontal offset (mm)"},
        {"prpOffsetY", "Vertical offset (mm)"},
        {"prpDpi", "Resolution (dpi)"},
        {"prpTiled", "Tiled"},
        {"prpDepth", "Depth"},
        {"prpReflectOffset", "Distance"},
        {"prpReflectHeight", "Height"},
        {"prpReflectFade", "Fading"},
        {"prpInvert", "Invert"},
        {"prpWhiteBalance", "White balance"},
        {"prpAutoWhite", "Auto White Balanced"},
        {"prpWhiteAtColor", "White Balanced At Color"},
        {"prpWhiteColor", "White colour"},
        {"prpAmount", "Amount"},
        {"prpMonochromatic", "Monochromatic"},
        {"prpBevelDepth", "Depth"},
        {"prpElevation", "Softness"},
        {"prpSharpen", "Sharpen"},
        {"prpFont", "Font"},
        {"prpFontName", "Font"},
        {"prpFontHeight", "Size (pt)"},
        {"prpCharSpacing", "Character spacing"},
        {"prpText", "Text"},
        {"prpAutoSize", "AutoSize"},
        {"prpWordWrap", "WordWrap"},
        {"prpLineHeight", "Line height"},
        {"prpKindText", "Text"},
        {"prpKindMonth", "Month"},
        {"prpKindYear", "Year"},
        {"prpCurve", "Curve"},
        {"prpCurveAngle", "Curve angle"},
        {"prpPerspective", "Perspective"},
        {"prpWaves", "Waves"},
        {"prpWaveXLength", "Across: wave length"},
        {"prpWaveXAmplitude", "Across: amplitude"},
        {"prpWaveXShift", "Across: shift"},
        {"prpWaveYLength", "Down: wave length"},
        {"prpWaveYAmplitude", "Down: amplitude"},
        {"prpWaveYShift", "Down: shift"},
        {"prpPolygon", "Shape"},
        {"prpPreserveAspect", "Preserve aspect ratio"},
        {"prpPolygonFill", "Polygon Fill"},
        {"prpPolygonOutline", "Polygon Outline"},
        {"prpOutlineColor", "Outline colour"},
        {"prpOutlineWidth", "Outline width (mm)"},
        {"prpLine", "Line"},
        {"prpLineWidth", "Line width (mm)"},
        {"prpArrowStart", "Start"},
        {"prpArrowEnd", "End"},
        {"prpArrowStyle", "Arrow"},
        {"prpArrowWidth", "Width (mm)"},
        {"prpArrowLength", "Length (mm)"},
        {"prpNoArrow", "No Arrow"},
        {"prpArrow", "Arrow"},
        {"prpOpenArrow", "Open Arrow"},
        {"prpStealthArrow", "Stealth Arrow"},
        {"prpDiamond", "Diamond"},
        {"prpOval", "Oval"},
        {"prpRectangle", "Rectangle"},
        {"prpCorners", "Corners"},
        {"prpCornerWidth", "Corner width (mm)"},
        {"prpCornerHeight", "Corner height (mm)"},
        {"prpStar", "Star"},
        {"prpStarPoints", "Points"},
        {"prpStarInner", "Inner size (%)"},
        {"prpPhoto", "Photo"},
        {"prpTransparent", "Transparent"},
        {"prpTransColor", "Transparent colour"},
        {"prpTolerance", "Tolerance"},
        {"prpMetafile", "Metafile"},
        {"prpCrop", "Crop..."},
        {"prpLoadFrame", "Load Frame..."},
        {"prpClearFrame", "Drawn mat (no picture)"},
        {"prpLoadTexture", "Texture picture..."},
        // inserting and editing shapes
        {"strInsertMenu", "Insert"},
        {"strInsertPhoto", "Photo from file..."},
        {"strInsertRectangle", "Rectangle"},
        {"strInsertEllipse", "Ellipse"},
        {"strInsertLine", "Line"},
        {"strInsertFreehand", "Freehand drawing"},
        {"strInsertText", "Text"},
        {"strNewText", "Text"},
        {"strSelectAll", "Select all"},
        {"strReplaceImage", "Replace Image..."},
        // export and printing
        {"strExportMenu", "Export"},
        {"strExport300", "300 DPI"},
        {"strExport600", "600 DPI"},
        {"strSaveToWeb", "Save To Web"},
        {"strExportPng300", "Export as PNG (transparent), 300 DPI"},
        {"strExportPng600", "Export as PNG (transparent), 600 DPI"},
        {"strExportAll300", "All pages, 300 DPI..."},
        {"strExportAll600", "All pages, 600 DPI..."},
        {"strFilterJpeg", "JPEG image"},
        {"strFilterPng", "PNG image"},
        {"strFilterPdf", "PDF document"},
        {"strFilterWeb", "JPEG Bitmap (JPG)"},
        {"strFilterObjects", "Objects"},
        {"strExportFailed", "The export failed: %s"},
        {"strExportSaved", "Saved %s"},
        {"strSaveObject", "Save object"},
        {"strToolsMenu", "Tools"},
        {"strWebExport", "Save to Web (jpeg)"},
        {"strCurrentSize", "Current size :"},
        {"strFileSize", "File size :"},
        {"strQuality", "Quality"},
        {"strSave", "Save"},
        {"strPrintPreview", "Print preview"},
        {"strPrinter", "Printer"},
        {"strPrinterSettings", "Printer settings..."},
        {"strOffsetX", "Horizontal offset (mm)"},
        {"strOffsetY", "Vertical offset (mm)"},
        {"strUpdate", "Update"},
        {"strPrint", "Print"},
        {"strPrintStop", "Stop"},
        {"strPdfPrinter", "PDF file"},
        {"strPrinterFileInvalid", "The settings saved for this printer cannot be used (%s); its defaults are used."},
        {"strPrinterFileNotSaved", "The printer settings could not be saved: %s"},
        {"strPrintFailed", "Printing failed: %s"},
        // the floating image and text bars
        {"barImageCaption", "Photo"},
        {"barTextCaption", "Text"},
        {"barRotate", "Rotate"},
        {"barCrop", "Crop"},
        {"barAddShadow", "Add Shadow"},
        {"barMirrored", "Mirrored"},
        {"barFlipped", "Flipped"},
        {"barAddFrame", "Add Frame"},
        {"barAddMask", "Add Mask"},
        {"barRemoveEffects", "Remove all effects"},
        {"barFitToPage", "Fit to Page"},
        {"barClose", "Close"},
        {"barText", "Text"},
        {"barFontName", "Font"},
        {"barFontSize", "Font size (points)"},
        {"barFontColor", "Font colour"},
        {"barBold", "Bold"},
        {"barItalic", "Italic"},
        {"barUnderline", "Underline"},
        // the histogram window
        {"histCaption", "Histogram"},
        {"histRed", "Red"},
        {"histGreen", "Green"},
        {"histBlue", "Blue"},
        {"histGrayscale", "Grayscale"},
        {"histAutoLevels", "Auto-Levels"},
        {"histNoShape", "Select a shape to see its histogram."},
        {"histFlat", "The picture has no contrast to stretch."},
        // the slide show
        {"slideShow", "Slide Show"},
        {"slideHint", "Page %d of %d   (arrows, space: next or previous page; Esc: leave)"},
        // the screen colour picker
        {"pickCaption", "Pick a color..."},
        {"pickHint", "RGB(%r, %g, %b)\nHex: %h"},
        {"pickFromScreen", "Pick from the screen"},
        {"prpCustomPalette", "Custom"},
        {"prpGradientBuilder", "Gradient builder..."},
        {"prpLoadGradient", "Load gradient..."},
        {"prpSaveGradient", "Save gradient..."},
        {"prpPresetEarlySunset", "Early sunset"},
        {"prpPresetLateSunset", "Late sunset"},
        {"prpPresetNightfall", "Nightfall"},
        {"prpPresetDaybreak", "Daybreak"},
        {"prpPresetHorizon", "Horizon"},
        {"prpPresetDesert", "Desert"},
        {"prpPresetOcean", "Ocean"},
        {"prpPresetCalmWater", "Calm water"},
        {"prpPresetFire", "Fire"},
        {"prpPresetFog", "Fog"},
        {"prpPresetMoss", "Moss"},
        {"prpPresetPeacock", "Peacock"},
        {"prpPresetWheat", "Wheat"},
        {"prpPresetParchment", "Parchment"},
        {"prpPresetMahogany", "Mahogany"},
        {"prpPresetRainbow", "Rainbow"},
        {"prpPresetRainbowII", "Rainbow II"},
        {"prpPresetGold", "Gold"},
        {"prpPresetGold2", "Gold II"},
        {"prpPresetBrass", "Brass"},
        {"prpPresetChrome", "Chrome"},
        {"prpPresetChromeII", "Chrome II"},
        {"prpPresetSilver", "Silver"},
        {"prpPresetSapphire", "Sapphire"},
        {"grbCaption", "Gradient builder"},
        {"grbColors", "Colour stops"},
        {"grbOpacityBar", "Opacity stops"},
        {"grbColor", "Colour"},
        {"grbLocation", "Location"},
        {"grbOpacity", "Opacity"},
        {"grbDelete", "Delete"},
        {"grbChangeColor", "Change color"},
        {"grbTemplates", "Templates"},
        {"grbSaveTemplate", "Save template..."},
        {"rdwCaption", "Red Eye Repair"},
        {"rdwRedEye", "Red Eye"},
        {"rdwClone", "Clone Tool"},
        {"rdwErase", "Erase Tools"},
        {"rdwRetouch", "Retouch Tools"},
        {"rdwRestore", "Restore Tools"},
        {"rdwHsl", "HSL"},
        {"rdwContrast", "Contrast"},
        {"rdwPaint", "Paint"},
        {"rdwTolerance", "Tolerance"},
        {"rdwApply", "Apply"},
        {"rdwEraseTool", "Erase with"},
        {"rdwRetouchTool", "Tool"},
        {"rdwMagicWand", "Magic Wand"},
        {"rdwLasso", "Lasso"},
        {"rdwBrush", "Brush"},
        {"rdwRectangle", "Rectangle"},
        {"rdwCircle", "Circle"},
        {"rdwBlur", "Blur"},
        {"rdwSharpen", "Sharpen"},
        {"rdwDodge", "Dodge"},
        {"rdwBurn", "Burn"},
        {"rdwLightenT", "Lighten"},
        {"rdwDarkenT", "Darken"},
        {"rdwSaturate", "Saturate"},
        {"rdwDesaturate", "Desaturate"},
        {"rdwContiguous", "Contiguous"},
        {"rdwBlend", "Blend mode"},
        {"rdwBlendNormal", "Normal"},
        {"rdwBlendMultiply", "Multiply"},
        {"rdwBlendScreen", "Screen"},
        {"rdwBlendOverlay", "Overlay"},
        {"rdwBlendColor", "Colour"},
        {"rdwPaintColor", "Paint colour"},
        {"rdwHue", "Hue"},
        {"rdwSaturation", "Saturation"},
        {"rdwLuminance", "Luminance"},
        {"rdwColorize", "Colorize"},
        {"rdwContrastValue", "Contrast"},
        {"rdwBrightness", "Brightness"},
        {"rdwUndo", "Undo"},
        {"rdwRedo", "Redo"},
        {"rdwFit", "Fit"},
        {"rdwZoom", "Zoom"},
        {"rdwRadius", "Size"},
        {"rdwFeather", "Feather"},
        {"rdwOpacity", "Opacity"},
        {"rdwHintRedEye", "Drag a rectangle around a red eye, then press Apply."},
        {"rdwHintClone", "Ctrl+click where the clone takes its pixels from, then paint where they go."},
        {"rdwHintErase", "Select what to make transparent, then press Apply; or paint it away with the brush."},
        {"rdwHintBrush", "Paint over the picture with the brush."},
        {"rdwHintHsl", "Move the sliders: the picture shows the result at once."},
        // photo checks, automatic layout, relinking
        {"strLowResBadge", "%s dpi"},
        {"strLowResLow", "low resolution"},
        {"strLowResPoor", "poor resolution"},
        {"strLowResUnnamed", "(picture without a file name)"},
        {"strLowResStatus", "Photo %s prints at %s dpi: %s"},
        {"strLowResLine", "Page %s: %s, %s dpi (%s)"},
        {"strLowResMore", "... and %s more"},
        {"strLowResQuestion", "These photos print below %s dpi and may look soft:\n\n%s\nContinue anyway?"},
        {"strAutoLayoutNone", "There are no photos on this page to lay out."},
        {"strAutoLayoutDone", "%s photos laid out, covering %s%% of the page inside the margins."},
        {"strRelinkNone", "%s photos of this project are missing: no file fitting them was found."},
        {"strRelinkLine", "%s\n    now %s"},
        {"strRelinkQuestion", "%s photos of this project are not where they were. %s of them were found in the library:\n\n%s\nUse the files found (the crops stay as they are)?"},
        {"strRelinked", "%s photos relinked."},
        {"strLocateFile", "The original file %s could not be located on disk. Do you want to try and find it yourself?"},
        // the layer strip of layered pictures
        {"strPsdLayers", "Layers %s"},
        {"strPsdHint", "Untick a layer to hide it. Double-click to put the ticked layers into the selected photo."},
        {"strPsdHiddenInFile", "Hidden in the file"},
        {"strPsdNoPhoto", "Select the photo that is to show the chosen layers."},
        {"strPsdNoLayer", "Tick at least one layer."},
        {"strPsdFailed", "The layers of %s cannot be read: %s"},
        {"strPsdSaved", "The chosen layers were saved as %s"},
        // the effects view of ready-made styles
        {"strAdvanced", "Advanced"},
        {"strEffectKind", "Kind of effect"},
        {"strCloseEffect", "Close"},
        {"prpQuarterTurn", "Rotate"},
        {"prpClearImage", "Clear"},
        {"prpSaveImageAs", "Save as..."},
        {"prpColorAdjustGroup", "Colour"},
        {"prpColorAdjust", "Color Adjust"},
        {"prpColorAdjustEdit", "Adjust colours..."},
        {"prpRetouchGroup", "Retouch"},
        {"cadCaption", "Color Adjust"},
        {"cadRed", "Red"},
        {"cadGreen", "Green"},
        {"cadBlue", "Blue"},
        {"cadReset", "Reset"},
    };
    // The reference stays valid for the program's lifetime because the table is a static that is
    // never changed.
    return table;
}

// The built-in entry has a name and an id but no loaded file; Text and ControlText test FActive >
// 0 so that they never consult its empty file.
TLanguages::TLanguages() {
    Item builtin;
    builtin.Name = "English (built-in)";
    builtin.Id = 1033;
    FItems.push_back(std::move(builtin));
}

// resize(1) drops every file from an earlier scan but keeps the built-in entry, and the active
// index returns to it, so a caller must select a language again after scanning. Only readable
// regular files matching *.lng are read, sorted by name.
void TLanguages::Scan(const QString& langDir) {
    FItems.resize(1);
    FActive = 0;
    QDir dir(langDir);
    const QStringList files = dir.entryList({"*.lng"}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QString& f : files) {
        Item it;
        // encodeName turns the path into the local file-name encoding, so the std::string file API
        // opens names with non-ASCII characters. A file that fails to load is skipped rather than
        // ending the scan.
        if (!it.File.LoadFromFile(QFile::encodeName(dir.filePath(f)).toStdString())) continue;
        it.Name = it.File.Name();
        it.Id = it.File.Id();
        // A file without a language name cannot be told apart in a list of names, so it is left
        // out even though it loaded.
        if (it.Name.empty()) continue;
        FItems.push_back(std::move(it));
    }
}

// An index out of range gives an empty name instead of failing.
std::string TLanguages::Name(int index) const {
    return index >= 0 && index < Count() ? FItems[size_t(index)].Name : std::string();
}

// An index out of range gives 0, the same value Id() reads for a file without an ID key.
int TLanguages::Id(int index) const { return index >= 0 && index < Count() ? FItems[size_t(index)].Id : 0; }

// Searching from the end means that among files sharing an id, the one later in name order wins;
// -1 means no entry, the built-in one included, has that id.
int TLanguages::IndexOfId(int id) const {
    // Files first: a shipped file overrides the built-in texts of its language.
    for (int i = Count() - 1; i >= 0; --i)
        if (FItems[size_t(i)].Id == id) return i;
    return -1;
}

// Searching from the start, with the built-in entry checked first; the first exact, case-sensitive
// match wins, and -1 means none.
int TLanguages::IndexOfName(std::string_view name) const {
    for (int i = 0; i < Count(); ++i)
        if (FItems[size_t(i)].Name == name) return i;
    return -1;
}

// An unknown id returns false and leaves the active language as it was.
bool TLanguages::SetActiveId(int id) {
    int i = IndexOfId(id);
    if (i < 0) return false;
    FActive = i;
    return true;
}

// An index out of range is ignored without any report; use SetActiveId when success must be known.
void TLanguages::SetActiveIndex(int index) {
    if (index >= 0 && index < Count()) FActive = index;
}

// The fallback runs in order: the active file's [Constants], then the built-in table, then the
// name itself, so Text("noSuchKey") returns "noSuchKey". An empty value in the file counts as
// found and is returned as it is.
std::string TLanguages::Text(std::string_view constant) const {
    if (FActive > 0)
        if (auto t = FItems[size_t(FActive)].File.Constant(constant)) return *t;
    for (auto& [name, text] : BuiltinConstants())
        if (constant == name) return text;
    return std::string(constant);
}

// The window name is the INI section and the key is the control's, read from the active file only.
// There is no built-in table for control captions, so the built-in language, or a key the file
// lacks, gives `def`.
QString TLanguages::ControlText(std::string_view window, std::string_view key, const QString& def) const {
    if (FActive > 0)
        if (auto t = FItems[size_t(FActive)].File.Text(window, key)) return QString::fromStdString(*t);
    return def;
}

// %s and %d both take the next argument verbatim, as text. Once the arguments run out a
// placeholder is dropped, so "Step %d of %d" with only 2 gives "Step 2 of ". Extra arguments are
// ignored, "%%" gives one percent sign, and any other percent sequence is copied.
std::string FormatLng(std::string_view pattern, std::initializer_list<std::string> args) {
    std::string out;
    auto next = args.begin();
    for (size_t i = 0; i < pattern.size(); ++i) {
        // The bound check copies a percent sign at the very end unchanged instead of reading past
        // the pattern.
        if (pattern[i] == '%' && i + 1 < pattern.size()) {
            char c = pattern[i + 1];
            if (c == '%') { out += '%'; ++i; continue; }
            if (c == 's' || c == 'd') {
                // The placeholder's two characters are skipped whether or not an argument was left
                // to replace them.
                if (next != args.end()) out += *next++;
                ++i;
                continue;
            }
        }
        out += pattern[i];
    }
    return out;
}

} // namespace orlenza
