// Archive reader: load any bytes as a storage, then read every stream, write,
// delete and rename a few, and check that the saved form loads back the same.
#include "base/error.h"
#include "base/storage.h"
#include "base/streams.h"

#include <cstdlib>
#include <cstring>
#include <string>

using namespace orlenza;

namespace {

std::string Read(TsdStorage& s, const std::string& name) {
    TMemoryStream m;
    s.StreamRead(name, m);
    return m.AsString();
}

void Write(TsdStorage& s, const std::string& name, const std::string& data) {
    TMemoryStream m(data);
    s.StreamWrite(name, m);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TsdStorage s;
    TMemoryStream in(data, size);
    try {
        s.LoadCopyFromStream(in);
    } catch (const EdtpError&) {
        if (s.StreamCount() != 0) std::abort(); // a failed load leaves nothing behind
        return 0;
    }
    const auto list = s.StreamList();
    for (const auto& info : list)
        if (static_cast<int64_t>(Read(s, info.Name).size()) != info.Size) std::abort();

    try {
        Write(s, "Fuzz.xml", std::string(64, 'f'));
        if (!list.empty()) s.StreamDelete(list[0].Name);
        if (list.size() > 1) {
            Write(s, list[1].Name, std::string(200, 'g'));
            s.StreamRename(list[1].Name, "Renamed.bin");
        }
        if (list.size() > 2) Write(s, list[2].Name, "");
    } catch (const EdtpError& e) {
        // Overlapping blocks in a hostile directory are the one refusal allowed.
        if (std::strcmp(e.what(), "Blocks overlap in copying action") != 0) std::abort();
        return 0;
    }

    TMemoryStream saved;
    s.SaveToStream(saved);
    TsdStorage t;
    t.LoadCopyFromStream(saved);
    const auto a = s.StreamList(), b = t.StreamList();
    if (a.size() != b.size()) std::abort();
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].Name != b[i].Name || a[i].Size != b[i].Size) std::abort();
    if (Read(t, "Fuzz.xml") != std::string(64, 'f')) std::abort();
    if (list.size() > 1 && Read(t, "Renamed.bin") != std::string(200, 'g')) std::abort();
    return 0;
}
