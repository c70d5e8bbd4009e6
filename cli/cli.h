#pragma once
// orlenza-cli: subcommands register themselves with a static CliCommand.
#include <functional>
#include <string>
#include <vector>

namespace orlenza::cli {

// Exit codes: 0 done, 1 failed (message on stderr), 2 usage error.
enum ExitCode { kExitOk = 0, kExitFailed = 1, kExitUsage = 2 };

// Thrown by a command on bad arguments; main prints it with the usage line.
struct UsageError {
    std::string message;
};

using Args = std::vector<std::string>;

struct CliCommand {
    CliCommand(std::string name, std::string usage, std::string summary,
               std::function<int(const Args&)> run);
};

struct CommandInfo {
    std::string name, usage, summary;
    std::function<int(const Args&)> run;
};
const std::vector<CommandInfo>& Commands();

// Small argument helpers shared by the commands.
class ArgReader {
public:
    explicit ArgReader(const Args& a) : args_(a) {}
    bool Done() const { return pos_ >= args_.size(); }
    const std::string& Peek() const { return args_[pos_]; }
    std::string Next(const char* what);
    double NextFloat(const char* what);
    int NextInt(const char* what);

private:
    const Args& args_;
    size_t pos_ = 0;
};

// Parses "WxH" (numbers may be fractional); throws UsageError.
void ParseSize(const std::string& s, double& w, double& h, const char* what);

} // namespace orlenza::cli
