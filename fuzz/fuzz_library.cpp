// The content library's readers of outside bytes: image metadata (keywords,
// the Windows keywords field, embedded previews) of JPEG, TIFF and PSD
// files, the recent-roots lists, the search tags and the folder watcher's
// event records. The first byte chooses the reader.
#include "core/folder_watcher.h"
#include "core/image_metadata.h"
#include "core/library_text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

// The app/core sources are compiled into this target (the fuzz build has no
// application libraries); these files use no Qt.
#include "../app/core/folder_watcher.cpp"
#include "../app/core/image_metadata.cpp"
#include "../app/core/library_text.cpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orlenza;
    if (size < 1) return 0;
    const uint8_t mode = data[0] % 4;
    const uint8_t* d = data + 1;
    const size_t n = size - 1;
    const std::string_view text(reinterpret_cast<const char*>(d), n);
    switch (mode) {
    case 0: {
        TImageMetadata m = ReadImageMetadata(d, n);
        // The keyword forms the catalogue stores and a person edits.
        std::string k = m.CatalogueKeywords();
        std::vector<std::string> e = m.EditableKeywords();
        if (e.size() > m.IptcKeywords.size() + m.XpKeywords.size()) std::abort();
        if (!k.empty() && e.empty()) std::abort();
        break;
    }
    case 1: {
        std::string u = Utf16LeToUtf8(d, n);
        if (!IsValidUtf8(u)) std::abort();
        std::vector<uint8_t> back = Utf8ToUtf16Le(u);
        if (Utf16LeToUtf8(back.data(), back.size()) != u) std::abort();
        std::vector<std::string> words = SplitKeywordList(u);
        for (const std::string& w : words)
            if (w.empty() || w.find(';') != std::string::npos) std::abort();
        break;
    }
    case 2: {
        std::vector<std::string> roots = ParseFolderList(text);
        if (roots.size() > kMaxRecentRoots) std::abort();
        std::vector<std::string> again = ParseFolderList(FormatFolderList(roots));
        if (again != roots) std::abort();
        std::vector<std::string> updated =
            UpdateRecentRoots(roots, "/new", [](const std::string& p) { return p.size() % 2 == 0; });
        if (updated.size() > kMaxRecentRoots || updated.empty()) std::abort();
        for (const std::string& t : SplitTags(text))
            if (t.empty()) std::abort();
        break;
    }
    case 3: {
        TInotifyDecoder dec;
        dec.SetRoot("/lib");
        for (int wd = 1; wd <= 4; ++wd) dec.AddWatch(wd, "/lib/" + std::to_string(wd));
        std::vector<TWatchEvent> out;
        std::vector<std::string> folders;
        dec.Decode(d, n, out, &folders);
        dec.FlushPendingMoves(out);
        for (const TWatchEvent& e : out)
            if (e.Path.rfind("/lib", 0) != 0) std::abort();
        break;
    }
    }
    return 0;
}
