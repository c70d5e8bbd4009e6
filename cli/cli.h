#pragma once
// orlenza-cli: subcommands register themselves with a static CliCommand.
#include <functional>
#include <optional>
#include <string>
#include <utility>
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

// A command's arguments, read as Unix tools read them: options and operands
// in any order; "--name VALUE" or "--name=VALUE" for an option with a value;
// "--" ends the options (later arguments are operands even when they start
// with "-"); "-" alone is an operand. An option the command does not know is
// a usage error that names it ("unknown option: --bogus").
struct TOptionSpec {
    std::string Name;        // "--json", "-o"
    bool TakesValue = false; // followed by a value
};

class TCommandLine {
public:
    TCommandLine(const Args& args, const std::vector<TOptionSpec>& specs);

    const std::vector<std::string>& Operands() const { return FOperands; }
    bool Has(const std::string& name) const;
    // The value given last for an option (nothing when the option is absent).
    std::optional<std::string> Value(const std::string& name) const;
    // Every value given for a repeatable option, in order.
    std::vector<std::string> Values(const std::string& name) const;
    // Numbers; a value that is not one is a usage error.
    double Float(const std::string& name, double def) const;
    int Int(const std::string& name, int def) const;
    // Refuses the options given that are not in `allowed` (the options of
    // one subcommand among those its command accepts).
    void Only(const std::vector<std::string>& allowed, const std::string& subcommand) const;

private:
    std::vector<std::string> FOperands;
    std::vector<std::pair<std::string, std::string>> FOptions; // in the order given
};

// Parses "WxH" (numbers may be fractional); throws UsageError.
void ParseSize(const std::string& s, double& w, double& h, const char* what);

// A JSON string literal of `s`: quotes and backslashes escaped, control
// characters as \u00XX.
std::string JsonQuote(const std::string& s);

} // namespace orlenza::cli
