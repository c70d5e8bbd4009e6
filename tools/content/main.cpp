// orlenza-content: writes the starter content library (frames, masks,
// backgrounds, cliparts, text effects, styles, templates) into a program
// folder, drawn by our own code. The build runs it; two runs write the same
// bytes, so the content can be checked like any other build product.
//
//   orlenza-content OUTDIR [KIND...]   KIND: frames masks backgrounds cliparts
//                                      textfx styles templates
//   orlenza-content --icons DIR               the icon theme's pictures
//   orlenza-content --sheet OUT.png FILE...   a contact sheet to look at
#include "output.h"

#include "core/image_metadata.h"
#include "project/engine_setup.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    using namespace orlenza::content;
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0) {
        std::fprintf(stderr, "Usage: orlenza-content OUTDIR [frames|masks|backgrounds|cliparts|textfx|styles|templates]...\n");
        return argc < 2 ? 2 : 0;
    }
    if (std::strcmp(argv[1], "--sheet") == 0 && argc >= 3) {
        try {
            WriteSheet(argv[2], std::vector<std::string>(argv + 3, argv + argc));
            return 0;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "orlenza-content: %s\n", e.what());
            return 1;
        }
    }
    if (std::strcmp(argv[1], "--icons") == 0 && argc == 3) {
        try {
            orlenza::TEngineSession engine;
            TOutput out(argv[2]);
            MakeIcons(out);
            return 0;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "orlenza-content: %s\n", e.what());
            return 1;
        }
    }
    std::vector<std::string> kinds(argv + 2, argv + argc);
    auto wanted = [&](const char* k) {
        if (kinds.empty()) return true;
        for (auto& s : kinds)
            if (s == k) return true;
        return false;
    };
    try {
        orlenza::TEngineSession engine;
        TOutput out(argv[1]);
        std::filesystem::create_directories(out.Root());
        if (wanted("frames")) MakeFrames(out);
        if (wanted("masks")) MakeMasks(out);
        if (wanted("backgrounds")) MakeBackgrounds(out);
        if (wanted("cliparts")) MakeCliparts(out);
        if (wanted("textfx")) MakeTextEffects(out);
        if (wanted("styles")) MakeStyles(out);
        if (wanted("templates")) MakeTemplates(out);
        // The catalogue's words for each picture, in the picture itself
        // (metafiles have no place for them: their names carry the words).
        for (const TItem& item : out.Items()) {
            const std::string full = out.Full(item.Path);
            if (orlenza::MetadataFormatOfName(full) != orlenza::mfNone) orlenza::WriteImageKeywords(full, item.Keywords);
        }
        std::printf("orlenza-content: %zu items in %s\n", out.Items().size(), out.Root().c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orlenza-content: %s\n", e.what());
        return 1;
    }
}
