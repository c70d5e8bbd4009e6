/*
 * Implements the byte streams declared in base/streams.h. TStream builds exact-count
 * ReadBuffer/WriteBuffer loops, block copying and little-endian integer helpers on top of the
 * virtual Read, Write, Seek, Size and SetSize that each subclass provides. TMemoryStream keeps its
 * bytes in a vector with its own position. TFileStream keeps a POSIX descriptor and its own
 * position, which it passes to pread/pwrite, so the descriptor's offset is never used. Both send
 * seeks through NewPosition, and an fmShareDenyWrite open takes a non-blocking flock before
 * fmCreate truncates.
 */
#include "base/streams.h"

#include "base/error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orlenza {

namespace {

// Upper bound on the scratch buffer that CopyFrom allocates; a shorter copy allocates only what it
// needs.
constexpr int64_t kCopyBlock = 61440;

std::string ErrnoText(int err) { return std::strerror(err); }

// Builds the message as the quoted file name, a colon and the strerror text for err, then raises
// through RaiseError.
[[noreturn]] void RaiseOpen(const std::string& name, int err) {
    RaiseError(FormatMsg("Cannot open file \"%s\"", name) + ": " + ErrnoText(err));
}

// Takes the lock that fmShareDenyWrite asks for; false when another holder refuses it.
bool LockForShare(int fd, bool writing) {
    // Readers take a shared lock and writers an exclusive one; LOCK_NB makes a conflicting lock
    // fail at once with EWOULDBLOCK instead of blocking.
    int op = (writing ? LOCK_EX : LOCK_SH) | LOCK_NB;
    while (flock(fd, op) != 0) {
        // A signal that interrupts flock is not a refusal, so the call is simply retried.
        if (errno == EINTR) continue;
        return false;
    }
    return true;
}

// size is read only for soEnd. Example: cur 10, offset -4, soCurrent gives 6; offset -20 gives -10
// and raises.
int64_t NewPosition(int64_t cur, int64_t size, int64_t offset, TSeekOrigin origin) {
    int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? cur : size;
    // The overflow test runs before the addition, so base + offset is only evaluated once it fits
    // in int64_t; a negative offset added to a non-negative base cannot overflow.
    if ((offset > 0 && base > std::numeric_limits<int64_t>::max() - offset) ||
        base + offset < 0)
        RaiseError("Stream seek error");
    return base + offset;
}

} // namespace

// ---------------------------------------------------------------- TStream

void TStream::ReadBuffer(void* Buffer, int64_t Count) {
    auto* p = static_cast<uint8_t*>(Buffer);
    while (Count > 0) {
        // Read may return fewer bytes than asked, so the loop keeps reading until the whole count
        // has arrived; a 0 or negative return means the data ended early.
        int64_t n = Read(p, Count);
        if (n <= 0) RaiseError("Stream read error");
        p += n;
        Count -= n;
    }
}

void TStream::WriteBuffer(const void* Buffer, int64_t Count) {
    auto* p = static_cast<const uint8_t*>(Buffer);
    while (Count > 0) {
        // Same loop for writing: a stream that accepts nothing raises instead of spinning forever.
        int64_t n = Write(p, Count);
        if (n <= 0) RaiseError("Stream write error");
        p += n;
        Count -= n;
    }
}

// A zero or negative Count copies nothing and allocates no buffer.
void TStream::CopyFrom(TStream& Source, int64_t Count) {
    if (Count <= 0) return;
    // Example: Count 100000 allocates 61440 bytes, then copies 61440 and 38560 in two passes;
    // Count 100 allocates only 100.
    std::vector<uint8_t> buf(static_cast<size_t>(std::min(Count, kCopyBlock)));
    while (Count > 0) {
        int64_t n = std::min<int64_t>(Count, static_cast<int64_t>(buf.size()));
        // ReadBuffer raises if Source ends before n bytes, so a short source aborts the copy part
        // way, after earlier blocks were already written.
        Source.ReadBuffer(buf.data(), n);
        WriteBuffer(buf.data(), n);
        Count -= n;
    }
}

uint8_t TStream::ReadUInt8() {
    uint8_t v;
    ReadBuffer(&v, 1);
    return v;
}

int32_t TStream::ReadInt32() {
    uint8_t b[4];
    ReadBuffer(b, 4);
    // Byte 0 is the least significant: the bytes 01 02 03 04 give 0x04030201.
    uint32_t v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return static_cast<int32_t>(v);
}

int64_t TStream::ReadInt64() {
    uint8_t b[8];
    ReadBuffer(b, 8);
    uint64_t v = 0;
    // Starts from b[7] and shifts each earlier byte in below it, so b[0] ends up in the low 8
    // bits.
    for (int i = 7; i >= 0; --i) v = v << 8 | b[i];
    return static_cast<int64_t>(v);
}

void TStream::WriteUInt8(uint8_t V) { WriteBuffer(&V, 1); }

void TStream::WriteInt32(int32_t V) {
    uint32_t u = static_cast<uint32_t>(V);
    // Writes the least significant byte first, the exact reverse of ReadInt32.
    uint8_t b[4] = {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
    WriteBuffer(b, 4);
}

void TStream::WriteInt64(int64_t V) {
    uint64_t u = static_cast<uint64_t>(V);
    uint8_t b[8];
    // Byte i holds bits 8*i to 8*i+7, matching ReadInt64.
    for (int i = 0; i < 8; ++i) b[i] = uint8_t(u >> (8 * i));
    WriteBuffer(b, 8);
}

// ---------------------------------------------------------------- TMemoryStream

TMemoryStream::TMemoryStream(const void* Data, size_t Count)
    : FData(static_cast<const uint8_t*>(Data), static_cast<const uint8_t*>(Data) + Count) {}

int64_t TMemoryStream::Read(void* Buffer, int64_t Count) {
    int64_t size = Size();
    // A position at or past the end, which Seek allows, reads as end of data.
    if (Count <= 0 || FPosition >= size) return 0;
    int64_t n = std::min(Count, size - FPosition);
    std::memcpy(Buffer, FData.data() + FPosition, static_cast<size_t>(n));
    FPosition += n;
    return n;
}

int64_t TMemoryStream::Write(const void* Buffer, int64_t Count) {
    if (Count <= 0) return 0;
    // Rejects a write whose end would overflow int64_t before the vector is resized.
    if (Count > std::numeric_limits<int64_t>::max() - FPosition) RaiseError("Stream write error");
    int64_t end = FPosition + Count;
    // Growing through SetSize zero-fills any gap. Example: size 4, position 10, writing 2 bytes
    // gives size 12 with bytes 4 to 9 zero.
    if (end > Size()) SetSize(end);
    std::memcpy(FData.data() + FPosition, Buffer, static_cast<size_t>(Count));
    FPosition = end;
    return Count;
}

int64_t TMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
    FPosition = NewPosition(FPosition, Size(), Offset, Origin);
    return FPosition;
}

void TMemoryStream::SetSize(int64_t NewSize) {
    if (NewSize < 0) RaiseError("Stream write error");
    // Checked before the cast so that a size too big for size_t fails as bad_alloc instead of
    // being truncated.
    if (static_cast<uint64_t>(NewSize) > FData.max_size()) throw std::bad_alloc();
    FData.resize(static_cast<size_t>(NewSize));
    // Keeps the position inside the data after shrinking.
    if (FPosition > NewSize) FPosition = NewSize;
}

void TMemoryStream::Clear() {
    FData.clear();
    // Asks the vector to release its capacity as well as its contents.
    FData.shrink_to_fit();
    FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& Source) {
    // The size is taken first and the whole of Source is read from position 0, whatever its
    // current position was.
    int64_t size = Source.Size();
    Source.SetPosition(0);
    Clear();
    SetSize(size);
    // ReadBuffer raises if Source yields fewer than size bytes.
    if (size > 0) Source.ReadBuffer(FData.data(), size);
}

void TMemoryStream::LoadFromFile(const std::string& FileName) {
    TFileStream f(FileName, fmOpenRead);
    LoadFromStream(f);
}

void TMemoryStream::SaveToStream(TStream& Dest) const {
    Dest.WriteBuffer(FData.data(), static_cast<int64_t>(FData.size()));
}

// ---------------------------------------------------------------- TFileStream

TFileStream::TFileStream(const std::string& FileName, TFileMode Mode, TFileShare Share)
    : FFileName(FileName) {
    // O_CLOEXEC keeps the descriptor out of programs started with exec.
    int flags = O_CLOEXEC;
    switch (Mode) {
    case fmOpenRead: flags |= O_RDONLY; break;
    case fmOpenReadWrite: flags |= O_RDWR; break;
    case fmCreate:
    // fmCreate and fmOpenOrCreate open alike; only fmCreate truncates, and that happens further
    // down, after the lock.
    case fmOpenOrCreate: flags |= O_RDWR | O_CREAT; break;
    }
    int fd;
    do {
        // 0666 is reduced by the process umask for a newly created file.
        fd = ::open(FileName.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) RaiseOpen(FileName, errno);
    FHandle = fd;
    struct stat st{};
    // st is zero-filled, so when fstat fails S_ISDIR is false and errno is reported; err is
    // captured before close can change errno.
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        FHandle = -1;
        RaiseOpen(FileName, err);
    }
    // Every mode other than fmOpenRead counts as writing and asks for the exclusive lock.
    if (Share == fmShareDenyWrite && !LockForShare(fd, Mode != fmOpenRead)) {
        ::close(fd);
        FHandle = -1;
        RaiseError(FormatMsg("Cannot open file \"%s\"", FileName) + ": it is in use by another program");
    }
    // Truncate only once the lock is ours, so a file in use is never emptied.
    if (Mode == fmCreate && ftruncate(fd, 0) != 0) {
        // errno is saved before close, which could overwrite it.
        int err = errno;
        ::close(fd);
        FHandle = -1;
        RaiseOpen(FileName, err);
    }
}

TFileStream::~TFileStream() {
    // Descriptors cleared to -1 by a failed open, or never set, are not closed.
    if (FHandle >= 0) ::close(FHandle);
}

void KeepModeOfTarget(int fd, const std::string& Target) {
    struct stat st {};
    // Only a regular existing target lends its mode; the mask keeps the permission bits together
    // with the set-id and sticky bits. Otherwise fd keeps the mode it was created with.
    if (fd >= 0 && ::stat(Target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(fd, st.st_mode & 07777);
}

std::unique_ptr<TFileStream> TFileStream::CreateTemp(const std::string& Dir, const std::string& Prefix,
                                                     const std::string& Suffix) {
    std::string tmpl = Dir;
    // Adds a separator only when Dir is non-empty and lacks one; an empty Dir yields a name
    // relative to the working directory.
    if (!tmpl.empty() && tmpl.back() != '/') tmpl += '/';
    tmpl += Prefix + "XXXXXX" + Suffix;
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    // mkostemps needs a writable, NUL-terminated copy; it replaces the six X characters just
    // before the Suffix.size() suffix characters and creates the file exclusively with mode 0600.
    int fd = mkostemps(buf.data(), static_cast<int>(Suffix.size()), O_CLOEXEC);
    if (fd < 0) RaiseOpen(tmpl, errno);
    // The name is read back from buf so that it holds the characters mkostemps chose.
    return std::unique_ptr<TFileStream>(new TFileStream(fd, std::string(buf.data())));
}

std::unique_ptr<TFileStream> TFileStream::CreateNew(const std::string& FileName) {
    int fd;
    do {
        fd = ::open(FileName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // A taken name is reported as nullptr rather than raised, so callers can try another name.
        if (errno == EEXIST) return nullptr;
        RaiseOpen(FileName, errno);
    }
    return std::unique_ptr<TFileStream>(new TFileStream(fd, FileName));
}

int64_t TFileStream::Read(void* Buffer, int64_t Count) {
    auto* p = static_cast<uint8_t*>(Buffer);
    int64_t done = 0;
    while (done < Count) {
        // Each call is capped at 1 GiB so the size fits in a single pread; larger counts loop.
        size_t chunk = static_cast<size_t>(std::min<int64_t>(Count - done, 1 << 30));
        // pread reads at FPosition without moving the descriptor's offset, so the offset never
        // needs an lseek.
        ssize_t n = ::pread(FHandle, p + done, chunk, FPosition);
        if (n < 0) {
            if (errno == EINTR) continue;
            RaiseError("Stream read error: " + ErrnoText(errno));
        }
        // End of file: returns what was read so far, possibly 0.
        if (n == 0) break;
        done += n;
        FPosition += n;
    }
    return done;
}

int64_t TFileStream::Write(const void* Buffer, int64_t Count) {
    auto* p = static_cast<const uint8_t*>(Buffer);
    int64_t done = 0;
    while (done < Count) {
        size_t chunk = static_cast<size_t>(std::min<int64_t>(Count - done, 1 << 30));
        ssize_t n = ::pwrite(FHandle, p + done, chunk, FPosition);
        if (n < 0) {
            if (errno == EINTR) continue;
            RaiseError("Stream write error: " + ErrnoText(errno));
        }
        // A write of 0 bytes stops the loop; WriteBuffer then raises on the short count.
        if (n == 0) break;
        done += n;
        FPosition += n;
    }
    return done;
}

int64_t TFileStream::Seek(int64_t Offset, TSeekOrigin Origin) {
    // fstat runs only for soEnd; for the other origins the size argument is ignored by
    // NewPosition.
    FPosition = NewPosition(FPosition, Origin == soEnd ? Size() : 0, Offset, Origin);
    return FPosition;
}

int64_t TFileStream::Size() {
    struct stat st{};
    if (fstat(FHandle, &st) != 0) RaiseError("Stream read error: " + ErrnoText(errno));
    return static_cast<int64_t>(st.st_size);
}

void TFileStream::SetSize(int64_t NewSize) {
    if (NewSize < 0) RaiseError("Stream write error");
    // Growing the file this way reads back as zero bytes.
    while (ftruncate(FHandle, static_cast<off_t>(NewSize)) != 0) {
        if (errno == EINTR) continue;
        RaiseError("Stream write error: " + ErrnoText(errno));
    }
    // Keeps the position inside the file after shrinking.
    if (FPosition > NewSize) FPosition = NewSize;
}

void TFileStream::Flush() {
    // fsync is retried when interrupted; any other failure raises.
    while (fsync(FHandle) != 0) {
        if (errno == EINTR) continue;
        RaiseError("Stream write error: " + ErrnoText(errno));
    }
}

} // namespace orlenza
