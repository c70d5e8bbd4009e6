#pragma once
// Helpers shared by the test programs: running the real orlenza-cli, and a
// private temporary folder per test.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <stdlib.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace orlenza::test {

struct CliResult {
    int code = -1;     // the exit status, -1 when the program did not exit normally
    std::string out;   // stdout and stderr together
};

#ifdef ORLENZA_CLI_PATH
// Runs orlenza-cli with the arguments (already shell-quoted). Only tests/cli
// has the program (its test executable is the one built after it).
inline CliResult RunCli(const std::string& args) {
    std::string cmd = std::string("'") + ORLENZA_CLI_PATH + "' " + args + " 2>&1";
    CliResult r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    int status = ::pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}
#endif

// A fresh folder of its own (mkdtemp), removed with the object.
class TTempFolder {
public:
    explicit TTempFolder(const std::string& prefix = "orlenza") {
        std::string t = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (!::mkdtemp(t.data())) throw std::runtime_error("mkdtemp");
        FPath = t;
    }
    ~TTempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(FPath, ec);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;
    std::string operator/(const std::string& name) const { return (FPath / name).string(); }
    std::string str() const { return FPath.string(); }

private:
    std::filesystem::path FPath;
};

// A fresh folder for one test, removed afterwards.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::temp_directory_path() /
              ("orlenza_" + std::string(info->test_suite_name()) + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string Path(const std::string& name) const { return (dir / name).string(); }
    // Shell-quoted path, for RunCli arguments.
    std::string Quoted(const std::string& name) const { return "'" + Path(name) + "'"; }
    std::filesystem::path dir;
};

} // namespace orlenza::test
