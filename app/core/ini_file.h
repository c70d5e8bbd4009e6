#pragma once
// A small INI reader and writer for the settings and history files.
//
// Sections and keys match case-insensitively (ASCII) and keep the spelling
// they were first written with; order and comment lines survive a rewrite.
// Numbers are written and read without the process locale: floats always
// with '.', while readers also take ',' as the decimal separator (files
// written by locales that use it). The file is untrusted: only its first
// kMaxFileSize bytes are read, and a value that does not parse yields the
// caller's default.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlenza {

class TIniFile {
public:
    static constexpr size_t kMaxFileSize = size_t(1) << 20;

    TIniFile() = default;

    // Reads a file. A missing or unreadable file gives an empty INI (every
    // read returns its default) and false.
    bool LoadFromFile(const std::string& path);
    void LoadFromText(std::string_view text);
    std::string ToText() const;
    // Writes beside the target and renames over it; raises EdtpError on failure
    // (the previous file stays intact).
    void SaveToFile(const std::string& path) const;

    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    std::optional<std::string> Value(std::string_view section, std::string_view key) const;
    std::vector<std::string> Sections() const;
    std::vector<std::string> Keys(std::string_view section) const;

    std::string ReadString(std::string_view section, std::string_view key, const std::string& def) const;
    // Decimal or "$"-hexadecimal; anything else (or beyond the int range) gives def.
    int ReadInteger(std::string_view section, std::string_view key, int def) const;
    // Finite numbers only; '.' or ',' as decimal separator.
    double ReadFloat(std::string_view section, std::string_view key, double def) const;
    // An integer (0 = false) or "true"/"false".
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;

    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int value);
    void WriteFloat(std::string_view section, std::string_view key, double value);
    // Written as 1 and 0.
    void WriteBool(std::string_view section, std::string_view key, bool value);

    void DeleteKey(std::string_view section, std::string_view key);
    void EraseSection(std::string_view section);
    void Clear() { FSections.clear(); }

private:
    struct Entry {
        std::string Key; // empty for a comment or blank line kept in Raw
        std::string Value;
        std::string Raw;
    };
    struct Section {
        std::string Name;
        std::vector<Entry> Entries;
    };
    const Section* FindSection(std::string_view name) const;
    Section* FindSection(std::string_view name);
    Section& GetSection(std::string_view name);

    std::vector<Entry> FPreamble; // comments before the first section
    std::vector<Section> FSections;
};

// ASCII case-insensitive equality (INI names).
bool SameText(std::string_view a, std::string_view b);

} // namespace orlenza
