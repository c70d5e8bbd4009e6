// Runs the real orlenza-cli binary: exit codes, messages and output forms.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

struct Result {
    int code = -1;
    std::string out;
};

// Runs orlenza-cli with the arguments (already shell-quoted), stderr merged in.
Result Cli(const std::string& args) {
    std::string cmd = std::string("'") + ORLENZA_CLI_PATH + "' " + args + " 2>&1";
    Result r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    int status = ::pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("orlenza_cli_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Path(const char* name) { return "'" + (dir / name).string() + "'"; }
    fs::path dir;
};

} // namespace

TEST_F(CliTest, ExitCodesOfTheFrontDoor) {
    EXPECT_EQ(Cli("").code, 2);
    auto help = Cli("--help");
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("info FILE"), std::string::npos);
    auto version = Cli("--version");
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out.rfind("orlenza-cli ", 0), 0u);
    EXPECT_EQ(Cli("no-such-command").code, 2);
    EXPECT_EQ(Cli("new --pages 2").code, 2);      // missing -o
    EXPECT_EQ(Cli("new -o x --pages 99").code, 2); // out of range
    EXPECT_EQ(Cli("new -o x --paper 10").code, 2);
    EXPECT_EQ(Cli("info --bogus x").code, 2);
}

TEST_F(CliTest, NewThenInfoAsJson) {
    auto made = Cli("new -o " + Path("d.arc") + " --pages 2 --paper 100x150");
    ASSERT_EQ(made.code, 0) << made.out;
    auto info = Cli("info " + Path("d.arc") + " --json --streams");
    ASSERT_EQ(info.code, 0) << info.out;
    EXPECT_NE(info.out.find("\"kind\":\"document archive\""), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("\"pages\":[{\"width\":100,\"height\":150,\"shapes\":0},{\"width\":100"),
              std::string::npos)
        << info.out;
    EXPECT_NE(info.out.find("{\"name\":\"Index.xml\",\"size\":"), std::string::npos) << info.out;
}

TEST_F(CliTest, FailuresGoToStderrWithCodeOne) {
    {
        FILE* f = std::fopen((dir / "junk.arc").c_str(), "wb");
        std::fputs("this is not an archive", f);
        std::fclose(f);
    }
    auto bad = Cli("info " + Path("junk.arc"));
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.out.find("File is not a storage file"), std::string::npos) << bad.out;
    auto missing = Cli("info " + Path("missing.arc"));
    EXPECT_EQ(missing.code, 1);
    auto unwritable = Cli("new -o /proc/orlenza-cannot-write-here");
    EXPECT_EQ(unwritable.code, 1) << unwritable.out;
}
