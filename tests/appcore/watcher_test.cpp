// The folder watcher: inotify records decoded into events (fed by hand), the
// catalogue's reaction to each kind of event, and the real thing on a
// temporary tree.
#include "core/catalogue_watch.h"
#include "core/folder_watcher.h"

#include "library_fixtures.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

using namespace orlenza;
using namespace orlenza::test;
namespace fs = std::filesystem;

namespace {

// One inotify record as the kernel writes it (name padded to 4 bytes).
void Record(std::vector<uint8_t>& buf, int wd, uint32_t mask, uint32_t cookie, const std::string& name) {
    inotify_event ev{};
    ev.wd = wd;
    ev.mask = mask;
    ev.cookie = cookie;
    ev.len = name.empty() ? 0 : uint32_t((name.size() + 4) / 4 * 4);
    const size_t at = buf.size();
    buf.resize(at + sizeof ev + ev.len, 0);
    std::memcpy(buf.data() + at, &ev, sizeof ev);
    std::memcpy(buf.data() + at + sizeof ev, name.data(), name.size());
}

TWatchEvent Ev(TWatchAction a, const std::string& path, bool dir = false, const std::string& old = {}) {
    return {a, path, old, dir};
}

TEST(InotifyDecoder, TurnsRecordsIntoEvents) {
    TInotifyDecoder d;
    d.SetRoot("/lib/");
    d.AddWatch(1, "/lib");
    d.AddWatch(2, "/lib/a");
    d.AddWatch(3, "/lib/a/deep");
    std::vector<uint8_t> buf;
    Record(buf, 1, IN_CREATE, 0, "x.jpg");
    Record(buf, 1, IN_CREATE | IN_ISDIR, 0, "new");
    Record(buf, 2, IN_CLOSE_WRITE, 0, "y.jpg");
    Record(buf, 2, IN_ATTRIB | IN_ISDIR, 0, "deep"); // a folder's attributes: nothing
    Record(buf, 2, IN_DELETE, 0, "z.jpg");
    Record(buf, 2, IN_MOVED_FROM, 7, "old.jpg");
    Record(buf, 2, IN_MOVED_TO, 7, "new.jpg");
    Record(buf, 1, IN_MOVED_FROM | IN_ISDIR, 8, "a"); // the second half comes in the next read
    Record(buf, 99, IN_CREATE, 0, "unknown-watch.jpg");
    std::vector<TWatchEvent> out;
    std::vector<std::string> newFolders;
    d.Decode(buf.data(), buf.size(), out, &newFolders);
    EXPECT_EQ(out, (std::vector<TWatchEvent>{Ev(waCreated, "/lib/x.jpg"), Ev(waCreated, "/lib/new", true),
                                              Ev(waModified, "/lib/a/y.jpg"), Ev(waDeleted, "/lib/a/z.jpg"),
                                              Ev(waRenamed, "/lib/a/new.jpg", false, "/lib/a/old.jpg")}));
    EXPECT_EQ(newFolders, std::vector<std::string>{"/lib/new"});
    EXPECT_TRUE(d.HasPendingMoves());

    buf.clear();
    out.clear();
    Record(buf, 1, IN_MOVED_TO | IN_ISDIR, 8, "b");
    Record(buf, 3, IN_CREATE, 0, "in-moved.jpg"); // the watch followed the folder
    d.Decode(buf.data(), buf.size(), out, nullptr);
    EXPECT_EQ(out, (std::vector<TWatchEvent>{Ev(waRenamed, "/lib/b", true, "/lib/a"),
                                              Ev(waCreated, "/lib/b/deep/in-moved.jpg")}));

    // Moved out of the tree (no second half) and moved in (no first half);
    // an incomplete record at the end is ignored.
    buf.clear();
    out.clear();
    Record(buf, 1, IN_MOVED_FROM | IN_ISDIR, 9, "b");
    Record(buf, 1, IN_MOVED_TO, 10, "in.jpg");
    Record(buf, 1, IN_Q_OVERFLOW, 0, "");
    buf.resize(buf.size() + 5, 0);
    d.Decode(buf.data(), buf.size(), out, nullptr);
    d.FlushPendingMoves(out);
    EXPECT_EQ(out, (std::vector<TWatchEvent>{Ev(waCreated, "/lib/in.jpg"), Ev(waOverflow, "/lib", true),
                                              Ev(waDeleted, "/lib/b", true)}));
    // The watches of the folder that left are dropped, so they are removed.
    std::vector<int> dropped = d.TakeDroppedWatches();
    std::sort(dropped.begin(), dropped.end());
    EXPECT_EQ(dropped, (std::vector<int>{2, 3}));
    EXPECT_EQ(d.WatchCount(), 1u);
}

// The catalogue's reactions, on a real tree (checks look at the folders).
class WatchReaction : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        fs::create_directories(Lib("a/sub"));
        fs::create_directories(Lib("b"));
        for (const char* f : {"a/1.jpg", "a/2.jpg", "a/sub/3.jpg", "b/4.jpg"}) WriteJpeg(Lib(f), 32, 24, false);
        cat.Open(Path("images.adb"), false);
        scanner.CheckTree(Lib());
    }
    std::string Lib(const std::string& rel = "") const { return Path("lib/" + rel); }
    bool Has(const std::string& rel) { return cat.FindFile(Lib(rel), false).has_value(); }
    TCatalogue cat;
    TCatalogueScanner scanner{cat};
    TWatchReaction reaction{cat, scanner};
};

TEST_F(WatchReaction, EachKindOfEvent) {
    // Created: found by checking the folder.
    WriteJpeg(Lib("a/5.jpg"), 32, 24, false);
    reaction.Apply({Ev(waCreated, Lib("a/5.jpg"))});
    EXPECT_TRUE(Has("a/5.jpg"));

    // Renamed within a folder: the record keeps its id.
    const int64_t id = cat.FindFile(Lib("a/1.jpg"), false)->Id;
    fs::rename(Lib("a/1.jpg"), Lib("a/one.jpg"));
    reaction.Apply({Ev(waRenamed, Lib("a/one.jpg"), false, Lib("a/1.jpg"))});
    ASSERT_TRUE(Has("a/one.jpg"));
    EXPECT_EQ(cat.FindFile(Lib("a/one.jpg"), false)->Id, id);
    EXPECT_FALSE(Has("a/1.jpg"));

    // Moved between folders: deleted there, created here.
    fs::rename(Lib("a/2.jpg"), Lib("b/2.jpg"));
    reaction.Apply({Ev(waRenamed, Lib("b/2.jpg"), false, Lib("a/2.jpg"))});
    EXPECT_FALSE(Has("a/2.jpg"));
    EXPECT_TRUE(Has("b/2.jpg"));

    // A temporary file renamed over a library file: the record is made anew.
    WriteJpeg(Lib("b/.tmp"), 40, 30, false);
    const int64_t before = cat.FindFile(Lib("b/4.jpg"), false)->Id;
    fs::rename(Lib("b/.tmp"), Lib("b/4.jpg"));
    reaction.Apply({Ev(waRenamed, Lib("b/4.jpg"), false, Lib("b/.tmp"))});
    ASSERT_TRUE(Has("b/4.jpg"));
    EXPECT_NE(cat.FindFile(Lib("b/4.jpg"), false)->Id, before);

    // Modified with its stamp kept (a metadata tool preserving the time): read again.
    auto old = cat.FindFile(Lib("a/5.jpg"), false);
    reaction.Apply({Ev(waModified, Lib("a/5.jpg"))});
    EXPECT_NE(cat.FindFile(Lib("a/5.jpg"), false)->Id, old->Id);

    // A folder renamed: everything below follows.
    fs::rename(Lib("a"), Lib("c"));
    std::set<std::string> changed = reaction.Apply({Ev(waRenamed, Lib("c"), true, Lib("a"))});
    EXPECT_TRUE(cat.FindFolder(Lib("c/sub")));
    EXPECT_TRUE(Has("c/sub/3.jpg"));
    EXPECT_FALSE(cat.FindFolder(Lib("a")));
    EXPECT_TRUE(changed.count(Lib("a/")) && changed.count(Lib("c/")));

    // Deleted: a file's record, a folder's whole tree.
    fs::remove(Lib("b/4.jpg"));
    reaction.Apply({Ev(waDeleted, Lib("b/4.jpg"))});
    EXPECT_FALSE(Has("b/4.jpg"));
    fs::remove_all(Lib("c"));
    reaction.Apply({Ev(waDeleted, Lib("c/sub/3.jpg")), Ev(waDeleted, Lib("c/sub"), true), Ev(waDeleted, Lib("c"), true)});
    EXPECT_FALSE(cat.FindFolder(Lib("c")));
    EXPECT_FALSE(cat.FindFolder(Lib("c/sub")));
    EXPECT_FALSE(Has("c/one.jpg"));

    // Overflow: the whole tree is checked.
    WriteJpeg(Lib("b/late.jpg"), 32, 24, false);
    fs::remove(Lib("b/2.jpg"));
    reaction.Apply({Ev(waOverflow, Lib(), true)});
    EXPECT_TRUE(Has("b/late.jpg"));
    EXPECT_FALSE(Has("b/2.jpg"));
}

TEST_F(WatchReaction, NothingIsWrittenInSharedMode) {
    cat.Close();
    cat.Open(Path("images.adb"), true);
    fs::remove_all(Lib("a"));
    WriteJpeg(Lib("b/new.jpg"), 32, 24, false);
    reaction.Apply({Ev(waDeleted, Lib("a"), true), Ev(waCreated, Lib("b/new.jpg"))});
    EXPECT_TRUE(cat.FindFolder(Lib("a")));
    EXPECT_FALSE(Has("b/new.jpg"));
}

// The real notification service on a temporary tree.
class RealWatcher : public TempDirTest {
protected:
    // Waits until the events seen so far contain every one expected.
    bool WaitFor(const std::vector<TWatchEvent>& expected) {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(10), [&] {
            for (const TWatchEvent& e : expected)
                if (std::find(seen.begin(), seen.end(), e) == seen.end()) return false;
            return true;
        });
    }
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<TWatchEvent> seen;
};

TEST_F(RealWatcher, CreateRenameMoveAndDelete) {
    const std::string root = Path("lib");
    fs::create_directories(root + "/a");
    fs::create_directories(root + "/b");
    TFolderWatcher w;
    w.SetPath(root + "/");
    w.QuietMs = 50;
    w.OnBatch = [this](std::vector<TWatchEvent> batch) {
        std::lock_guard<std::mutex> g(mutex);
        seen.insert(seen.end(), batch.begin(), batch.end());
        cv.notify_all();
    };
    w.Start();
    ASSERT_TRUE(w.Active());
    for (int i = 0; i < 500 && !w.Ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(w.Ready());

    WriteJpeg(root + "/a/x.jpg", 16, 16, false);
    ASSERT_TRUE(WaitFor({Ev(waCreated, root + "/a/x.jpg"), Ev(waModified, root + "/a/x.jpg")}));
    fs::rename(root + "/a/x.jpg", root + "/a/y.jpg");
    ASSERT_TRUE(WaitFor({Ev(waRenamed, root + "/a/y.jpg", false, root + "/a/x.jpg")}));
    fs::rename(root + "/a/y.jpg", root + "/b/y.jpg");
    ASSERT_TRUE(WaitFor({Ev(waRenamed, root + "/b/y.jpg", false, root + "/a/y.jpg")}));
    fs::remove(root + "/b/y.jpg");
    ASSERT_TRUE(WaitFor({Ev(waDeleted, root + "/b/y.jpg")}));

    // A new folder is watched at once; what is made in it is reported.
    fs::create_directories(root + "/c/d");
    WriteJpeg(root + "/c/d/z.jpg", 16, 16, false);
    ASSERT_TRUE(WaitFor({Ev(waCreated, root + "/c", true), Ev(waCreated, root + "/c/d/z.jpg")}));
    // A folder moved out of the tree is gone; its watches no longer report.
    fs::rename(root + "/c", Path("outside"));
    ASSERT_TRUE(WaitFor({Ev(waDeleted, root + "/c", true)}));
    WriteJpeg(Path("outside/d/later.jpg"), 16, 16, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    {
        std::lock_guard<std::mutex> g(mutex);
        for (const TWatchEvent& e : seen) EXPECT_EQ(e.Path.find("later"), std::string::npos) << e.Path;
    }
    w.Stop();
    EXPECT_FALSE(w.Active());
}

} // namespace
