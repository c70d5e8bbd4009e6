/*
 * Creates a uniquely named hidden file in the target's folder, hands out its stdio stream for
 * writing, and on Commit flushes, closes and renames it over the target. Commit may succeed only
 * once. The destructor unlinks and unregisters the file unless Commit succeeded, so an exception
 * between construction and Commit leaves the target untouched.
 */
#include "project/file_beside.h"

#include "base/error.h"
#include "base/streams.h"
#include "base/temp_files.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>

#include <fcntl.h>
#include <unistd.h>

namespace orlenza {

TFileBeside::TFileBeside(const std::string& target) : FTarget(target) {
    namespace fs = std::filesystem;
    fs::path t(target);
    std::string base = t.filename().string();
    // A path ending in a separator has an empty file name, so there is no name to write beside.
    if (base.empty()) RaiseError(FormatMsg("Cannot write %s", target));
    std::random_device rd;
    static const char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    // Up to 100 random names are tried. Only a name collision (EEXIST) tries again; any other
    // failure ends the loop with FFile still null, which raises below.
    for (int attempt = 0; attempt < 100 && !FFile; ++attempt) {
        std::string suffix;
        for (int i = 0; i < 8; ++i) suffix += kDigits[rd() % 36];
        // A hidden name: a file manager open on the folder does not show it.
        fs::path temp = t.parent_path() / ("." + base + "." + suffix + ".part");
        // Registered before it exists, so that no signal finds it unregistered.
        RegisterTemporaryFile(temp.string());
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            const int err = errno;
            UnregisterTemporaryFile(temp.string());
            if (err == EEXIST) continue;
            break;
        }
        FFile = ::fdopen(fd, "wb");
        if (!FFile) {
            ::close(fd);
            ::unlink(temp.c_str());
            UnregisterTemporaryFile(temp.string());
            break;
        }
        FTemp = temp.string();
        KeepModeOfTarget(fd, target);
    }
    if (!FFile) RaiseError(FormatMsg("Cannot write %s", target));
    // Large writes: a page image streams through here in small pieces.
    std::setvbuf(FFile, nullptr, _IOFBF, size_t(1) << 20);
}

TFileBeside::~TFileBeside() {
    if (FFile) std::fclose(FFile);
    if (!FCommitted && !FTemp.empty()) {
        ::unlink(FTemp.c_str());
        UnregisterTemporaryFile(FTemp);
    }
}

void TFileBeside::Commit() {
    if (FCommitted || !FFile) RaiseError(FormatMsg("Cannot write %s", FTarget));
    bool ok = std::fflush(FFile) == 0 && !std::ferror(FFile);
    // fclose runs even after a failed flush, so the stream is always released; its result is
    // folded into ok.
    ok = (std::fclose(FFile) == 0) && ok;
    FFile = nullptr;
    if (ok) ok = std::rename(FTemp.c_str(), FTarget.c_str()) == 0;
    if (!ok) ::unlink(FTemp.c_str());
    UnregisterTemporaryFile(FTemp);
    if (!ok) {
        // Clearing FTemp stops the destructor from unlinking or unregistering the name a second
        // time.
        FTemp.clear();
        RaiseError(FormatMsg("Cannot write %s", FTarget));
    }
    FCommitted = true;
}

} // namespace orlenza
