/*
 * Implements the multi-stream container. Named blocks live in a working image, which is memory, a
 * spilled temporary file or the user's own file, plus an optional read-only external file whose
 * blocks are copied only when rewritten or saved. Public operations take TBusyGuard, then work on
 * FItems and the folded-name FIndex. New blocks are placed by FindFreeSpace, which reads a cached
 * sorted block list and gap list; BlockPlaced and BlockMoved patch that cache and FBlocksStale
 * discards it. After each change DirectoryChanged rewrites the directory at offset 14, or inside a
 * batch leaves that to the outermost EndUpdate.
 */
#include "base/storage.h"

#include "base/error.h"
#include "base/temp_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orlenza {

namespace fs = std::filesystem;

namespace {

constexpr const char* kNotStorage = "File is not a storage file";
// Four magic bytes, two format bytes and the Int64 directory offset.
constexpr int64_t kHeaderSize = 14;
// The name bytes come on top of these 8 + 8 + 4.
constexpr int64_t kEntryFixedSize = 20; // start, size, name length

// Folds only ASCII A to Z, so names that differ in the case of other bytes, such as UTF-8 letters,
// stay distinct.
std::string Fold(const std::string& s) {
    std::string r = s;
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

// Little-endian, low byte first: 0x01020304 appends 04 03 02 01.
void PutInt32(std::vector<uint8_t>& b, int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

void PutInt64(std::vector<uint8_t>& b, int64_t v) {
    uint64_t u = static_cast<uint64_t>(v);
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

// Builds the value from the highest-addressed byte down, so p[0] ends as the lowest byte.
int64_t GetInt64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
    return static_cast<int64_t>(v);
}

// The byte after the four letters is the version that ReadDirectory checks; the next is the second
// format byte.
void PutHeader(std::vector<uint8_t>& b, int64_t dirOffset) {
    const uint8_t magic[] = {'S', 'T', 'O', 'R', 1, 1};
    b.insert(b.end(), magic, magic + 6);
    PutInt64(b, dirOffset);
}

// Counts and name lengths are stored as Int32, so anything above its maximum raises instead of
// wrapping negative.
int32_t CheckedInt32(size_t v) {
    if (v > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        RaiseError("The storage directory is too large");
    return static_cast<int32_t>(v);
}

void PutEntry(std::vector<uint8_t>& b, const std::string& name, int64_t start, int64_t size) {
    PutInt64(b, start);
    PutInt64(b, size);
    PutInt32(b, CheckedInt32(name.size()));
    b.insert(b.end(), name.begin(), name.end());
}

// Sequential little-endian reads over a range of a stream, in blocks, so a
// directory of many entries costs few reads. Every read is checked against the
// bytes that remain in the file.
class TDirReader {
public:
    // pos is where reading starts and end is the file size; nothing is read until the first Read.
    TDirReader(TStream& s, int64_t pos, int64_t end) : FStream(s), FPos(pos), FEnd(end) {}
    // Unread file bytes plus buffered bytes not yet consumed, so Read's check covers both.
    int64_t Remaining() const { return FEnd - FPos + (FBufLen - FBufPos); }
    void Read(void* dst, int64_t n) {
        // Because the total is checked up front, Fill is only reached with bytes left in the range
        // and never reads past FEnd.
        if (n > Remaining()) RaiseError(kNotStorage);
        auto* p = static_cast<uint8_t*>(dst);
        while (n > 0) {
            if (FBufPos == FBufLen) Fill();
            int64_t k = std::min(n, FBufLen - FBufPos);
            std::memcpy(p, FBuf.data() + FBufPos, static_cast<size_t>(k));
            p += k;
            n -= k;
            FBufPos += k;
        }
    }
    int32_t Int32() {
        uint8_t b[4];
        Read(b, 4);
        return static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                                    uint32_t(b[3]) << 24);
    }
    int64_t Int64() {
        uint8_t b[8];
        Read(b, 8);
        return GetInt64(b);
    }

private:
    // Seeks before every refill, so the reader does not depend on where the stream was left.
    void Fill() {
        int64_t n = std::min<int64_t>(FEnd - FPos, static_cast<int64_t>(FBuf.size()));
        FStream.SetPosition(FPos);
        FStream.ReadBuffer(FBuf.data(), n);
        FPos += n;
        FBufPos = 0;
        FBufLen = n;
    }
    TStream& FStream;
    int64_t FPos, FEnd;
    std::vector<uint8_t> FBuf = std::vector<uint8_t>(TsdStorage::cBufferSize);
    int64_t FBufPos = 0, FBufLen = 0;
};

// Compares device and inode, so two different paths to one file, such as a relative path or a hard
// link, match. A failed stat on either side counts as a different file.
bool SameFile(int fd, const std::string& name) {
    struct stat a{}, b{};
    if (fstat(fd, &a) != 0 || ::stat(name.c_str(), &b) != 0) return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

// Holds the lock for one operation and refuses a nested call from the same
// thread (a caller's stream or event calling back into the storage).
class TsdStorage::TBusyGuard {
public:
    // The lock is taken before the flag is read. Another thread blocks here until the operation
    // ends, while the same thread re-enters the recursive mutex and finds the flag set.
    explicit TBusyGuard(TsdStorage& s) : FOwner(s), FHold(s.FLock) {
        // Raising here skips the destructor, so the outer operation's flag stays set and only this
        // guard's level of the lock is released.
        if (s.FIsBusy) RaiseError("Warning: recursive call to sdStorage from event");
        s.FIsBusy = true;
    }
    ~TBusyGuard() { FOwner.FIsBusy = false; }
    TBusyGuard(const TBusyGuard&) = delete;
    TBusyGuard& operator=(const TBusyGuard&) = delete;

private:
    TsdStorage& FOwner;
    std::unique_lock<std::recursive_mutex> FHold;
};

// Starts with an empty archive in memory, so every operation finds a valid working image.
TsdStorage::TsdStorage() : FBuffer(cBufferSize), FRandom(std::random_device{}()) { NewMemoryImage(); }

TsdStorage::~TsdStorage() { CloseSource(); }

std::string TsdStorage::TextField() {
    std::string t = std::string("\r\nCreated with Orlenza - Info: ") + cMakerAddress + "\r\n";
    t.push_back('\0');
    // Padded with NULs or cut to exactly cTextFieldSize bytes, since the compact directory offset
    // of 82 assumes 14 + 68.
    t.resize(cTextFieldSize, '\0');
    return t;
}

// ---------------------------------------------------------------- state

void TsdStorage::CloseSource() {
    // The temporary name is kept before the fields are cleared, and the stream is closed before
    // the file is unlinked.
    std::string temp = FSourceIsTemp ? FSourceFileName : std::string();
    FSource.reset();
    FSourceFile = nullptr;
    FSourceFileName.clear();
    FSourceIsTemp = false;
    // Only a file this storage created itself is ever deleted.
    if (!temp.empty()) {
        ::unlink(temp.c_str());
        UnregisterTemporaryFile(temp);
    }
}

// 18 bytes: a header pointing at offset 14, then a count of 0.
void TsdStorage::NewMemoryImage() {
    auto mem = std::make_unique<TMemoryStream>();
    std::vector<uint8_t> b;
    PutHeader(b, cWorkingDirOffset);
    PutInt32(b, 0);
    mem->WriteBuffer(b.data(), static_cast<int64_t>(b.size()));
    FSource = std::move(mem);
}

void TsdStorage::DoClear() {
    CloseSource();
    FExtern.reset();
    FExternFileName.clear();
    FItems.clear();
    FIndex.clear();
    // The block cache is dropped; the new image already holds its directory, so no write is
    // pending.
    FBlocksStale = true;
    FDirectoryStale = false;
    NewMemoryImage();
}

void TsdStorage::Clear() {
    TBusyGuard g(*this);
    DoClear();
}

// ---------------------------------------------------------------- directory

int TsdStorage::FindIndex(const std::string& AName) const {
    // Lookup uses the folded name, so "Page" and "PAGE" reach the same entry; -1 when absent.
    auto it = FIndex.find(Fold(AName));
    return it == FIndex.end() ? -1 : it->second;
}

void TsdStorage::RebuildIndex() {
    FIndex.clear();
    // Positions shift after any erase, so the map is rebuilt whole rather than patched.
    for (size_t i = 0; i < FItems.size(); ++i) FIndex[Fold(FItems[i].FName)] = static_cast<int>(i);
}

void TsdStorage::ReadDirectory(TStream& Src, bool External) {
    const int64_t len = Src.Size();
    // Too short to hold the header.
    if (len < kHeaderSize) RaiseError(kNotStorage);
    uint8_t h[kHeaderSize];
    Src.SetPosition(0);
    Src.ReadBuffer(h, kHeaderSize);
    if (std::memcmp(h, "STOR", 4) != 0) RaiseError(kNotStorage);
    // Any version byte above 1 is refused.
    if (h[4] > 1) RaiseError("File is wrong (future) version");
    // h[5] is the second format byte: ignored.
    const int64_t offset = GetInt64(h + 6);
    // The offset must leave room for the 4-byte count, so the count read next lies inside the
    // file.
    if (offset < 0 || offset > len - 4) RaiseError(kNotStorage);

    TDirReader r(Src, offset, len);
    const int32_t count = r.Int32();
    // Every entry takes at least 20 bytes, so the file bounds the count
    // before anything is allocated for it.
    if (count < 0 || count > r.Remaining() / kEntryFixedSize) RaiseError(kNotStorage);

    std::vector<TsdIndexItem> items;
    std::unordered_map<std::string, int> index;
    // Bounded by the check above: count cannot exceed Remaining / 20, so 100 remaining bytes allow
    // at most 5 entries.
    items.reserve(static_cast<size_t>(count));
    index.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        TsdIndexItem it;
        it.FStart = r.Int64();
        it.FSize = r.Int64();
        const int32_t nameLen = r.Int32();
        // FSize is compared with len - FStart instead of summing, so large values cannot overflow.
        // Every block must lie wholly inside the file.
        if (it.FStart < 0 || it.FSize < 0 || it.FStart > len || it.FSize > len - it.FStart)
            RaiseError(kNotStorage);
        // A name longer than the bytes left is refused before any memory is sized for it.
        if (nameLen < 0 || nameLen > r.Remaining()) RaiseError(kNotStorage);
        it.FName.resize(static_cast<size_t>(nameLen));
        r.Read(it.FName.data(), nameLen);
        // Two names that are equal after folding make the file invalid, since lookup could reach
        // only one of them.
        if (!index.emplace(Fold(it.FName), i).second) RaiseError(kNotStorage);
        it.FExternal = External;
        items.push_back(std::move(it));
    }
    // Results are built in locals and installed only once the whole directory has parsed, so a bad
    // file leaves the current items untouched.
    FItems = std::move(items);
    FIndex = std::move(index);
    FBlocksStale = true;
}

// The room the working directory needs, counted over every entry (external
// ones included, as they come in when they are rewritten).
int64_t TsdStorage::DirectorySize() const {
    // With the 6 that WriteDirectory adds this gives 18, the header plus the count. Example:
    // entries "a" and "bc" give 12 + 21 + 22 = 55.
    int64_t n = 12;
    for (const auto& it : FItems) n += kEntryFixedSize + static_cast<int64_t>(it.FName.size());
    return n;
}

// First gap between consecutive internal blocks (in order of start) that
// holds Size bytes, else the end of the last block. A gap is measured from the
// furthest end reached so far, not from the end of the block just before it:
// an empty stream can sit at the start of, or inside, another block (it is
// placed at a block's end, and that space may be reused later), and measuring
// from its end would hand out space that is still taken. MinPos is 0 for
// ordinary placement; moving a block out of the directory's way asks for a
// position at or beyond the directory's end.
int64_t TsdStorage::FindFreeSpace(int64_t Size, int64_t MinPos) const {
    const auto& blocks = Blocks();
    // With no internal block, data start 512 bytes past the directory, leaving it room to grow.
    if (blocks.empty()) return std::max(DirectorySize() + 512, MinPos);
    // Size 0 takes the walk instead. The walk accepts a zero-width gap between touching blocks,
    // which the gap list would miss because it holds only blocks that start strictly beyond the
    // end so far.
    if (Size > 0) {
        // Only a block that starts past every earlier end leaves a gap of
        // some size before it: the same answer as the walk below without
        // visiting every block of an archive of thousands.
        UpdateGaps();
        for (const auto& [i, reached] : FGaps) {
            const int64_t gapStart = std::max(reached, MinPos);
            const int64_t gapEnd = blocks[i].first;
            if (gapEnd >= gapStart && gapEnd - gapStart >= Size) return gapStart;
        }
        // No gap fits, so the block goes after the furthest end, or at MinPos if that is further.
        return std::max(FBlocksEnd, MinPos);
    }
    // Example: blocks (20,50), (30,40), (60,80) with Size 10. reached is 50, and the block at 30
    // leaves no gap and keeps reached at 50. The block at 60 leaves 60 - 50 = 10 bytes, so 50 is
    // returned.
    int64_t reached = blocks[0].second;
    for (size_t i = 1; i < blocks.size(); ++i) {
        const int64_t gapStart = std::max(reached, MinPos);
        const int64_t gapEnd = blocks[i].first;
        if (gapEnd >= gapStart && gapEnd - gapStart >= Size) return gapStart;
        reached = std::max(reached, blocks[i].second);
    }
    return std::max(reached, MinPos);
}

// External items are skipped, since their offsets refer to the other file. A rebuild also
// invalidates FGaps, whose entries are indices into this vector.
const std::vector<std::pair<int64_t, int64_t>>& TsdStorage::Blocks() const {
    if (FBlocksStale) {
        FBlocks.clear();
        FBlocks.reserve(FItems.size());
        for (const auto& it : FItems)
            if (!it.FExternal) FBlocks.emplace_back(it.FStart, it.FStart + it.FSize);
        std::sort(FBlocks.begin(), FBlocks.end());
        FBlocksStale = false;
        FGapsStale = true;
    }
    return FBlocks;
}

// Each entry is the index of a block and the furthest end reached before it. Example: (0,10),
// (5,8), (20,30) gives one entry, (2, 10), and FBlocksEnd 30.
void TsdStorage::UpdateGaps() const {
    if (!FGapsStale) return;
    FGaps.clear();
    FBlocksEnd = FBlocks.empty() ? 0 : FBlocks[0].second;
    for (size_t i = 1; i < FBlocks.size(); ++i) {
        if (FBlocks[i].first > FBlocksEnd) FGaps.emplace_back(i, FBlocksEnd);
        FBlocksEnd = std::max(FBlocksEnd, FBlocks[i].second);
    }
    FGapsStale = false;
}

// A growing directory moves every block in its way, thousands of them for an
// archive of thousands of streams: the sorted list is kept up to date in
// place instead of being sorted again for each one.
void TsdStorage::BlockMoved(int64_t from, int64_t to, int64_t size) {
    // A stale list is rebuilt from FItems later anyway, so there is nothing to patch.
    if (FBlocksStale) return;
    const std::pair<int64_t, int64_t> old(from, from + size), now(to, to + size);
    auto it = std::lower_bound(FBlocks.begin(), FBlocks.end(), old);
    // If the old pair is not found, the list and FItems disagree; a full rebuild keeps
    // FindFreeSpace correct.
    if (it == FBlocks.end() || *it != old) {
        FBlocksStale = true;
        return;
    }
    FBlocks.erase(it);
    FBlocks.insert(std::upper_bound(FBlocks.begin(), FBlocks.end(), now), now);
    // Indices in FGaps shift with the erase and insert, so the gap list is recomputed on its next
    // use.
    FGapsStale = true;
}

void TsdStorage::BlockPlaced(int64_t start, int64_t size) {
    // Appending keeps the list sorted only when the new pair is not less than the last one;
    // otherwise the list is rebuilt on next use.
    if (!FBlocksStale && (FBlocks.empty() || FBlocks.back() <= std::make_pair(start, start + size))) {
        FBlocks.emplace_back(start, start + size);
        if (FBlocks.size() == 1) {
            FGaps.clear();
            FBlocksEnd = start + size;
            FGapsStale = false;
        } else if (!FGapsStale) {
            // When the gap list is current, the new last block adds an entry if it starts past the
            // furthest end so far, just as UpdateGaps would.
            if (start > FBlocksEnd) FGaps.emplace_back(FBlocks.size() - 1, FBlocksEnd);
            FBlocksEnd = std::max(FBlocksEnd, start + size);
        }
    } else
        FBlocksStale = true;
}

void TsdStorage::DirectoryChanged() {
    // Working in place, the user's file must hold its directory at all times.
    if (FUpdateCount > 0 && !(FSourceFile && !FSourceIsTemp)) {
        // Inside a batch on memory or a temporary file, the write waits for the outermost
        // EndUpdate.
        FDirectoryStale = true;
        return;
    }
    WriteDirectory();
}

void TsdStorage::BeginUpdate() {
    TBusyGuard g(*this);
    ++FUpdateCount;
}

void TsdStorage::EndUpdate() {
    TBusyGuard g(*this);
    // Unbalanced calls raise instead of letting the count go negative.
    if (FUpdateCount <= 0) RaiseError("EndUpdate without BeginUpdate");
    if (--FUpdateCount == 0 && FDirectoryStale) {
        FDirectoryStale = false;
        WriteDirectory();
    }
}

// ---------------------------------------------------------------- working image

void TsdStorage::ApplyMemoryCache(int64_t NewSize) {
    // Only an in-memory image spills; once the image is a file, its size no longer matters here.
    if (!FSourceFile && NewSize > FMemoryCache) SpillToTemp();
}

void TsdStorage::SpillToTemp() {
    std::unique_ptr<TFileStream> f;
    try {
        f = TFileStream::CreateTemp(fs::temp_directory_path().string(), "~TMP", ".tmp");
        // FSourceFile is null only while FSource is the memory stream made by NewMemoryImage, so
        // this cast matches the object.
        auto& mem = static_cast<TMemoryStream&>(*FSource);
        f->WriteBuffer(mem.Memory(), mem.Size());
    } catch (...) {
        // On any failure the partial file is removed and the whole storage is cleared before the
        // error is raised.
        if (f) ::unlink(f->FileName().c_str());
        DoClear();
        RaiseError("Unable to create temporary file");
    }
    TFileStream* fp = f.get();
    FSource = std::move(f);
    FSourceFile = fp;
    FSourceFileName = fp->FileName();
    FSourceIsTemp = true;
    // CloseSource later unlinks and unregisters it when the source is closed.
    RegisterTemporaryFile(FSourceFileName);
}

void TsdStorage::GrowSource(int64_t NewEnd) {
    if (NewEnd > FSource->Size()) {
        // Spilling comes before the resize, so a memory image that would pass MemoryCache grows as
        // a file instead.
        ApplyMemoryCache(NewEnd);
        FSource->SetSize(NewEnd);
    }
}

// Copies in blocks of cBufferSize. DstPos < 0 appends at Dst's position.
void TsdStorage::CopyData(TStream& Src, int64_t SrcPos, TStream& Dst, int64_t DstPos, int64_t Count) {
    // Only a destination inside [SrcPos, SrcPos + Count) of the same stream is refused, since
    // copying forward in chunks would overwrite bytes not yet read. Example: source 100 with count
    // 50 refuses destination 120 but allows 80, because each chunk is read before its bytes are
    // overwritten.
    if (&Src == &Dst && Count > 0 && DstPos >= SrcPos && DstPos - SrcPos < Count)
        RaiseError("Blocks overlap in copying action");
    while (Count > 0) {
        int64_t n = std::min<int64_t>(Count, static_cast<int64_t>(FBuffer.size()));
        Src.SetPosition(SrcPos);
        Src.ReadBuffer(FBuffer.data(), n);
        // With DstPos < 0 no seek is made, so consecutive calls append one after another.
        if (DstPos >= 0) {
            Dst.SetPosition(DstPos);
            DstPos += n;
        }
        Dst.WriteBuffer(FBuffer.data(), n);
        SrcPos += n;
        Count -= n;
    }
}

void TsdStorage::RemoveItem(int Index) {
    // The block's bytes stay in the image; dropping it from the block list frees them for reuse.
    FItems.erase(FItems.begin() + Index);
    FBlocksStale = true;
    RebuildIndex();
}

void TsdStorage::TruncateToLastBlock() {
    int64_t end = 6;
    // External blocks lie in the other file and take no space in the image.
    for (const auto& it : FItems)
        if (!it.FExternal) end = std::max(end, it.FStart + it.FSize);
    if (end < FSource->Size()) FSource->SetSize(end);
}

// Moves every block that the directory would overwrite, then writes the
// header and the directory (internal entries, in directory order) at 14.
void TsdStorage::WriteDirectory() {
    ++FDirectoryWrites;
    // Every block must start at or past this end of the directory to survive the write. External
    // entries are counted too, so they have room once copied in.
    const int64_t limit = DirectorySize() + 6;
    for (;;) {
        int lowest = -1;
        for (size_t i = 0; i < FItems.size(); ++i)
            if (!FItems[i].FExternal && (lowest < 0 || FItems[i].FStart < FItems[lowest].FStart))
                lowest = static_cast<int>(i);
        // Moves the lowest-starting internal block, again and again, until none starts before
        // limit.
        if (lowest < 0 || FItems[lowest].FStart >= limit) break;
        const int64_t size = FItems[lowest].FSize;
        // The block still counts as taken while its new place is sought, so the new range never
        // overlaps the old one and CopyData's overlap check cannot fire.
        const int64_t pos = FindFreeSpace(size, limit);
        const int64_t from = FItems[lowest].FStart;
        GrowSource(pos + size);
        CopyData(*FSource, from, *FSource, pos, size);
        FItems[lowest].FStart = pos;
        BlockMoved(from, pos, size);
    }

    std::vector<uint8_t> b;
    PutHeader(b, cWorkingDirOffset);
    size_t count = 0;
    for (const auto& it : FItems) count += it.FExternal ? 0 : 1;
    PutInt32(b, CheckedInt32(count));
    for (const auto& it : FItems)
        if (!it.FExternal) PutEntry(b, it.FName, it.FStart, it.FSize);
    // Extends the image when the directory is longer than what is there.
    GrowSource(static_cast<int64_t>(b.size()));
    FSource->SetPosition(0);
    FSource->WriteBuffer(b.data(), static_cast<int64_t>(b.size()));
}

// ---------------------------------------------------------------- opening

void TsdStorage::LoadFromFile(const std::string& FileName) {
    TBusyGuard g(*this);
    DoClear();
    std::error_code ec;
    // A missing file leaves an empty storage and raises nothing.
    if (!fs::exists(FileName, ec)) return;
    try {
        // Items read from it are marked external and stay in this file until copied in, rewritten
        // or saved.
        FExtern = std::make_unique<TFileStream>(FileName, fmOpenRead, fmShareDenyWrite);
        ReadDirectory(*FExtern, true);
        FExternFileName = FileName;
    } catch (...) {
        // Any failure leaves the storage empty, not half loaded.
        DoClear();
        throw;
    }
}

void TsdStorage::LoadCopyNoLock(TStream& S) {
    // The directory is checked before anything is copied: data that is no
    // archive is refused without first filling memory or a temporary file.
    ReadDirectory(S, false);
    const int64_t size = S.Size();
    ApplyMemoryCache(size);
    // The copy is byte for byte at the same offsets, so the starts just read stay valid in the
    // image. The next WriteDirectory moves any block lying where the directory at 14 will go.
    FSource->SetSize(size);
    CopyData(S, 0, *FSource, 0, size);
}

void TsdStorage::LoadCopyFromFile(const std::string& FileName) {
    TBusyGuard g(*this);
    DoClear();
    try {
        TFileStream f(FileName, fmOpenRead, fmShareDenyWrite);
        LoadCopyNoLock(f);
    } catch (...) {
        DoClear();
        throw;
    }
}

void TsdStorage::LoadCopyFromStream(TStream& S) {
    TBusyGuard g(*this);
    DoClear();
    try {
        LoadCopyNoLock(S);
    } catch (...) {
        DoClear();
        throw;
    }
}

void TsdStorage::WorkOnFile(const std::string& FileName) {
    TBusyGuard g(*this);
    DoClear();
    try {
        std::error_code ec;
        const bool existed = fs::exists(FileName, ec);
        auto f = std::make_unique<TFileStream>(FileName, existed ? fmOpenReadWrite : fmOpenOrCreate,
                                               fmShareDenyWrite);
        // Only a file that did not exist gets an empty archive; an existing file, even an empty
        // one, must parse as a storage.
        if (!existed && f->Size() == 0) {
            std::vector<uint8_t> b;
            PutHeader(b, cWorkingDirOffset);
            PutInt32(b, 0);
            f->WriteBuffer(b.data(), static_cast<int64_t>(b.size()));
        } else {
            ReadDirectory(*f, false);
        }
        TFileStream* fp = f.get();
        FSource = std::move(f);
        FSourceFile = fp;
        FSourceFileName = FileName;
        // Marked as not temporary, so CloseSource never unlinks the user's file.
        FSourceIsTemp = false;
    } catch (...) {
        DoClear();
        throw;
    }
}

// ---------------------------------------------------------------- saving

void TsdStorage::SaveToStreamNoLock(TStream& S) {
    std::vector<uint8_t> b;
    // 14 header bytes + 68 text bytes = 82, the directory offset.
    PutHeader(b, cCompactDirOffset);
    const std::string text = TextField();
    b.insert(b.end(), text.begin(), text.end());
    PutInt32(b, CheckedInt32(FItems.size()));
    // Data start after the count and every entry. Example: entries "a" and "bc" give 86 + 21 + 22
    // = 129 for the first block, and 129 plus its size for the second.
    int64_t pos = cCompactDirOffset + 4;
    for (const auto& it : FItems) pos += kEntryFixedSize + static_cast<int64_t>(it.FName.size());
    for (const auto& it : FItems) {
        PutEntry(b, it.FName, pos, it.FSize);
        pos += it.FSize;
    }
    S.WriteBuffer(b.data(), static_cast<int64_t>(b.size()));
    // Data follow in directory order, matching the offsets just written. External items are read
    // from the external file, so saving needs no copy-in first.
    for (const auto& it : FItems)
        CopyData(it.FExternal ? static_cast<TStream&>(*FExtern) : *FSource, it.FStart, S, -1, it.FSize);
}

void TsdStorage::SaveToStream(TStream& S) {
    TBusyGuard g(*this);
    SaveToStreamNoLock(S);
}

bool TsdStorage::SameFileAsSource(const std::string& FileName) const {
    return FSourceFile && !FSourceIsTemp && SameFile(FSourceFile->Handle(), FileName);
}

bool TsdStorage::SameFileAsExtern(const std::string& FileName) const {
    return FExtern && SameFile(FExtern->Handle(), FileName);
}

// Each external block is placed in the image like a new write and marked internal; the directory
// is then written once, listing them all.
void TsdStorage::CopyExternalIn() {
    for (size_t i = 0; i < FItems.size(); ++i) {
        if (!FItems[i].FExternal) continue;
        const int64_t size = FItems[i].FSize;
        const int64_t pos = FindFreeSpace(size, 0);
        GrowSource(pos + size);
        CopyData(*FExtern, FItems[i].FStart, *FSource, pos, size);
        FItems[i].FExternal = false;
        FItems[i].FStart = pos;
        BlockPlaced(pos, size);
    }
    WriteDirectory();
}

void TsdStorage::SaveToFile(const std::string& FileName) {
    TBusyGuard g(*this);
    // Working in place: every change is already in the file.
    if (SameFileAsSource(FileName)) return;
    // The file we still read from is about to be replaced: take its streams first.
    if (SameFileAsExtern(FileName)) {
        CopyExternalIn();
        // Closed only after all its data are in the image, so the rename below replaces a file
        // nothing still reads.
        FExtern.reset();
    }

    std::string target = FileName;
    std::error_code ec;
    // A symlink is resolved, so the new file goes beside the real file and the rename replaces
    // that file, not the link. If resolution fails, the link's own path is used.
    if (fs::is_symlink(FileName, ec)) {
        fs::path real = fs::canonical(FileName, ec);
        if (!ec) target = real.string();
    }
    // Write a new file beside the target and rename it over the target only
    // once it is complete and on disk, so a failure leaves the old file intact.
    std::string tempName;
    std::unique_ptr<TFileStream> temp;
    try {
        std::uniform_int_distribution<unsigned> d(0, 0xFFFFFF);
        // Up to 100 random names made of ".~" and six hex digits; a null result from CreateNew
        // means that name is taken.
        for (int attempt = 0; attempt < 100 && !temp; ++attempt) {
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, ".~%06X", d(FRandom));
            tempName = target + suffix;
            // Registered before it exists, so that no signal finds it unregistered.
            RegisterTemporaryFile(tempName);
            temp = TFileStream::CreateNew(tempName);
            if (!temp) {
                UnregisterTemporaryFile(tempName);
                tempName.clear(); // another file's name: never ours to remove
            }
        }
        if (!temp) RaiseError("no free name for a temporary file");
        KeepModeOfTarget(temp->Handle(), target);
        SaveToStreamNoLock(*temp);
        temp->Flush();
        // Closed before the rename, so every write through this stream has finished.
        temp.reset();
        if (std::rename(tempName.c_str(), target.c_str()) != 0)
            RaiseError(std::strerror(errno));
        UnregisterTemporaryFile(tempName);
        tempName.clear();
        // Syncing the directory makes the rename itself durable. If the directory cannot be
        // opened, the save still counts as done.
        fs::path dir = fs::path(target).parent_path();
        int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd >= 0) {
            ::fsync(dfd);
            ::close(dfd);
        }
    } catch (const std::exception& e) {
        // Only std::exception is caught. The temporary file is removed if its name is still ours,
        // and the error is raised again naming the target.
        temp.reset();
        if (!tempName.empty()) {
            ::unlink(tempName.c_str());
            UnregisterTemporaryFile(tempName);
        }
        RaiseError(FormatMsg("Cannot save file \"%s\"", FileName) + ": " + e.what());
    }
}

// ---------------------------------------------------------------- streams

void TsdStorage::StreamRead(const std::string& AName, TStream& S) {
    TBusyGuard g(*this);
    const int idx = FindIndex(AName);
    if (idx < 0) RaiseError(FormatMsg("Stream \"%s\" not found in the storage", AName));
    const TsdIndexItem it = FItems[idx];
    TStream& src = it.FExternal ? static_cast<TStream&>(*FExtern) : *FSource;
    // Resized first so no longer old contents remain; the caller gets the stream back at position
    // 0.
    S.SetSize(it.FSize);
    S.SetPosition(0);
    CopyData(src, it.FStart, S, 0, it.FSize);
    S.SetPosition(0);
}

void TsdStorage::StreamWrite(const std::string& AName, TStream& S) {
    TBusyGuard g(*this);
    const int64_t size = S.Size();
    FStreamBytesWritten += size;
    const int idx = FindIndex(AName);
    // A new name, or one whose data are still external, gets a fresh block; the external bytes are
    // simply no longer referenced.
    if (idx < 0 || FItems[idx].FExternal) {
        const int64_t pos = FindFreeSpace(size, 0);
        GrowSource(pos + size);
        CopyData(S, 0, *FSource, pos, size);
        TsdIndexItem item{AName, false, pos, size};
        if (idx < 0) {
            FItems.push_back(std::move(item));
            FIndex[Fold(AName)] = static_cast<int>(FItems.size() - 1);
        } else {
            FItems[idx] = std::move(item); // a stream read from outside takes the caller's spelling
        }
        BlockPlaced(pos, size);
    } else if (size > FItems[idx].FSize) {
        const int64_t pos = FindFreeSpace(size, 0); // the old block still counts as taken
        GrowSource(pos + size);
        CopyData(S, 0, *FSource, pos, size);
        FItems[idx].FStart = pos;
        FItems[idx].FSize = size;
        FBlocksStale = true;
    } else {
        // Same size or smaller is rewritten in place. Example: 100 bytes overwritten by 60 keep
        // their start, and the last 40 become free after the rebuild.
        CopyData(S, 0, *FSource, FItems[idx].FStart, size);
        if (size != FItems[idx].FSize) FBlocksStale = true;
        FItems[idx].FSize = size;
    }
    DirectoryChanged();
}

void TsdStorage::StreamDelete(const std::string& AName) {
    TBusyGuard g(*this);
    const int idx = FindIndex(AName);
    // A missing name is a no-op.
    if (idx < 0) return;
    RemoveItem(idx);
    TruncateToLastBlock();
    DirectoryChanged();
}

void TsdStorage::StreamRename(const std::string& OldName, const std::string& NewName) {
    TBusyGuard g(*this);
    int idx = FindIndex(OldName);
    if (idx < 0) return;
    const int other = FindIndex(NewName);
    // Renaming onto another existing name drops that stream; renaming onto the same stream in
    // other case only changes its spelling.
    const bool replaced = other >= 0 && other != idx;
    if (replaced) {
        FItems.erase(FItems.begin() + other);
        // Erasing an earlier entry shifts idx down by one.
        if (other < idx) --idx;
    }
    FItems[idx].FName = NewName;
    RebuildIndex();
    FBlocksStale = true;
    // Only a dropped stream frees space worth trimming.
    if (replaced) TruncateToLastBlock();
    DirectoryChanged();
}

bool TsdStorage::StreamExists(const std::string& AName) {
    TBusyGuard g(*this);
    return FindIndex(AName) >= 0;
}

std::string TsdStorage::GetUniqueStreamName(const std::string& Extension) {
    TBusyGuard g(*this);
    std::uniform_int_distribution<int> d(0, 9999999);
    // Draws again until the folded name is unused.
    for (;;) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "TMP%07d", d(FRandom));
        std::string name = buf + Extension;
        if (FindIndex(name) < 0) return name;
    }
}

bool TsdStorage::StreamIsUnique(const std::string& AName) {
    // Compares the first three bytes folded, so "tmp1" and "Tmp" both count. No lock is taken,
    // since no storage state is read.
    return AName.size() >= 3 && Fold(AName.substr(0, 3)) == "tmp";
}

void TsdStorage::Defragment() { TBusyGuard g(*this); }

// ---------------------------------------------------------------- properties

std::string TsdStorage::FileName() const {
    // Takes the lock without TBusyGuard, so getters can be called from inside an operation, as
    // SetAutoSave does.
    std::lock_guard<std::recursive_mutex> l(FLock);
    // A temporary source is never reported; otherwise the external file's name is returned, or an
    // empty string.
    if (FSourceFile && !FSourceIsTemp) return FSourceFileName;
    return FExternFileName;
}

void TsdStorage::SetFileName(const std::string& Value) {
    // An empty value clears the storage; otherwise AutoSave chooses between working in place and
    // reading lazily.
    if (Value.empty())
        Clear();
    else if (AutoSave())
        WorkOnFile(Value);
    else
        LoadFromFile(Value);
}

bool TsdStorage::AutoSave() const {
    std::lock_guard<std::recursive_mutex> l(FLock);
    return FAutoSave;
}

void TsdStorage::SetAutoSave(bool Value) {
    std::string name;
    {
        TBusyGuard g(*this);
        // The same value reopens nothing.
        if (FAutoSave == Value) return;
        FAutoSave = Value;
        name = FileName();
    }
    // This runs after the guard's scope, because WorkOnFile and LoadFromFile take their own guard
    // and would be refused as nested. Turning AutoSave off reopens the file read-only as external;
    // changes made in place are already in it.
    if (name.empty()) return;
    if (Value)
        WorkOnFile(name);
    else
        LoadFromFile(name);
}

int64_t TsdStorage::MemoryCache() const {
    std::lock_guard<std::recursive_mutex> l(FLock);
    return FMemoryCache;
}

void TsdStorage::SetMemoryCache(int64_t Value) {
    TBusyGuard g(*this);
    FMemoryCache = Value;
    // Applied at once: a limit below the current image size spills it to a temporary file now.
    ApplyMemoryCache(FSource->Size());
}

int TsdStorage::StreamCount() const {
    std::lock_guard<std::recursive_mutex> l(FLock);
    return static_cast<int>(FItems.size());
}

std::vector<TsdStreamInfo> TsdStorage::StreamList() const {
    std::lock_guard<std::recursive_mutex> l(FLock);
    std::vector<TsdStreamInfo> r;
    r.reserve(FItems.size());
    for (const auto& it : FItems) r.push_back({it.FName, it.FSize});
    return r;
}

int64_t TsdStorage::StreamSize(const std::string& AName) const {
    std::lock_guard<std::recursive_mutex> l(FLock);
    const int idx = FindIndex(AName);
    return idx < 0 ? -1 : FItems[idx].FSize;
}

std::string TsdStorage::SourceFileName() const {
    std::lock_guard<std::recursive_mutex> l(FLock);
    return FSourceFileName;
}

bool TsdStorage::SourceIsTemp() const {
    std::lock_guard<std::recursive_mutex> l(FLock);
    return FSourceIsTemp;
}

std::string TsdStorage::ExternFileName() const {
    std::lock_guard<std::recursive_mutex> l(FLock);
    return FExternFileName;
}

} // namespace orlenza
