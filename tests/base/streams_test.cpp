/*
 * Checks the stream classes through their public behaviour. Memory streams can seek past the end
 * without growing, and a later write fills the gap with zero bytes. Reads report short counts,
 * while the buffer forms raise EdtpError. The integer helpers are little-endian, and CopyFrom
 * reads from the source's current position. File streams follow the same size and seek rules, open
 * with share modes that act as a reader/writer lock, and can be created exclusively or under a
 * generated temporary name.
 */
#include "base/error.h"
#include "base/streams.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>

using namespace orlenza;
namespace fs = std::filesystem;

namespace {

// Gives every test its own temporary folder with a fixed name prefix; `dir / "x"` yields the file
// path as a string.
class TempDir : public orlenza::test::TTempFolder {
public:
    TempDir() : TTempFolder("orlenza-streams") {}
};

// Reads the whole file in binary mode; a file that cannot be opened gives an empty string.
std::string FileBytes(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

} // namespace

TEST(MemoryStream, SeekNeverGrowsWriteFillsGapWithZeros) {
    TMemoryStream s("abc");
    EXPECT_EQ(s.Seek(10, soBeginning), 10);
    EXPECT_EQ(s.Size(), 3);
    char c;
    EXPECT_EQ(s.Read(&c, 1), 0);
    EXPECT_EQ(s.Size(), 3) << "reading past the end must not grow";
    s.WriteBuffer("Z", 1);
    EXPECT_EQ(s.Size(), 11);
    // Positions 3 to 9 were never written, so they hold seven zero bytes; Z lands at 10, making
    // the size 11.
    EXPECT_EQ(s.AsString(), std::string("abc\0\0\0\0\0\0\0Z", 11));
    EXPECT_EQ(s.Seek(-1, soEnd), 10);
    // 11 - 1 = 10 from the end, then 10 - 2 = 8 from the current position.
    EXPECT_EQ(s.Seek(-2, soCurrent), 8);
    EXPECT_THROW(s.Seek(-1, soBeginning), EdtpError);
    // 8 plus the int64 maximum would overflow, so the seek is refused instead of wrapping.
    EXPECT_THROW(s.Seek(std::numeric_limits<int64_t>::max(), soCurrent), EdtpError);
}

TEST(MemoryStream, SetSizeClampsPositionAndShortReadsRaise) {
    TMemoryStream s("abcdef");
    s.SetPosition(5);
    s.SetSize(2);
    // Cutting the size below the position pulls the position back to the new end.
    EXPECT_EQ(s.Position(), 2);
    s.SetPosition(0);
    char buf[4];
    EXPECT_EQ(s.Read(buf, 4), 2);
    s.SetPosition(0);
    // ReadBuffer needs the full count, so only 2 of 3 bytes is an error, where Read just returned
    // the shorter count.
    EXPECT_THROW(s.ReadBuffer(buf, 3), EdtpError);
    EXPECT_THROW(s.SetSize(-1), EdtpError);
}

TEST(MemoryStream, LittleEndianHelpers) {
    TMemoryStream s;
    s.WriteInt32(-2);
    s.WriteInt64(0x0102030405060708LL);
    s.WriteUInt8(0xAB);
    // -2 is FE FF FF FF low byte first, and the int64 is written from 08 down to 01.
    const std::string want("\xFE\xFF\xFF\xFF\x08\x07\x06\x05\x04\x03\x02\x01\xAB", 13);
    EXPECT_EQ(s.AsString(), want);
    s.SetPosition(0);
    EXPECT_EQ(s.ReadInt32(), -2);
    EXPECT_EQ(s.ReadInt64(), 0x0102030405060708LL);
    EXPECT_EQ(s.ReadUInt8(), 0xAB);
}

TEST(MemoryStream, CopyFromTakesFromSourcePosition) {
    TMemoryStream src("0123456789"), dst("xx");
    src.SetPosition(3);
    dst.SetPosition(1);
    dst.CopyFrom(src, 4);
    // Writing 4 bytes at position 1 overwrites the second x and extends the stream to 5 bytes.
    EXPECT_EQ(dst.AsString(), "x3456");
    EXPECT_EQ(src.Position(), 7);
    EXPECT_THROW(dst.CopyFrom(src, 4), EdtpError) << "only 3 bytes are left";
}

TEST(FileStream, ReadWriteSizeAndSeekPastEnd) {
    TempDir dir;
    std::string name = dir / "a.bin";
    {
        TFileStream f(name, fmCreate);
        f.WriteBuffer("hello", 5);
        EXPECT_EQ(f.Size(), 5);
        f.Seek(2, soEnd);
        EXPECT_EQ(f.Size(), 5);
        f.WriteBuffer("!", 1);
        // Seeking to 2 past the end gives position 7, and the write there covers bytes 5 to 7, so
        // the size becomes 8.
        EXPECT_EQ(f.Size(), 8);
        f.SetSize(6);
        // Truncating to 6 moves the position from 8 back to 6.
        EXPECT_EQ(f.Position(), 6);
        f.Flush();
    }
    EXPECT_EQ(FileBytes(name), std::string("hello\0", 6));
    TFileStream r(name, fmOpenRead);
    char buf[8];
    EXPECT_EQ(r.Read(buf, 8), 6);
    EXPECT_THROW(r.WriteBuffer("x", 1), EdtpError);
    EXPECT_THROW(TFileStream(dir / "missing", fmOpenRead), EdtpError);
    EXPECT_THROW(TFileStream(dir / "", fmOpenRead), EdtpError) << "a folder is not a file";
}

// Many readers that deny writing can share the file, but a writer that denies writing excludes
// them and is excluded by them; an open that asks for no share mode is not blocked.
TEST(FileStream, DenyWriteIsAReaderWriterLock) {
    TempDir dir;
    std::string name = dir / "locked.bin";
    { TFileStream f(name, fmCreate); f.WriteBuffer("data", 4); }
    {
        TFileStream r1(name, fmOpenRead, fmShareDenyWrite);
        TFileStream r2(name, fmOpenRead, fmShareDenyWrite);
        EXPECT_THROW(TFileStream(name, fmOpenReadWrite, fmShareDenyWrite), EdtpError);
        // Creating over a file in use must not empty it.
        EXPECT_THROW(TFileStream(name, fmCreate, fmShareDenyWrite), EdtpError);
        EXPECT_EQ(FileBytes(name), "data");
    }
    {
        TFileStream w(name, fmOpenReadWrite, fmShareDenyWrite);
        EXPECT_THROW(TFileStream(name, fmOpenRead, fmShareDenyWrite), EdtpError);
        TFileStream plain(name, fmOpenRead); // no lock asked: allowed
    }
    // All earlier handles are closed, so the lock can be taken again.
    TFileStream again(name, fmOpenReadWrite, fmShareDenyWrite);
}

TEST(FileStream, CreateNewAndTemp) {
    TempDir dir;
    auto a = TFileStream::CreateNew(dir / "n.bin");
    ASSERT_TRUE(a);
    // CreateNew returns null rather than throwing when the file already exists.
    EXPECT_EQ(TFileStream::CreateNew(dir / "n.bin"), nullptr);
    auto t = TFileStream::CreateTemp(dir / "", "~TMP", ".tmp");
    std::string tn = fs::path(t->FileName()).filename().string();
    EXPECT_EQ(tn.substr(0, 4), "~TMP");
    EXPECT_EQ(tn.substr(tn.size() - 4), ".tmp");
    EXPECT_TRUE(fs::exists(t->FileName()));
    EXPECT_THROW(TFileStream::CreateTemp(dir / "no/such/dir", "~TMP", ".tmp"), EdtpError);
}
