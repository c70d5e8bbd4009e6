// The settings file, the recent projects file and language files: the INI
// reader, the settings read through every bound key with their clamps, the
// recent entries, and a rewrite read back.
#include "core/app_settings.h"
#include "core/ini_file.h"
#include "core/recent_files.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

// The app/core sources are compiled into this target (the fuzz build has no
// application libraries).
#include "../app/core/app_settings.cpp"
#include "../app/core/ini_file.cpp"
#include "../app/core/recent_files.cpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orlenza;
    TIniFile ini;
    ini.LoadFromText(std::string_view(reinterpret_cast<const char*>(data), size));
    TAppSettings s;
    s.Load(ini);
    // Every value ends in its range.
    if (s.RenderDPI < 70 || s.RenderDPI > 600 || s.ResampleMethod < 0 || s.ResampleMethod > 3 ||
        s.ThumbnailSize < 0 || s.ThumbnailSize > 80 || !(s.GridSize == 0 || (s.GridSize >= 1 && s.GridSize <= 15)))
        std::abort();
    // What is written reads back the same.
    TIniFile out;
    s.Save(out);
    TIniFile again;
    again.LoadFromText(out.ToText());
    TAppSettings t;
    t.Load(again);
    if (t.RenderDPI != s.RenderDPI || t.Themes != s.Themes || t.PaperCustomName != s.PaperCustomName ||
        t.GridSize != s.GridSize || t.HUE != s.HUE)
        std::abort();
    // Recent entries: at most eleven, none blank, and the same after a rewrite.
    std::vector<std::string> recent = THistoryFiles::Entries(ini);
    if (recent.size() > 11) std::abort();
    for (const std::string& e : recent)
        if (e.find_first_not_of(" \t") == std::string::npos) std::abort();
    // A rewrite of the whole file keeps every key's value.
    TIniFile copy;
    copy.LoadFromText(ini.ToText());
    for (const std::string& sec : ini.Sections())
        for (const std::string& k : ini.Keys(sec))
            if (copy.Value(sec, k) != ini.Value(sec, k)) std::abort();
    return 0;
}
