/*
 * Tests TsdStorage, an archive of named streams, held in memory, in a working file, in a temporary
 * file, or read from an external file. Helpers build archives byte by byte (Bytes), read their
 * directory back independently of the storage (Le, ParseLayout), and move data through
 * TMemoryStream (Put, Get, Saved, LoadBytes). The layout used: a 14-byte header, in compact saves
 * a 68-byte text field, a directory of a 32-bit count and entries of start, size, name length and
 * name, then the data blocks. Load tests feed hand-made, cut and bit-flipped bytes; the rest pin
 * where blocks land, name rules, locking and batching.
 */
#include "base/error.h"
#include "base/storage.h"
#include "base/streams.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

using namespace orlenza;
namespace fs = std::filesystem;

namespace {

// ---- fixtures made by the tests

// Little-endian byte builder for laying archives out by hand.
struct Bytes {
    // The bytes built so far; every builder call appends and returns *this so calls chain.
    std::string b;
    Bytes& raw(const std::string& s) { b += s; return *this; }
    Bytes& u8(uint8_t v) { b.push_back(static_cast<char>(v)); return *this; }
    // Writes the lowest byte first; the cast to uint32_t makes negatives come out as two's
    // complement, so -1 becomes four 0xFF bytes.
    Bytes& i32(int32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>(static_cast<uint32_t>(v) >> (8 * i)));
        return *this;
    }
    Bytes& i64(int64_t v) {
        for (int i = 0; i < 8; ++i) b.push_back(static_cast<char>(static_cast<uint64_t>(v) >> (8 * i)));
        return *this;
    }
    Bytes& zeros(size_t n) { b.append(n, '\0'); return *this; }
    // A directory entry takes 8 + 8 + 4 = 20 fixed bytes plus the name, which is why offsets in
    // the tests add 20 plus the name length per entry.
    Bytes& entry(int64_t start, int64_t size, const std::string& name) {
        return i64(start).i64(size).i32(static_cast<int32_t>(name.size())).raw(name);
    }
    // "STOR" (4) + version (1) + second byte (1) + directory offset (8) = 14 bytes, so an offset
    // of 14 puts the directory right after the header and 82 = 14 + 68 puts it after the text
    // field.
    Bytes& header(int64_t dirOffset, uint8_t version = 1, uint8_t second = 1) {
        return raw("STOR").u8(version).u8(second).i64(dirOffset);
    }
};

// The text field compact saves place between header and directory, padded with zero bytes to
// exactly 68.
const std::string kTextField = [] {
    std::string t = "\r\nCreated with Orlenza - Info: https://orlenza.example\r\n";
    t.append(68 - t.size(), '\0');
    return t;
}();

class TempDir : public orlenza::test::TTempFolder {
public:
    // The folder is used as a path through operator/ and str(), with a fixed prefix for its name.
    TempDir() : TTempFolder("orlenza-storage") {}
};

std::string FileBytes(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Truncating matters where a longer old file is replaced by shorter bytes.
void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream f(name, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// StreamWrite replaces a stream of the same name, so Put also serves for rewrites.
void Put(TsdStorage& s, const std::string& name, const std::string& data) {
    TMemoryStream m(data);
    s.StreamWrite(name, m);
}

// StreamRead throws EdtpError for an unknown name, as the name tests check.
std::string Get(TsdStorage& s, const std::string& name) {
    TMemoryStream m;
    s.StreamRead(name, m);
    return m.AsString();
}

// The compact archive as SaveToStream writes it, e.g. 86 bytes for an empty storage.
std::string Saved(TsdStorage& s) {
    TMemoryStream m;
    s.SaveToStream(m);
    return m.AsString();
}

void LoadBytes(TsdStorage& s, const std::string& bytes) {
    TMemoryStream m(bytes);
    // Loads a copy from the stream, so the storage does not depend on the local TMemoryStream
    // after return.
    s.LoadCopyFromStream(m);
}

// An independent reader of a directory, to check what lies in a file.
struct Entry {
    std::string name;
    // Start and size are offsets in bytes from the archive's start.
    int64_t start, size;
};
struct Layout {
    int64_t dirOffset = 0;
    std::vector<Entry> entries;
    // Offset just past the last directory entry.
    int64_t dirEnd = 0;
};

// Builds the value from the highest byte down; for n == 4 the result goes through int32_t, so
// bytes FF FF FF FF give -1, as the archive's 32-bit fields are signed. b.at throws
// std::out_of_range past the end.
int64_t Le(const std::string& b, size_t at, int n) {
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b.at(at + i));
    return n == 4 ? static_cast<int32_t>(v) : static_cast<int64_t>(v);
}

// Expects a well-formed archive, as only the storage's own output is parsed here; the directory
// offset sits at byte 6, after "STOR", version and second byte.
Layout ParseLayout(const std::string& b) {
    Layout l;
    l.dirOffset = Le(b, 6, 8);
    size_t p = static_cast<size_t>(l.dirOffset);
    int32_t n = static_cast<int32_t>(Le(b, p, 4));
    p += 4;
    for (int i = 0; i < n; ++i) {
        Entry e;
        e.start = Le(b, p, 8);
        e.size = Le(b, p + 8, 8);
        int32_t len = static_cast<int32_t>(Le(b, p + 16, 4));
        e.name = b.substr(p + 20, len);
        // 20 fixed bytes of start, size and name length, then the name.
        p += 20 + len;
        l.entries.push_back(e);
    }
    l.dirEnd = static_cast<int64_t>(p);
    return l;
}

// Returns the message of an EdtpError, or "" when nothing was thrown; other exception types pass
// through.
std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const EdtpError& e) {
        return e.what();
    }
    return "";
}

// ---- layout of saved files

TEST(StorageLayout, EmptyArchiveIs86Bytes) {
    TsdStorage s;
    // 14 header + 68 text field + 4 count = 86; the directory offset 82 points at the count.
    const std::string want = Bytes().header(82).raw(kTextField).i32(0).b;
    ASSERT_EQ(want.size(), 86u);
    EXPECT_EQ(Saved(s), want);
    EXPECT_EQ(TsdStorage::TextField(), kTextField);
}

TEST(StorageLayout, CompactSaveMatchesByteForByte) {
    TsdStorage s;
    Put(s, "Index.xml", "<a/>");
    Put(s, "b", "xyz");
    Put(s, "Empty", "");
    // Directory at 82: count, then entries; data back to back after it, the
    // first at 86 + (20+9) + (20+1) + (20+5) = 161.
    const std::string want = Bytes()
                                 .header(82)
                                 .raw(kTextField)
                                 .i32(3)
                                 .entry(161, 4, "Index.xml")
                                 .entry(165, 3, "b")
                                 .entry(168, 0, "Empty")
                                 .raw("<a/>xyz")
                                 .b;
    EXPECT_EQ(Saved(s), want);

    // The same bytes through SaveToFile, which also replaces an older file.
    TempDir dir;
    // The old file is longer than nothing and must be fully replaced, not overwritten in part.
    WriteFile(dir / "out.stor", "old content that is longer than nothing");
    s.SaveToFile(dir / "out.stor");
    EXPECT_EQ(FileBytes(dir / "out.stor"), want);
    // Counting the folder entries shows the save left no file besides the target.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.str()), fs::directory_iterator()), 1)
        << "no temporary file is left beside the target";
}

TEST(StorageLayout, SaveToStreamWritesAtTheStreamPosition) {
    TsdStorage s;
    Put(s, "a", "1");
    TMemoryStream m("prefix");
    // Position 6 is the end of "prefix", so the archive is appended there.
    m.SetPosition(6);
    s.SaveToStream(m);
    std::string out = m.AsString();
    ASSERT_EQ(out.substr(0, 6), "prefix");
    // Offsets are relative to the archive's own start.
    EXPECT_EQ(out.substr(6), Bytes().header(82).raw(kTextField).i32(1).entry(107, 1, "a").raw("1").b);
}

// ---- archives laid out by hand

TEST(StorageLoad, HandLaidArchivesLoad) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::pair<std::string, std::string>> streams;
    };
    // Offsets in the cases: the working layout's directory ends at 14 + 4 + 20 + 9 = 47, and the
    // zeros pad to 600; in the third case "xyz" fills 14..17 ahead of the directory; in the fourth
    // the directory ends at 14 + 4 + 21 + 20 = 59; in the last at 64, and four zeros bring the
    // shared block to 68.
    const std::vector<Case> cases = {
        {"compact with a text field",
         Bytes().header(82).raw(kTextField).i32(2)
             .entry(150, 3, "Page0001.xml").entry(153, 2, "Page0003.xml").raw("abcde").b,
         {{"Page0001.xml", "abc"}, {"Page0003.xml", "de"}}},
        {"working layout: directory at 14, data after a gap",
         Bytes().header(14).i32(1).entry(600, 4, "Index.xml").zeros(600 - 47).raw("data").b,
         {{"Index.xml", "data"}}},
        {"directory at the end, data first",
         Bytes().header(17).raw("xyz").i32(2).entry(14, 2, "A").entry(16, 1, "B").b,
         {{"A", "xy"}, {"B", "z"}}},
        {"version 0 and any second byte, empty stream, empty name",
         Bytes().header(14, 0, 0x7F).i32(2).entry(14, 0, "Z").entry(59, 1, "").raw("!").b,
         {{"Z", ""}, {"", "!"}}},
        {"blocks shared and names in UTF-8",
         Bytes().header(14).i32(2).entry(68, 2, "\xC3\xA9t\xC3\xA9").entry(68, 2, "x").zeros(4).raw("hi").b,
         {{"\xC3\xA9t\xC3\xA9", "hi"}, {"x", "hi"}}},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The same bytes are loaded as a copy from memory, opened as a file and copied from the
        // file; every mode must list the same streams in directory order.
        for (int mode = 0; mode < 3; ++mode) {
            TsdStorage s;
            std::string file = dir / "hand.stor";
            WriteFile(file, c.bytes);
            if (mode == 0) LoadBytes(s, c.bytes);
            if (mode == 1) s.LoadFromFile(file);
            if (mode == 2) s.LoadCopyFromFile(file);
            ASSERT_EQ(s.StreamCount(), static_cast<int>(c.streams.size())) << "mode " << mode;
            auto list = s.StreamList();
            for (size_t i = 0; i < c.streams.size(); ++i) {
                EXPECT_EQ(list[i].Name, c.streams[i].first);
                EXPECT_EQ(list[i].Size, static_cast<int64_t>(c.streams[i].second.size()));
                EXPECT_EQ(Get(s, c.streams[i].first), c.streams[i].second);
            }
        }
    }
}

TEST(StorageLoad, HostileArchivesAreRefused) {
    const std::string future = "File is wrong (future) version";
    const std::string bad = "File is not a storage file";
    // The largest int64, used to reach offsets and sums past what the file or the type can hold.
    const int64_t big = std::numeric_limits<int64_t>::max();
    struct Case {
        const char* what;
        std::string bytes;
        std::string message;
    };
    // The short header is 10 bytes, under 14; "beyond the file" points at 19 in an 18-byte file;
    // "start + size overflows" adds 10 to big - 5, past the int64 limit.
    const std::vector<Case> cases = {
        {"empty", "", bad},
        {"short header", Bytes().raw("STOR").u8(1).u8(1).i32(14).b, bad},
        {"wrong magic", Bytes().raw("STOP").u8(1).u8(1).i64(14).i32(0).b, bad},
        {"version 2", Bytes().header(14, 2).i32(0).b, future},
        {"version 255", Bytes().header(14, 255).i32(0).b, future},
        {"directory offset negative", Bytes().header(-1).i32(0).b, bad},
        {"directory offset beyond the file", Bytes().header(19).i32(0).b, bad},
        {"directory offset huge", Bytes().header(big).i32(0).b, bad},
        {"count missing", Bytes().header(14).b, bad},
        {"count negative", Bytes().header(14).i32(-1).b, bad},
        {"count larger than the file holds", Bytes().header(14).i32(2).entry(0, 0, "a").b, bad},
        {"count huge", Bytes().header(14).i32(0x7FFFFFFF).zeros(40).b, bad},
        {"entry cut short", Bytes().header(14).i32(1).i64(0).i64(0).i32(1).b, bad},
        {"name length negative", Bytes().header(14).i32(1).i64(0).i64(0).i32(-5).zeros(8).b, bad},
        {"name length beyond the file", Bytes().header(14).i32(1).i64(0).i64(0).i32(1000).raw("ab").b, bad},
        {"start negative", Bytes().header(14).i32(1).entry(-1, 1, "a").b, bad},
        {"size negative", Bytes().header(14).i32(1).entry(0, -1, "a").b, bad},
        {"start beyond the file", Bytes().header(14).i32(1).entry(40, 0, "a").b, bad},
        {"data beyond the file", Bytes().header(14).i32(1).entry(30, 10, "a").b, bad},
        {"start + size overflows", Bytes().header(14).i32(1).entry(10, big - 5, "a").b, bad},
        {"start huge", Bytes().header(14).i32(1).entry(big, 1, "a").b, bad},
        {"duplicate names", Bytes().header(14).i32(2).entry(0, 1, "Index.xml").entry(0, 1, "Index.xml").b, bad},
        {"duplicate names in another case",
         Bytes().header(14).i32(2).entry(0, 1, "Index.xml").entry(0, 1, "INDEX.xml").b, bad},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TsdStorage s;
        // A stream is present beforehand, so an empty count afterwards shows a failed load empties
        // the storage rather than keeping its old content.
        Put(s, "left over", "x");
        EXPECT_EQ(ErrorOf([&] { LoadBytes(s, c.bytes); }), c.message);
        EXPECT_EQ(s.StreamCount(), 0) << "a failed load leaves the storage empty";
        // 86 bytes is the empty archive.
        EXPECT_EQ(Saved(s).size(), 86u);
        WriteFile(dir / "bad.stor", c.bytes);
        EXPECT_EQ(ErrorOf([&] { s.LoadFromFile(dir / "bad.stor"); }), c.message);
        // A refused file is not remembered as the storage's file.
        EXPECT_EQ(s.FileName(), "");
        EXPECT_EQ(ErrorOf([&] { s.LoadCopyFromFile(dir / "bad.stor"); }), c.message);
        EXPECT_EQ(ErrorOf([&] { s.WorkOnFile(dir / "bad.stor"); }), c.message);
        // WorkOnFile opens the file for writing, so the bytes are compared after it refused the
        // file too.
        EXPECT_EQ(FileBytes(dir / "bad.stor"), c.bytes) << "refusing a file must not change it";
        EXPECT_EQ(s.StreamCount(), 0);
    }
}

// Loads, reads everything, writes, deletes and saves; the saved result must load.
void Exercise(const std::string& bytes) {
    TsdStorage s;
    // A refused load must leave the storage empty; the mutated bytes end the check here.
    try {
        LoadBytes(s, bytes);
    } catch (const EdtpError&) {
        EXPECT_EQ(s.StreamCount(), 0);
        return;
    }
    try {
        for (const auto& info : s.StreamList()) EXPECT_EQ(static_cast<int64_t>(Get(s, info.Name).size()), info.Size);
        // The long name grows the directory, so blocks near its end may have to move.
        Put(s, "New stream with a long name to grow the directory", std::string(100, 'n'));
        // Deleting the first entry and then writing 300 bytes over the first remaining one forces
        // a rewrite larger than most blocks.
        if (s.StreamCount() > 1) s.StreamDelete(s.StreamList()[0].Name);
        if (s.StreamCount() > 0) Put(s, s.StreamList()[0].Name, std::string(300, 'g'));
    } catch (const EdtpError& e) {
        // Only the guard against overlapping blocks may refuse a write.
        EXPECT_STREQ(e.what(), "Blocks overlap in copying action");
        return;
    }
    // Whatever the mutated file held, the saved result must load again with the same number of
    // streams.
    TsdStorage again;
    LoadBytes(again, Saved(s));
    EXPECT_EQ(again.StreamCount(), s.StreamCount());
}

TEST(StorageLoad, TruncatedAndBitFlippedArchivesNeverCrash) {
    TsdStorage s;
    Put(s, "Index.xml", "<Document/>");
    Put(s, "Page0001.xml", "<Page Index=\"1\"/>");
    Put(s, "Thumb0001.bmp", "BM....");
    const std::string good = Saved(s);
    // Every prefix shorter than the full archive is refused with the same message, since the data
    // blocks lie at the end and even the longest prefix cuts the last one.
    for (size_t n = 0; n < good.size(); ++n) {
        SCOPED_TRACE(n);
        TsdStorage t;
        EXPECT_EQ(ErrorOf([&] { LoadBytes(t, good.substr(0, n)); }), "File is not a storage file");
    }
    for (size_t i = 0; i < good.size(); ++i)
        for (int bit = 0; bit < 8; ++bit) {
            SCOPED_TRACE(testing::Message() << "byte " << i << " bit " << bit);
            std::string b = good;
            // Each of the archive's bits is flipped on its own; Exercise accepts a refusal or a
            // load that survives reads, writes, a delete and a save.
            b[i] = static_cast<char>(b[i] ^ (1 << bit));
            Exercise(b);
        }
}

TEST(StorageLoad, BlocksInsideTheDirectoryAreMovedOrRefusedWithoutHanging) {
    // 2000 one-byte blocks at offset 0, inside the header and the directory.
    Bytes b;
    // The directory spans 18 bytes plus 2000 entries of 20 bytes and a name; every entry points at
    // offset 0, so each stream reads the file's first byte, the "S" of "STOR".
    b.header(14).i32(2000);
    for (int i = 0; i < 2000; ++i) b.entry(0, 1, "s" + std::to_string(i));
    TsdStorage s;
    LoadBytes(s, b.b);
    EXPECT_EQ(Get(s, "s1999"), "S");
    // Writing one more stream grows the directory over offset 0, where all 2000 blocks lie, so
    // they must be moved or the write refused; here it succeeds and 2001 entries are saved.
    Put(s, "one more", "x");
    Layout l = ParseLayout(Saved(s));
    EXPECT_EQ(l.entries.size(), 2001u);
    EXPECT_EQ(Get(s, "s0"), "S");
    EXPECT_EQ(Get(s, "one more"), "x");
}

TEST(StorageLoad, WritesNeverLandInsideBlocksOfAHostileDirectory) {
    // "A" covers [40,140), overlapping the directory (which ends at 60), "B"
    // [50,60) and the empty "Z" at 45. Nothing new may be placed below 140.
    const std::string bytes =
        Bytes().header(14).i32(3).entry(40, 100, "A").entry(50, 10, "B").entry(45, 0, "Z").zeros(59).b;
    ASSERT_EQ(bytes.size(), 140u);
    TsdStorage s;
    LoadBytes(s, bytes);
    // B reads its 10 bytes from [50,60) of the loaded copy.
    EXPECT_EQ(Get(s, "B").size(), 10u);
    // A new stream, a same-size rewrite of B and another new stream; C and D must read back intact
    // after a save and reload.
    Put(s, "C", "0123456789");
    Put(s, "B", "abcdefghij");
    Put(s, "D", "xyz");
    TsdStorage t;
    LoadBytes(t, Saved(s));
    EXPECT_EQ(Get(t, "C"), "0123456789");
    EXPECT_EQ(Get(t, "D"), "xyz");
}

// ---- the working image

class WorkingFile : public ::testing::Test {
protected:
    TempDir dir;
    // Each test gets its own folder and working file, removed with the fixture.
    std::string file = dir / "work.stor";
};

TEST_F(WorkingFile, NewFileAndFirstBlocksLieWhereTheLayoutSays) {
    TsdStorage s;
    s.WorkOnFile(file);
    // A new working file is just the header and an empty directory: 18 bytes with the directory at
    // 14.
    EXPECT_EQ(FileBytes(file), Bytes().header(14).i32(0).b);
    // The first block goes at directory size (12, no entries yet) + 512.
    Put(s, "A", "0123456789");
    std::string want = Bytes().header(14).i32(1).entry(524, 10, "A").b;
    // The gap between the directory's end and offset 524 is filled with zero bytes.
    want.resize(524, '\0');
    want += "0123456789";
    EXPECT_EQ(FileBytes(file), want);
    // The next one at the end of the last block.
    Put(s, "BB", "abcde");
    Layout l = ParseLayout(FileBytes(file));
    ASSERT_EQ(l.entries.size(), 2u);
    // 534 = 524 + 10, right after A.
    EXPECT_EQ(l.entries[1].start, 534);
    EXPECT_EQ(FileBytes(file).size(), 539u);
    // Deleting truncates the image to the end of the last block.
    s.StreamDelete("BB");
    // Dropping BB cuts the file back to 534, the end of A.
    EXPECT_EQ(FileBytes(file).size(), 534u);
    s.StreamDelete("A");
    // With no block left the file shrinks to the bare 18 bytes.
    EXPECT_EQ(FileBytes(file), Bytes().header(14).i32(0).b);
}

TEST_F(WorkingFile, FreedSpaceIsReusedAndGrownStreamsMove) {
    TsdStorage s;
    s.WorkOnFile(file);
    // A, B and C land at 524, 624 and 724; deleting B leaves the hole [624,724).
    Put(s, "A", std::string(100, 'A'));
    Put(s, "B", std::string(100, 'B'));
    Put(s, "C", std::string(100, 'C'));
    s.StreamDelete("B");
    struct Step {
        const char* name;
        size_t size;
        int64_t start; // expected start afterwards
    } steps[] = {
        {"D", 50, 624},  // the 100-byte hole left by B, from its start
        {"E", 60, 824},  // the remaining 50 bytes are too few: end of C
        {"F", 50, 674},  // exactly fits the rest of the hole
        {"A", 100, 524}, // same size: overwritten in place
        {"A", 40, 524},  // smaller: in place, freeing 60 bytes behind it
        {"D", 51, 564},  // larger: moved, here into those 60 bytes
        {"H", 50, 615},  // D's old space is free again
        {"A", 101, 884}, // larger, no gap holds it: the end of the last block
        {"G", 90, 985},  // space before the first block is no gap between blocks
    };
    for (const auto& st : steps) {
        SCOPED_TRACE(st.name);
        Put(s, st.name, std::string(st.size, st.name[0]));
        // The file is parsed after each write, so the check is on the image on disk, not on the
        // storage's view.
        Layout l = ParseLayout(FileBytes(file));
        bool found = false;
        for (const auto& e : l.entries)
            if (e.name == st.name) {
                found = true;
                EXPECT_EQ(e.start, st.start);
                EXPECT_EQ(e.size, static_cast<int64_t>(st.size));
            }
        EXPECT_TRUE(found);
    }
    for (const char* n : {"A", "C", "D", "E", "F", "G", "H"})
        EXPECT_EQ(Get(s, n), std::string(s.StreamSize(n), n[0])) << n;
}

TEST_F(WorkingFile, EmptyStreamsNeverOpenAGapInsideABlock) {
    TsdStorage s;
    s.WorkOnFile(file);
    Put(s, "X", std::string(50, 'X'));  // [524,574)
    Put(s, "A", std::string(100, 'A')); // [574,674)
    Put(s, "Z", "");                    // 574: the gap of 0 bytes between X and A
    Put(s, "B", std::string(100, 'B')); // must not take A's space
    s.StreamDelete("X");
    Put(s, "W", std::string(80, 'W')); // X's space lies before the first block: no gap
    Layout l = ParseLayout(FileBytes(file));
    std::vector<int64_t> starts;
    for (const auto& e : l.entries) starts.push_back(e.start);
    // In directory order, with X gone: A 574, the empty Z also 574, B 674 after A, W 774 after B.
    EXPECT_EQ(starts, (std::vector<int64_t>{574, 574, 674, 774}));
    for (const char* n : {"A", "B", "W"}) EXPECT_EQ(Get(s, n), std::string(s.StreamSize(n), n[0])) << n;
    EXPECT_EQ(Get(s, "Z"), "");
}

TEST_F(WorkingFile, GrowingDirectoryMovesTheBlocksItWouldOverwrite) {
    TsdStorage s;
    s.WorkOnFile(file);
    std::vector<std::string> names;
    for (int i = 0; i < 5; ++i) {
        // 99 letters and one digit give 100-byte names, so each entry takes 120 bytes of
        // directory.
        names.push_back(std::string(99, static_cast<char>('a' + i)) + std::to_string(i));
        Put(s, names.back(), std::string(10, static_cast<char>('0' + i)));
        Layout l = ParseLayout(FileBytes(file));
        // After every write no block may start before the directory's end.
        for (const auto& e : l.entries) EXPECT_GE(e.start, l.dirEnd) << "block under the directory";
    }
    // Blocks were at 524, 534, ..., 564; the fifth entry makes the directory
    // end at 18 + 5 * 120 = 618, so each block moved out, lowest first.
    Layout l = ParseLayout(FileBytes(file));
    ASSERT_EQ(l.entries.size(), 5u);
    EXPECT_EQ(l.dirEnd, 618);
    for (int i = 0; i < 5; ++i) {
        // The moved blocks lie back to back from 618 in entry order.
        EXPECT_EQ(l.entries[i].start, 618 + 10 * i);
        EXPECT_EQ(Get(s, names[i]), std::string(10, static_cast<char>('0' + i)));
    }
}

TEST_F(WorkingFile, ChangesPersistWithoutSaving) {
    {
        TsdStorage s;
        s.WorkOnFile(file);
        Put(s, "Index.xml", "<Document/>");
        Put(s, "Gone", "x");
        Put(s, "Page0001.xml", "<Page/>");
        s.StreamDelete("Gone");
        s.StreamRename("Page0001.xml", "Page0002.xml");
        EXPECT_EQ(s.FileName(), file);
        EXPECT_EQ(s.SourceFileName(), file);
        s.SaveToFile(file); // nothing to do: the file is the working image
        // The working layout is kept: the directory stays at 14, not moved to the compact 82.
        EXPECT_EQ(ParseLayout(FileBytes(file)).dirOffset, 14);
    }
    TsdStorage t;
    t.LoadCopyFromFile(file);
    ASSERT_EQ(t.StreamCount(), 2);
    EXPECT_EQ(Get(t, "Index.xml"), "<Document/>");
    EXPECT_EQ(Get(t, "Page0002.xml"), "<Page/>");
    // Working on it again and saving elsewhere gives the compact form.
    TsdStorage u;
    u.WorkOnFile(file);
    Put(u, "More", "m");
    u.SaveToFile(dir / "compact.stor");
    // A save to another name writes the compact form with the text field.
    EXPECT_EQ(ParseLayout(FileBytes(dir / "compact.stor")).dirOffset, 82);
    TsdStorage v;
    v.LoadFromFile(dir / "compact.stor");
    EXPECT_EQ(Get(v, "More"), "m");
    EXPECT_EQ(Get(v, "Index.xml"), "<Document/>");
}

TEST_F(WorkingFile, ClearNeverDeletesTheUsersFile) {
    // Even a user's file whose name looks temporary survives Clear.
    std::string name = dir / "project.tmp";
    TsdStorage s;
    s.WorkOnFile(name);
    Put(s, "a", "1");
    s.Clear();
    EXPECT_TRUE(fs::exists(name));
    s.LoadFromFile(name);
    EXPECT_EQ(Get(s, "a"), "1");
    s.Clear();
    EXPECT_TRUE(fs::exists(name));
}

TEST_F(WorkingFile, OtherStoragesCannotWriteAFileInUse) {
    TsdStorage a, b;
    a.WorkOnFile(file);
    // While a works on the file, b can neither open nor work on it; any error message counts.
    EXPECT_NE(ErrorOf([&] { b.LoadFromFile(file); }), "");
    EXPECT_NE(ErrorOf([&] { b.WorkOnFile(file); }), "");
    // Clear releases the file, so b can then open it.
    a.Clear();
    b.LoadFromFile(file);
    EXPECT_NE(ErrorOf([&] { a.WorkOnFile(file); }), "");
    TsdStorage c;
    c.LoadFromFile(file); // readers share
}

// ---- memory cache and temporary file

class TempFolder : public ::testing::Test {
protected:
    // Points TMPDIR at the test's folder so temporary images land there; TearDown puts back the
    // old value or unsets it if there was none.
    void SetUp() override {
        const char* old = std::getenv("TMPDIR");
        FOld = old ? old : "";
        FHadOld = old != nullptr;
        setenv("TMPDIR", tmp.str().c_str(), 1);
    }
    void TearDown() override {
        if (FHadOld)
            setenv("TMPDIR", FOld.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    TempDir tmp;
    std::string FOld;
    bool FHadOld = false;
};

TEST_F(TempFolder, ImageSpillsToATemporaryFileBeyondMemoryCache) {
    TsdStorage s;
    // The default cache is 10485760 = 10 * 1024 * 1024 bytes.
    EXPECT_EQ(s.MemoryCache(), 10485760);
    s.SetMemoryCache(4096);
    Put(s, "small", std::string(1000, 's'));
    EXPECT_EQ(s.SourceFileName(), "") << "still in memory";
    // 10000 bytes exceed the 4096-byte cache, so the image moves to a temporary file.
    Put(s, "large", std::string(10000, 'L'));
    const std::string temp = s.SourceFileName();
    ASSERT_NE(temp, "");
    EXPECT_TRUE(s.SourceIsTemp());
    EXPECT_EQ(fs::path(temp).parent_path(), fs::path(tmp.str()));
    EXPECT_EQ(fs::path(temp).filename().string().substr(0, 4), "~TMP");
    EXPECT_EQ(s.FileName(), "") << "a temporary image is not the user's file";
    EXPECT_EQ(Get(s, "small"), std::string(1000, 's'));
    EXPECT_EQ(Get(s, "large"), std::string(10000, 'L'));
    EXPECT_EQ(ParseLayout(FileBytes(temp)).entries.size(), 2u) << "the temporary file is a valid archive";
    // The temporary file belongs to the storage and goes with Clear.
    s.Clear();
    EXPECT_FALSE(fs::exists(temp)) << "the storage deletes its own temporary file";

    // Lowering the cache moves an existing image; so does loading a large copy.
    s.SetMemoryCache(TsdStorage::cDefaultMemoryCache);
    Put(s, "x", std::string(5000, 'x'));
    EXPECT_EQ(s.SourceFileName(), "");
    // 1000 is below the 5000-byte image, so lowering the cache moves the image at once.
    s.SetMemoryCache(1000);
    EXPECT_TRUE(s.SourceIsTemp());
    EXPECT_EQ(Get(s, "x"), std::string(5000, 'x'));
    const std::string archive = Saved(s);
    TsdStorage t;
    t.SetMemoryCache(1000);
    LoadBytes(t, archive);
    EXPECT_TRUE(t.SourceIsTemp());
    EXPECT_EQ(Get(t, "x"), std::string(5000, 'x'));
    {
        // u's temporary file must go with u at the end of this block, since the count below
        // expects only those of s and t.
        TsdStorage u;
        u.SetMemoryCache(10);
        Put(u, "y", "0123456789");
        ASSERT_TRUE(u.SourceIsTemp());
        const std::string name = u.SourceFileName();
        EXPECT_TRUE(fs::exists(name));
    }
    // Only t's temporary file is left.
    int files = 0;
    // rfind with position 0 tests for the "~TMP" prefix.
    for (auto& e : fs::directory_iterator(tmp.str())) files += e.path().filename().string().rfind("~TMP", 0) == 0;
    EXPECT_EQ(files, 2); // s and t
}

TEST_F(TempFolder, FailingTemporaryFileClearsTheStorage) {
    TsdStorage s;
    s.SetMemoryCache(1000);
    Put(s, "a", "1");
    ASSERT_FALSE(s.SourceIsTemp());
    // A folder that does not exist, so creating the temporary file must fail.
    setenv("TMPDIR", (tmp / "does/not/exist").c_str(), 1);
    EXPECT_EQ(ErrorOf([&] { Put(s, "big", std::string(500, 'b')); }), "Unable to create temporary file");
    // The failure clears the storage: no streams, and it saves as the empty 86-byte archive.
    EXPECT_EQ(s.StreamCount(), 0);
    EXPECT_EQ(Saved(s).size(), 86u);
}

// ---- external file

class ExternalFile : public ::testing::Test {
protected:
    void SetUp() override {
        TsdStorage s;
        Put(s, "Index.xml", "<Document/>");
        Put(s, "Page0001.xml", "<Page Index=\"1\"/>");
        // 70000 bytes, more than one copy block, so copying runs in several steps.
        Put(s, "TMP0000001.jpg", std::string(70000, 'j')); // more than one copy block
        s.SaveToFile(file);
    }
    TempDir dir;
    std::string file = dir / "project.stor";
};

TEST_F(ExternalFile, OpenedFileIsReadLazily) {
    TsdStorage s;
    s.LoadFromFile(file);
    EXPECT_EQ(s.FileName(), file);
    EXPECT_EQ(s.ExternFileName(), file);
    // The file is read from, not worked on: it is the external file, with no source file.
    EXPECT_EQ(s.SourceFileName(), "");
    EXPECT_EQ(s.StreamCount(), 3);
    EXPECT_EQ(Get(s, "TMP0000001.jpg"), std::string(70000, 'j'));
    // After the write, Page0001.xml reads the new text while Index.xml still comes from the file.
    Put(s, "Page0001.xml", "<Page/>");
    EXPECT_EQ(Get(s, "Page0001.xml"), "<Page/>");
    EXPECT_EQ(Get(s, "Index.xml"), "<Document/>");
    // A missing file leaves an empty storage.
    s.LoadFromFile(dir / "missing.stor");
    EXPECT_EQ(s.StreamCount(), 0);
}

TEST_F(ExternalFile, SavingOntoTheOpenedFileCopiesItsStreamsFirst) {
    TsdStorage s;
    s.LoadFromFile(file);
    Put(s, "Page0002.xml", "<Page Index=\"2\"/>");
    s.StreamDelete("Index.xml");
    Put(s, "Index.xml", "<Document Pages=\"2\"/>");
    // The target is the file the streams are still read from, so they must be copied out before it
    // is written.
    s.SaveToFile(file);
    const std::string bytes = FileBytes(file);
    Layout l = ParseLayout(bytes);
    EXPECT_EQ(l.dirOffset, 82);
    ASSERT_EQ(l.entries.size(), 4u);
    // In the compact file blocks follow the directory back to back in entry order, and the file
    // ends with the last block.
    int64_t pos = l.dirEnd;
    for (const auto& e : l.entries) {
        EXPECT_EQ(e.start, pos) << e.name;
        pos += e.size;
    }
    EXPECT_EQ(static_cast<int64_t>(bytes.size()), pos);
    // Index.xml was deleted and added again, so it is last and the 70000-byte stream is the second
    // entry.
    EXPECT_EQ(bytes.substr(l.entries[1].start, l.entries[1].size), std::string(70000, 'j'));
    // The storage goes on working with the copied streams.
    EXPECT_EQ(Get(s, "TMP0000001.jpg"), std::string(70000, 'j'));
    EXPECT_EQ(Get(s, "Page0001.xml"), "<Page Index=\"1\"/>");
    EXPECT_EQ(s.FileName(), file);
    s.SaveToFile(file);
    // A second save of the same content gives the same bytes.
    EXPECT_EQ(FileBytes(file), bytes);
}

TEST_F(ExternalFile, FailedSaveLeavesTheTargetIntactAndIsReported) {
    std::string target = dir / "target.stor";
    WriteFile(target, "the user's previous file");
    TsdStorage s;
    s.LoadFromFile(file);
    // Another program cuts the opened file short: copying its streams fails.
    fs::resize_file(file, 200);
    std::string err = ErrorOf([&] { s.SaveToFile(target); });
    // The message must start with this text naming the target.
    EXPECT_EQ(err.rfind("Cannot save file \"" + target + "\"", 0), 0u) << err;
    EXPECT_EQ(FileBytes(target), "the user's previous file");
    // Only project.stor and target.stor remain in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.str()), fs::directory_iterator()), 2)
        << "the unfinished new file is removed";
    EXPECT_NE(ErrorOf([&] { s.SaveToFile(dir / "no/such/folder/x.stor"); }), "");
}

TEST_F(ExternalFile, AutoSaveSwitchesBetweenExternalAndWorkInPlace) {
    TsdStorage s;
    s.SetAutoSave(true);
    // With auto save on, setting the file name makes the file the working source.
    s.SetFileName(file);
    EXPECT_EQ(s.SourceFileName(), file);
    Put(s, "Added", "a");
    // Turning auto save off turns the same file into an external one, keeping the added stream
    // readable.
    s.SetAutoSave(false);
    EXPECT_EQ(s.ExternFileName(), file);
    EXPECT_EQ(s.SourceFileName(), "");
    EXPECT_EQ(Get(s, "Added"), "a");
    s.SetAutoSave(true);
    EXPECT_EQ(s.SourceFileName(), file);
    // An empty name clears the storage.
    s.SetFileName("");
    EXPECT_EQ(s.FileName(), "");
    EXPECT_EQ(s.StreamCount(), 0);
}

// ---- names

TEST(StorageNames, SpellingFollowsTheRulesOfEachKindOfStream) {
    TempDir dir;
    {
        TsdStorage w;
        Put(w, "Index.xml", "i");
        w.SaveToFile(dir / "a.stor");
    }
    struct Case {
        const char* what;
        bool external;
        const char* first;  // name as written or found first ("" for none)
        const char* second; // name of the rewrite
        const char* kept;
    } cases[] = {
        {"new stream takes the call's spelling", false, "", "NeW.Xml", "NeW.Xml"},
        {"internal stream keeps its first spelling", false, "Page0001.xml", "PAGE0001.XML", "Page0001.xml"},
        {"external stream takes the call's spelling", true, "Index.xml", "INDEX.XML", "INDEX.XML"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TsdStorage s;
        // a.stor holds one stream spelled "Index.xml", the external case's first name.
        if (c.external) s.LoadFromFile(dir / "a.stor");
        else if (*c.first) Put(s, c.first, "old");
        Put(s, c.second, "new");
        ASSERT_EQ(s.StreamCount(), 1);
        EXPECT_EQ(s.StreamList()[0].Name, c.kept);
        // Reading works with the call's spelling whatever spelling was kept.
        EXPECT_EQ(Get(s, c.second), "new");
        TsdStorage t;
        LoadBytes(t, Saved(s));
        EXPECT_EQ(t.StreamList()[0].Name, c.kept) << "the spelling is what gets saved";
    }
}

TEST(StorageNames, LookupIgnoresCaseEverywhere) {
    TsdStorage s;
    Put(s, "Thumb0001.bmp", "t");
    EXPECT_TRUE(s.StreamExists("thumb0001.BMP"));
    EXPECT_EQ(Get(s, "THUMB0001.bmp"), "t");
    EXPECT_EQ(s.StreamSize("tHuMb0001.bmp"), 1);
    s.StreamDelete("THUMB0001.BMP");
    EXPECT_FALSE(s.StreamExists("Thumb0001.bmp"));
    // The message quotes the name as the call spelled it.
    EXPECT_EQ(ErrorOf([&] { Get(s, "Thumb0001.bmp"); }), "Stream \"Thumb0001.bmp\" not found in the storage");
    s.StreamDelete("missing");              // ignored
    s.StreamRename("missing", "other");     // ignored
    EXPECT_EQ(s.StreamCount(), 0);
}

TEST(StorageNames, RenameOntoAnExistingNameReplacesIt) {
    struct Case {
        const char* from;
        const char* to;
        std::vector<std::pair<std::string, std::string>> after;
    } cases[] = {
        {"Page0003.xml", "Page0002.xml", {{"Page0001.xml", "1"}, {"Page0002.xml", "3"}}},
        {"Page0001.xml", "page0003.XML", {{"page0003.XML", "1"}, {"Page0002.xml", "2"}}},
        {"Page0002.xml", "PAGE0002.XML", {{"Page0001.xml", "1"}, {"PAGE0002.XML", "2"}, {"Page0003.xml", "3"}}},
    };
    // The renamed entry keeps its place and takes the call's spelling; an entry already holding
    // the target name is removed, and a rename that only changes case removes nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        TsdStorage s;
        Put(s, "Page0001.xml", "1");
        Put(s, "Page0002.xml", "2");
        Put(s, "Page0003.xml", "3");
        s.StreamRename(c.from, c.to);
        auto list = s.StreamList();
        ASSERT_EQ(list.size(), c.after.size());
        for (size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(list[i].Name, c.after[i].first);
            EXPECT_EQ(Get(s, list[i].Name), c.after[i].second);
        }
        TsdStorage t;
        LoadBytes(t, Saved(s)); // one entry per name, so the saved file loads
        EXPECT_EQ(t.StreamCount(), static_cast<int>(c.after.size()));
    }
}

TEST(StorageNames, UniqueNames) {
    TsdStorage s;
    for (int i = 0; i < 50; ++i) {
        std::string n = s.GetUniqueStreamName(".jpg");
        // "TMP", seven digits and ".jpg" make 14 characters.
        ASSERT_EQ(n.size(), 14u);
        EXPECT_EQ(n.substr(0, 3), "TMP");
        for (int k = 3; k < 10; ++k) EXPECT_TRUE(n[k] >= '0' && n[k] <= '9') << n;
        EXPECT_EQ(n.substr(10), ".jpg");
        EXPECT_FALSE(s.StreamExists(n));
        EXPECT_TRUE(TsdStorage::StreamIsUnique(n));
        Put(s, n, "x");
    }
    EXPECT_EQ(s.StreamCount(), 50);
    struct Case { const char* name; bool unique; } cases[] = {
        {"TMP1234567.png", true}, {"tmp0000000", true}, {"TMP", true}, {"TM", false},
        {"Page0001.xml", false}, {"", false}, {"xTMP1234567.jpg", false},
    };
    // The cases show the "TMP" prefix is matched in any case and that names shorter than it, or
    // with anything before it, are not unique names.
    for (const auto& c : cases) EXPECT_EQ(TsdStorage::StreamIsUnique(c.name), c.unique) << c.name;
}

// ---- lock

// A stream that calls back into the storage while being written, as an event
// handler inside an operation would.
class CallbackStream : public TMemoryStream {
public:
    std::function<void()> OnWrite;
    // The callback runs before any bytes are taken, that is inside the storage's operation.
    int64_t Write(const void* Buffer, int64_t Count) override {
        if (OnWrite) OnWrite();
        return TMemoryStream::Write(Buffer, Count);
    }
};

TEST(StorageLock, ReentrantCallsFromTheSameThreadAreRefused) {
    TsdStorage s;
    Put(s, "a", "payload");
    CallbackStream cb;
    cb.OnWrite = [&] { s.StreamExists("a"); };
    // StreamRead writes into cb, so the storage is entered again from its own thread and refused
    // with this message.
    EXPECT_EQ(ErrorOf([&] { s.StreamRead("a", cb); }), "Warning: recursive call to sdStorage from event");
    cb.OnWrite = [&] { s.Defragment(); };
    // The same refusal from inside SaveToStream, with Defragment as the nested call.
    EXPECT_EQ(ErrorOf([&] { s.SaveToStream(cb); }), "Warning: recursive call to sdStorage from event");
    // The refusal leaves the storage usable.
    cb.OnWrite = nullptr;
    s.StreamRead("a", cb);
    EXPECT_EQ(cb.AsString(), "payload");
    s.Defragment();
    EXPECT_TRUE(s.StreamExists("a"));
}

TEST(StorageLock, ThreadsAreSerialised) {
    TsdStorage s;
    s.SetMemoryCache(1 << 20);
    std::atomic<int> failures{0};
    auto worker = [&](int id) {
        for (int i = 0; i < 200; ++i) {
            // Each thread writes its own seven names, so threads never share a stream and each can
            // check its read against its write.
            std::string name = "T" + std::to_string(id) + "_" + std::to_string(i % 7);
            // Sizes run from 50 to 449 bytes, all made of the byte 'a' + id.
            std::string data(static_cast<size_t>(50 + (i * 37 + id) % 400), static_cast<char>('a' + id));
            try {
                Put(s, name, data);
                if (Get(s, name) != data) ++failures;
                if (i % 5 == 0) s.StreamDelete(name);
            } catch (...) {
                ++failures;
            }
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) threads.emplace_back(worker, t);
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    TsdStorage check;
    LoadBytes(check, Saved(s));
    for (const auto& info : check.StreamList())
        EXPECT_EQ(Get(check, info.Name), std::string(info.Size, static_cast<char>('a' + (info.Name[1] - '0'))));
}

} // namespace

// A batch writes the directory once; the saved archive is byte for byte the
// one that writing stream by stream gives, also with rewrites, growth and
// deletions inside the batch and a directory that outgrows the first blocks.
TEST(StorageBatch, OneDirectoryWriteAndTheSameFile) {
    // 3000 writes of (i % 97) * 13 bytes; every seventh step rewrites Page(i/2) larger and every
    // eleventh deletes Page(i/3). At i = 0 the empty Page0 is written, rewritten with 5 bytes and
    // deleted.
    auto fill = [](TsdStorage& st) {
        for (int i = 0; i < 3000; ++i) {
            TMemoryStream s(std::string(size_t(i % 97) * 13, char('a' + i % 26)));
            st.StreamWrite("Page" + std::to_string(i) + ".xml", s);
            if (i % 7 == 0) {
                TMemoryStream bigger(std::string(size_t(i % 97) * 29 + 5, 'z'));
                st.StreamWrite("Page" + std::to_string(i / 2) + ".xml", bigger);
            }
            if (i % 11 == 0) st.StreamDelete("Page" + std::to_string(i / 3) + ".xml");
        }
    };
    TsdStorage plain, batched;
    fill(plain);
    // DirectoryWrites counts the times the directory was written out.
    const int64_t before = batched.DirectoryWrites();
    {
        // Nested updates: the directory is written once, when the outer one closes.
        TsdStorageUpdate batch(&batched);
        TsdStorageUpdate nested(&batched);
        fill(batched);
        TMemoryStream back;
        // Reading inside the batch gives the same size as the storage filled without one.
        batched.StreamRead("Page42.xml", back);
        EXPECT_EQ(back.Size(), plain.StreamSize("Page42.xml"));
        EXPECT_EQ(batched.DirectoryWrites(), before);
    }
    EXPECT_EQ(batched.DirectoryWrites(), before + 1);
    TMemoryStream a, b;
    plain.SaveToStream(a);
    batched.SaveToStream(b);
    // Batched and plain filling must save identical bytes.
    EXPECT_TRUE(a.Bytes() == b.Bytes());
    // The working image is a valid archive again once the batch is closed.
    TMemoryStream image;
    batched.SaveToStream(image);
    TsdStorage reread;
    reread.LoadCopyFromStream(image);
    EXPECT_EQ(reread.StreamCount(), batched.StreamCount());
    // A second EndUpdate, with no open update, throws.
    EXPECT_THROW(batched.EndUpdate(), EdtpError);
}
