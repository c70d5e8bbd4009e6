#pragma once
// Where the generator writes: the program folder's layout below one root,
// and the list of items with their catalogue keywords (written into the
// pictures' own metadata once every file exists).
#include "raster/bitmap32.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orlenza::content {

struct TItem {
    std::string Path;                  // relative to the root
    std::vector<std::string> Keywords; // the catalogue's words for it
};

class TOutput {
public:
    explicit TOutput(std::string root) : FRoot(std::move(root)) {}
    const std::string& Root() const { return FRoot; }
    std::string Full(const std::string& rel) const { return FRoot + "/" + rel; }

    // Each writes the file (making its folder) and returns the full path.
    std::string Bytes(const std::string& rel, const std::vector<uint8_t>& bytes);
    std::string Text(const std::string& rel, const std::string& text);
    std::string Png(const std::string& rel, const TBitmap32& bmp, bool alpha);
    std::string Jpeg(const std::string& rel, const TBitmap32& bmp, int quality = 92);

    // An item the library shows, with its keywords.
    void Item(const std::string& rel, std::vector<std::string> keywords);
    const std::vector<TItem>& Items() const { return FItems; }

private:
    std::string FRoot;
    std::vector<TItem> FItems;
};

// The generators, one per kind of content.
void MakeFrames(TOutput& out);
void MakeMasks(TOutput& out);
void MakeBackgrounds(TOutput& out);
void MakeCliparts(TOutput& out);
void MakeTextEffects(TOutput& out);
void MakeStyles(TOutput& out);
void MakeTemplates(TOutput& out);
// The icon theme's pictures (hicolor/NxN/apps, hicolor/NxN/mimetypes).
void MakeIcons(TOutput& out);

// A painted landscape (variant 0..3) to stand for the user's photos in
// previews, and the picture an empty photo place of a template shows.
TBitmap32 SamplePhoto(int variant, int w, int h);
TBitmap32 PlaceholderPicture(int w, int h);

// A contact sheet of pictures and metafiles (relative paths from the
// current folder).
void WriteSheet(const std::string& outPng, const std::vector<std::string>& files);

} // namespace orlenza::content
