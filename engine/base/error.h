#pragma once
// The engine's one exception type. Its message is the user-visible text,
// kept verbatim so callers (CLI, UI) can show it as it stands.
#include <stdexcept>
#include <string>

namespace orlenza {

class EdtpError : public std::runtime_error {
public:
    explicit EdtpError(const std::string& msg) : std::runtime_error(msg) {}
};

// Replaces the first "%s" of a message template with an argument.
inline std::string FormatMsg(const std::string& tmpl, const std::string& arg) {
    auto pos = tmpl.find("%s");
    if (pos == std::string::npos) return tmpl;
    return tmpl.substr(0, pos) + arg + tmpl.substr(pos + 2);
}

[[noreturn]] inline void RaiseError(const std::string& msg) { throw EdtpError(msg); }

} // namespace orlenza
