// Project files (".olt"): the outer archive, the bounded inflate of "pagepf"
// (or of an older bare zlib stream), the document load, and the summary that
// "info" prints without decoding photos.
#include "core/document.h"
#include "project/project_file.h"

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orlenza;
    static const std::string path = "/tmp/orlenza-fuzz-project-" + std::to_string(::getpid()) + ".olt";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    try {
        ReadProjectSummary(path);
    } catch (const std::exception&) {
    }
    try {
        TdtpDocument doc;
        doc.OnWarning = [](const std::string&) {};
        LoadProjectFile(doc, path);
    } catch (const std::exception&) {
    }
    ::unlink(path.c_str());
    return 0;
}
