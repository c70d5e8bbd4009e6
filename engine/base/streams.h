#pragma once
// A small byte-stream abstraction shared by the archive, the document and the
// undo payloads: 64-bit positions and sizes, a memory stream and a file stream.
//
// Conventions: Read returns the number of bytes read (0 at the end); Write
// returns the number written; ReadBuffer/WriteBuffer move exactly the number of
// bytes asked for or raise EdtpError. Seeking past the end is allowed and never
// changes the size; a later Write there fills the gap with zero bytes.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orlenza {

enum TSeekOrigin : int { soBeginning, soCurrent, soEnd };

class TStream {
public:
    virtual ~TStream() = default;

    virtual int64_t Read(void* Buffer, int64_t Count) = 0;
    virtual int64_t Write(const void* Buffer, int64_t Count) = 0;
    // Returns the new position; a negative resulting position raises.
    virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;
    virtual int64_t Size() = 0;
    virtual void SetSize(int64_t NewSize) = 0;

    int64_t Position() { return Seek(0, soCurrent); }
    void SetPosition(int64_t Pos) { Seek(Pos, soBeginning); }

    void ReadBuffer(void* Buffer, int64_t Count);
    void WriteBuffer(const void* Buffer, int64_t Count);
    // Copies Count bytes from Source's position to this stream's position.
    void CopyFrom(TStream& Source, int64_t Count);

    // Little-endian helpers for binary formats.
    uint8_t ReadUInt8();
    int32_t ReadInt32();
    int64_t ReadInt64();
    void WriteUInt8(uint8_t V);
    void WriteInt32(int32_t V);
    void WriteInt64(int64_t V);
};

class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::vector<uint8_t> Data) : FData(std::move(Data)) {}
    TMemoryStream(const void* Data, size_t Count);
    explicit TMemoryStream(const std::string& Text) : TMemoryStream(Text.data(), Text.size()) {}

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    int64_t Size() override { return static_cast<int64_t>(FData.size()); }
    void SetSize(int64_t NewSize) override;

    uint8_t* Memory() { return FData.data(); }
    const uint8_t* Memory() const { return FData.data(); }
    const std::vector<uint8_t>& Bytes() const { return FData; }
    std::string AsString() const { return std::string(FData.begin(), FData.end()); }
    void Clear();

    // Replaces the content with the whole of Source (from its start) / of a file.
    void LoadFromStream(TStream& Source);
    void LoadFromFile(const std::string& FileName);
    // Writes the whole content at Dest's position.
    void SaveToStream(TStream& Dest) const;

private:
    std::vector<uint8_t> FData;
    int64_t FPosition = 0;
};

enum TFileMode : int {
    fmCreate,        // create or truncate, read-write
    fmOpenRead,      // existing file, read-only
    fmOpenReadWrite, // existing file, read-write
    fmOpenOrCreate,  // read-write, created when missing, never truncated
};

// Sharing follows the reader/writer rule of advisory locks: fmShareDenyWrite
// takes a shared lock when reading and an exclusive one when writing, so other
// programs that honour the lock cannot write while we read, nor open at all
// while we write. A file locked against us raises instead of waiting.
enum TFileShare : int { fmShareDenyNone, fmShareDenyWrite };

// A file written beside its target and renamed over it must end with the
// permissions the user would get by writing the target directly: those of the
// file it replaces, or (the new file having been created with 0666 less the
// umask) left as they are. Gives the open file fd the target's mode when the
// target exists.
void KeepModeOfTarget(int fd, const std::string& Target);

class TFileStream : public TStream {
public:
    TFileStream(const std::string& FileName, TFileMode Mode, TFileShare Share = fmShareDenyNone);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    // A new file named Dir/Prefix + random characters + Suffix, created
    // exclusively with owner-only access. Raises when it cannot be created.
    static std::unique_ptr<TFileStream> CreateTemp(const std::string& Dir, const std::string& Prefix,
                                                   const std::string& Suffix);
    // A new file that must not exist yet (O_EXCL), with the usual permissions
    // (0666 less the umask); returns nullptr when the name is taken.
    static std::unique_ptr<TFileStream> CreateNew(const std::string& FileName);

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    int64_t Size() override;
    void SetSize(int64_t NewSize) override;

    // Forces the written data to the disk (fsync).
    void Flush();
    const std::string& FileName() const { return FFileName; }
    int Handle() const { return FHandle; }

private:
    TFileStream(int Handle, std::string FileName) : FHandle(Handle), FFileName(std::move(FileName)) {}
    int FHandle = -1;
    std::string FFileName;
    int64_t FPosition = 0;
};

} // namespace orlenza
