// The recent projects file: the newest on top, exact de-duplication, ten
// shown of eleven kept, missing files dropped with the rest moving up, a
// name without a folder, and the blank-named section read back.
#include "core/recent_files.h"

#include "core/ini_file.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace orlenza;
using orlenza::test::TTempFolder;

namespace {

std::string Touch(const TTempFolder& dir, const std::string& name) {
    std::string p = dir / name;
    std::ofstream(p) << "x";
    return p;
}

} // namespace

TEST(RecentFiles, NewestOnTopDuplicatesMoveUpTenShownElevenKept) {
    TTempFolder dir;
    THistoryFiles h(dir / "history.ini", dir.str());
    std::vector<std::string> files;
    for (int i = 0; i < 12; ++i) files.push_back(Touch(dir, "p" + std::to_string(i) + ".olt"));
    for (int i = 0; i < 11; ++i) ASSERT_TRUE(h.UpdateList(files[size_t(i)]));
    ASSERT_EQ(h.Items().size(), 10u);
    EXPECT_EQ(h.Items()[0], files[10]);
    EXPECT_EQ(h.Items()[9], files[1]);

    // Eleven keys on disk, in the section named by one blank.
    TIniFile ini;
    ASSERT_TRUE(ini.LoadFromFile(h.IniFile()));
    EXPECT_EQ(ini.ReadString(" ", "1", ""), files[10]);
    EXPECT_EQ(ini.ReadString(" ", "11", ""), files[0]);

    // Opening an entry again moves it to the top, once.
    h.UpdateList(files[5]);
    EXPECT_EQ(h.Items()[0], files[5]);
    EXPECT_EQ(std::count(h.Items().begin(), h.Items().end(), files[5]), 1);
    // Paths differing only in case are different files.
    std::string upper = Touch(dir, "P5.olt");
    h.UpdateList(upper);
    EXPECT_EQ(h.Items()[0], upper);
    EXPECT_EQ(h.Items()[1], files[5]);
}

TEST(RecentFiles, MissingFilesAreDroppedAndTheRestMovesUp) {
    TTempFolder dir;
    THistoryFiles h(dir / "history.ini", dir.str());
    std::vector<std::string> files;
    for (int i = 0; i < 11; ++i) {
        files.push_back(Touch(dir, "p" + std::to_string(i) + ".olt"));
        h.UpdateList(files.back());
    }
    // The newest and one in the middle disappear: the eleventh comes into view.
    std::filesystem::remove(files[10]);
    std::filesystem::remove(files[4]);
    std::vector<std::string> dropped;
    h.Refresh(&dropped);
    EXPECT_EQ(dropped, (std::vector<std::string>{files[10], files[4]}));
    ASSERT_EQ(h.Items().size(), 9u);
    EXPECT_EQ(h.Items()[0], files[9]);
    EXPECT_EQ(h.Items().back(), files[0]);
    // The file was rewritten without them.
    THistoryFiles again(dir / "history.ini", dir.str());
    std::vector<std::string> none;
    again.Refresh(&none);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(again.Items(), h.Items());

    // Removing one entry (a project that could not be opened).
    h.Remove(files[9]);
    EXPECT_EQ(h.Items()[0], files[8]);
}

TEST(RecentFiles, NameWithoutFolderBlankValuesAndCaptions) {
    TTempFolder dir;
    Touch(dir, "local.olt");
    // A hand-edited file: blanks and a hole are skipped; other sections stay.
    std::ofstream(dir / "history.ini") << "[Other]\nkeep=1\n[ ]\n1=   \n3=" << (dir / "local.olt") << "\n";
    THistoryFiles h(dir / "history.ini", dir.str());
    h.Refresh();
    ASSERT_EQ(h.Items().size(), 1u);
    h.UpdateList("local.olt");
    ASSERT_EQ(h.Items().size(), 1u);
    EXPECT_EQ(h.Items()[0], dir / "local.olt");
    TIniFile ini;
    ini.LoadFromFile(dir / "history.ini");
    EXPECT_EQ(ini.ReadString("Other", "keep", ""), "1");

    EXPECT_EQ(HistoryCaption(0, "/a/b/Tom & Ann.olt"), "&1 Tom && Ann.olt");
    EXPECT_EQ(HistoryCaption(9, "x.olt"), "&10 x.olt");
}
