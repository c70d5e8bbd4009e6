#pragma once
// Writing a file the safe way: the bytes go into a new file beside the
// target (same folder, so the final rename is atomic), which replaces the
// target only when everything was written. A writer that is dropped before
// Commit removes its file: a failed or cancelled export never leaves a
// partial file under the user's name, nor an old file half overwritten.
#include <cstdio>
#include <string>

namespace orlenza {

class TFileBeside {
public:
    // Creates the new file: permissions as for any new file of the user, or
    // those of the target it will replace. Its name is registered with the
    // temporary-file cleanup until it is renamed or removed.
    // Raises EdtpError "Cannot write %s" (the target's name) when it cannot.
    explicit TFileBeside(const std::string& target);
    ~TFileBeside();
    TFileBeside(const TFileBeside&) = delete;
    TFileBeside& operator=(const TFileBeside&) = delete;

    FILE* File() const { return FFile; }
    const std::string& Target() const { return FTarget; }
    const std::string& TempName() const { return FTemp; }
    // Flushes, closes and renames over the target. Raises "Cannot write %s"
    // when a write failed on the way (the disk is full, ...); the new file is
    // then removed and the target left as it was.
    void Commit();

private:
    std::string FTarget, FTemp;
    FILE* FFile = nullptr;
    bool FCommitted = false;
};

} // namespace orlenza
