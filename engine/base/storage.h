#pragma once
// TsdStorage: the multi-stream container that holds a document (and, one level
// up, a project file). A file is a 14-byte header ("STOR", version 1, a second
// format byte, the Int64 offset of the directory) and a directory of named
// blocks: Int32 count, then per entry Int64 start, Int64 size, Int32 name
// length and the UTF-8 name. Stream names compare without regard to case.
//
// Two writers produce that layout. The compact writer (SaveToFile/SaveToStream)
// puts a 68-byte text field after the header, the directory at 82 and the data
// back to back after it. The working image (in memory, spilled to a temporary
// file beyond MemoryCache, or the user's file itself when working in place)
// keeps the directory at 14 and places blocks wherever free space is found.
//
// Every operation holds a re-entrant lock and a busy flag: other threads wait,
// while a call made from inside an operation on the same thread (through a
// caller's stream) is refused.
#include "base/streams.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace orlenza {

struct TsdIndexItem {
    std::string FName;
    bool FExternal = false; // the data still lie in the external file
    int64_t FStart = 0;
    int64_t FSize = 0;
};

struct TsdStreamInfo {
    std::string Name;
    int64_t Size = 0;
};

class TsdStorage {
public:
    static constexpr int64_t cDefaultMemoryCache = 10485760;
    static constexpr int64_t cBufferSize = 61440;
    static constexpr int64_t cCompactDirOffset = 82;
    static constexpr int64_t cWorkingDirOffset = 14;
    static constexpr int cTextFieldSize = 68;
    // The maker's address written into the text field of saved files.
    static constexpr const char* cMakerAddress = "https://orlenza.example";

    TsdStorage();
    ~TsdStorage();
    TsdStorage(const TsdStorage&) = delete;
    TsdStorage& operator=(const TsdStorage&) = delete;

    void Clear();
    // Opens FileName read-only as the external file (data copied lazily).
    void LoadFromFile(const std::string& FileName);
    // Copies a whole file or stream into the working image.
    void LoadCopyFromFile(const std::string& FileName);
    void LoadCopyFromStream(TStream& S);
    // Makes FileName itself the working image (created when missing).
    void WorkOnFile(const std::string& FileName);
    // Writes the compact layout; onto a file through a new file renamed over it.
    void SaveToFile(const std::string& FileName);
    void SaveToStream(TStream& S);

    void StreamRead(const std::string& AName, TStream& S);
    void StreamWrite(const std::string& AName, TStream& S);
    void StreamDelete(const std::string& AName);
    // Renaming onto another existing stream replaces that stream.
    void StreamRename(const std::string& OldName, const std::string& NewName);
    bool StreamExists(const std::string& AName);
    // "TMP" + 7 random digits + Extension, not yet used by any stream.
    std::string GetUniqueStreamName(const std::string& Extension);
    // True for names made by GetUniqueStreamName (they begin with "TMP").
    static bool StreamIsUnique(const std::string& AName);
    void Defragment();

    // A batch of stream operations: the working directory is written once, at
    // the EndUpdate that closes the outermost batch, instead of after every
    // write (a document of thousands of pages would otherwise rewrite its
    // whole directory thousands of times). Reading, listing and saving inside
    // a batch see every change. A storage working in place on the user's file
    // keeps writing its directory at once, so the file is never left stale.
    void BeginUpdate();
    void EndUpdate();

    std::string FileName() const;
    void SetFileName(const std::string& Value);
    bool AutoSave() const;
    void SetAutoSave(bool Value);
    int64_t MemoryCache() const;
    void SetMemoryCache(int64_t Value);
    int StreamCount() const;

    // The directory in its order, and one stream's size (-1 when missing).
    std::vector<TsdStreamInfo> StreamList() const;
    int64_t StreamSize(const std::string& AName) const;
    // Bytes handed to StreamWrite since the storage was created (for measuring
    // how much a save rewrites).
    int64_t StreamBytesWritten() const { return FStreamBytesWritten; }
    // Times the working directory was written (for measuring batches).
    int64_t DirectoryWrites() const { return FDirectoryWrites; }

    // The file behind the working image ("" while in memory), whether that is
    // a temporary file of our own, and the external file's name.
    std::string SourceFileName() const;
    bool SourceIsTemp() const;
    std::string ExternFileName() const;

    // The 68 bytes that follow the header in saved files.
    static std::string TextField();

private:
    int64_t FStreamBytesWritten = 0;
    int64_t FDirectoryWrites = 0;
    int FUpdateCount = 0;
    bool FDirectoryStale = false;
    // Internal blocks as (start, end), sorted; rebuilt when FBlocksStale.
    mutable std::vector<std::pair<int64_t, int64_t>> FBlocks;
    mutable bool FBlocksStale = true;
    // The blocks that start past the end of every block before them (the
    // only places a gap can be), with that end; and the last end of all.
    // Rebuilt with the list or after a move, kept up to date by appends.
    mutable std::vector<std::pair<size_t, int64_t>> FGaps;
    mutable int64_t FBlocksEnd = 0;
    mutable bool FGapsStale = true;
    void UpdateGaps() const;
    class TBusyGuard;

    void DoClear();
    void CloseSource();
    void NewMemoryImage();
    void ReadDirectory(TStream& Src, bool External);
    void LoadCopyNoLock(TStream& S);
    void SaveToStreamNoLock(TStream& S);
    void CopyExternalIn();
    int FindIndex(const std::string& AName) const;
    void RebuildIndex();
    int64_t DirectorySize() const;
    int64_t FindFreeSpace(int64_t Size, int64_t MinPos) const;
    void GrowSource(int64_t NewEnd);
    void ApplyMemoryCache(int64_t NewSize);
    void SpillToTemp();
    void CopyData(TStream& Src, int64_t SrcPos, TStream& Dst, int64_t DstPos, int64_t Count);
    void RemoveItem(int Index);
    void TruncateToLastBlock();
    void WriteDirectory();
    // WriteDirectory now, or at the end of the batch.
    void DirectoryChanged();
    const std::vector<std::pair<int64_t, int64_t>>& Blocks() const;
    // Records a block placed at [start, start + size): kept sorted cheaply
    // when it lies beyond every other block (the usual case), else rebuilt.
    void BlockPlaced(int64_t start, int64_t size);
    void BlockMoved(int64_t from, int64_t to, int64_t size);
    bool SameFileAsSource(const std::string& FileName) const;
    bool SameFileAsExtern(const std::string& FileName) const;

    mutable std::recursive_mutex FLock;
    bool FIsBusy = false;
    bool FAutoSave = false;
    int64_t FMemoryCache = cDefaultMemoryCache;
    std::unique_ptr<TStream> FSource;
    TFileStream* FSourceFile = nullptr; // FSource when it is a file
    std::string FSourceFileName;
    bool FSourceIsTemp = false;
    std::unique_ptr<TFileStream> FExtern;
    std::string FExternFileName;
    std::vector<TsdIndexItem> FItems;
    std::unordered_map<std::string, int> FIndex; // folded name -> position in FItems
    std::vector<uint8_t> FBuffer;
    std::mt19937 FRandom;
};

// RAII bracket for TsdStorage::BeginUpdate / EndUpdate.
class TsdStorageUpdate {
public:
    explicit TsdStorageUpdate(TsdStorage* s) : FS(s) {
        if (FS) FS->BeginUpdate();
    }
    ~TsdStorageUpdate() {
        if (FS) FS->EndUpdate();
    }
    TsdStorageUpdate(const TsdStorageUpdate&) = delete;
    TsdStorageUpdate& operator=(const TsdStorageUpdate&) = delete;

private:
    TsdStorage* FS;
};

} // namespace orlenza
