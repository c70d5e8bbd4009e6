#include "cli.h"

#include "base/error.h"
#include "base/numbers.h"
#include "base/temp_files.h"
#include "project/engine_setup.h"
#include "raster/scratch.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>

namespace orlenza::cli {

namespace {
std::vector<CommandInfo>& Registry() {
    static std::vector<CommandInfo> r;
    return r;
}
} // namespace

CliCommand::CliCommand(std::string name, std::string usage, std::string summary,
                       std::function<int(const Args&)> run) {
    Registry().push_back({std::move(name), std::move(usage), std::move(summary), std::move(run)});
}

const std::vector<CommandInfo>& Commands() { return Registry(); }

TCommandLine::TCommandLine(const Args& args, const std::vector<TOptionSpec>& specs) {
    bool optionsEnd = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (optionsEnd || a.size() < 2 || a[0] != '-') {
            FOperands.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnd = true;
            continue;
        }
        std::string name = a, value;
        bool inlineValue = false;
        if (a.rfind("--", 0) == 0) {
            auto eq = a.find('=');
            if (eq != std::string::npos) {
                name = a.substr(0, eq);
                value = a.substr(eq + 1);
                inlineValue = true;
            }
        }
        const TOptionSpec* option = nullptr;
        for (auto& sp : specs)
            if (sp.Name == name) option = &sp;
        if (!option) throw UsageError{"unknown option: " + name};
        if (option->TakesValue && !inlineValue) {
            if (i + 1 >= args.size()) throw UsageError{"missing value after " + name};
            value = args[++i];
        } else if (!option->TakesValue && inlineValue) {
            throw UsageError{"option " + name + " takes no value"};
        }
        FOptions.emplace_back(name, value);
    }
}

bool TCommandLine::Has(const std::string& name) const {
    for (auto& [n, v] : FOptions)
        if (n == name) return true;
    return false;
}

std::optional<std::string> TCommandLine::Value(const std::string& name) const {
    std::optional<std::string> r;
    for (auto& [n, v] : FOptions)
        if (n == name) r = v;
    return r;
}

std::vector<std::string> TCommandLine::Values(const std::string& name) const {
    std::vector<std::string> r;
    for (auto& [n, v] : FOptions)
        if (n == name) r.push_back(v);
    return r;
}

double TCommandLine::Float(const std::string& name, double def) const {
    auto s = Value(name);
    if (!s) return def;
    auto v = ParseFloat(*s);
    if (!v) throw UsageError{"not a number for " + name + ": " + *s};
    return *v;
}

int TCommandLine::Int(const std::string& name, int def) const {
    auto s = Value(name);
    if (!s) return def;
    auto v = ParseInt(*s);
    if (!v || *v < -2147483647 || *v > 2147483647) throw UsageError{"not an integer for " + name + ": " + *s};
    return int(*v);
}

void TCommandLine::Only(const std::vector<std::string>& allowed, const std::string& subcommand) const {
    for (auto& [n, v] : FOptions) {
        bool ok = false;
        for (auto& a : allowed) ok = ok || a == n;
        if (!ok) throw UsageError{"unknown option: " + n + " (not an option of " + subcommand + ")"};
    }
}

std::string JsonQuote(const std::string& s) {
    std::string o = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            o += '\\';
            o += char(c);
        } else if (c < 0x20) {
            char b[8];
            std::snprintf(b, sizeof b, "\\u%04x", c);
            o += b;
        } else {
            o += char(c);
        }
    }
    return o + "\"";
}

void ParseSize(const std::string& s, double& w, double& h, const char* what) {
    auto x = s.find_first_of("xX");
    std::optional<double> a, b;
    if (x != std::string::npos) {
        a = ParseFloat(s.substr(0, x));
        b = ParseFloat(s.substr(x + 1));
    }
    if (!a || !b || *a <= 0 || *b <= 0)
        throw UsageError{std::string("expected WxH with positive numbers for ") + what + ": " + s};
    w = *a;
    h = *b;
}

namespace {

void PrintHelp(std::FILE* out) {
    std::fprintf(out,
                 "Usage: orlenza-cli COMMAND [ARGS...]\n"
                 "       orlenza-cli --help | --version\n\n"
                 "Commands:\n");
    for (auto& c : Commands()) std::fprintf(out, "  %s\n      %s\n", c.usage.c_str(), c.summary.c_str());
    std::fprintf(out, "\nExit status: 0 done, 1 failed (message on stderr), 2 usage error.\n");
}

const CommandInfo* Find(const std::string& name) {
    for (auto& c : Commands())
        if (c.name == name) return &c;
    return nullptr;
}

// The C library's allocator maps large blocks (decoder buffers, encoded
// photos, the packed document) with small pages unless told otherwise, and on
// this kind of machine a first touch costs a page fault per 4 KiB: a
// 64 MiB buffer took 0.4 s to fill, 0.03 s with huge pages. The tunable that
// asks for huge pages is only read when a program starts, so the command
// starts itself once more with it set (in the environment, which the new
// image inherits and which stops a second restart). Any failure carries on
// as we are.
void RestartWithHugePageMalloc(char** argv) {
#if defined(__linux__) && defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
    constexpr const char* kTunable = "glibc.malloc.hugetlb=1";
    const char* old = std::getenv("GLIBC_TUNABLES");
    if (old && std::strstr(old, "glibc.malloc.hugetlb")) return;
    if (std::getenv("ORLENZA_NO_HUGE_PAGES")) return;
    const std::string value = old && *old ? std::string(old) + ":" + kTunable : std::string(kTunable);
    if (setenv("GLIBC_TUNABLES", value.c_str(), 1) != 0) return;
    execv("/proc/self/exe", argv);
    // Not restarted: leave the environment as it was for anything we start.
    if (old) setenv("GLIBC_TUNABLES", old, 1);
    else unsetenv("GLIBC_TUNABLES");
#else
    (void)argv;
#endif
}

// A command runs one job and exits: it keeps no freed pixel buffers. On the
// 12-photo A4 job a 32 MiB cache raised the peak of placing from 148 to
// 180 MB and of rendering from 75 to 77 MB, and made neither faster.
constexpr size_t kCommandScratchCache = 0;

} // namespace
} // namespace orlenza::cli

int main(int argc, char** argv) {
    using namespace orlenza::cli;
    Args args(argv + 1, argv + argc);
    if (args.empty()) {
        PrintHelp(stderr);
        return kExitUsage;
    }
    const std::string& first = args[0];
    if (first == "--help" || first == "-h" || first == "help") {
        PrintHelp(stdout);
        return kExitOk;
    }
    if (first == "--version") {
        std::printf("orlenza-cli %s\n", ORLENZA_VERSION);
        return kExitOk;
    }
    const CommandInfo* cmd = Find(first);
    if (!cmd) {
        std::fprintf(stderr, "orlenza-cli: unknown command '%s'\n", first.c_str());
        PrintHelp(stderr);
        return kExitUsage;
    }
    // Only the commands that move pictures are worth a restart.
    static const char* const kPixelCommands[] = {"new", "render", "export", "print", "place", "add", "create", "thumbnail", "image"};
    for (const char* c : kPixelCommands)
        if (first == c) RestartWithHugePageMalloc(argv);
    orlenza::TEngineSession engine;
    orlenza::SetScratchCacheLimit(kCommandScratchCache);
    // Ctrl+C during an export or a save leaves no temporary file behind.
    orlenza::InstallTemporaryFileCleanup();
    Args rest(args.begin() + 1, args.end());
    for (auto& a : rest)
        if (a == "--help" || a == "-h") {
            std::printf("Usage: orlenza-cli %s\n  %s\n", cmd->usage.c_str(), cmd->summary.c_str());
            return kExitOk;
        }
    try {
        return cmd->run(rest);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "orlenza-cli %s: %s\nUsage: orlenza-cli %s\n", cmd->name.c_str(),
                     e.message.c_str(), cmd->usage.c_str());
        return kExitUsage;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "orlenza-cli %s: out of memory\n", cmd->name.c_str());
        return kExitFailed;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orlenza-cli %s: %s\n", cmd->name.c_str(), e.what());
        return kExitFailed;
    }
}
