#pragma once
// Language files ("*.lng"): INI-like text files that hold the texts the
// application sets at run time, looked up by constant name.
//
//   [Language]          Name=English, ID=1033 (the language identifier)
//   [Constants]         one constant per line: name=text
//   [<window name>]     control texts of one window (component.Property=text)
//
// Texts may contain \n (line break), \t and \\ escapes. Language 0 is the
// built-in English; files found in the program's "lang" folder are languages
// 1 ... Count() - 1 in file-name order. A constant missing from the active
// language falls back to the built-in text, and then to its own name.
#include "core/ini_file.h"

#include <QString>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace orlenza {

class TLanguageFile {
public:
    bool LoadFromFile(const std::string& path);
    void LoadFromText(std::string_view text);
    std::string Name() const;
    int Id() const;
    // The decoded text of a constant, or nullopt.
    std::optional<std::string> Constant(std::string_view name) const;
    std::optional<std::string> Text(std::string_view section, std::string_view key) const;
    std::vector<std::string> ConstantNames() const;

private:
    TIniFile FIni;
};

// The built-in English texts of every constant the application uses (name, text).
const std::vector<std::pair<const char*, const char*>>& BuiltinConstants();

class TLanguages {
public:
    TLanguages();
    // Lists the "*.lng" files of a folder as languages 1 ... n (unreadable
    // files and files without a name are left out).
    void Scan(const QString& langDir);
    int Count() const { return int(FItems.size()); }
    std::string Name(int index) const;
    int Id(int index) const;
    int IndexOfId(int id) const;
    int IndexOfName(std::string_view name) const;
    int ActiveIndex() const { return FActive; }
    int ActiveId() const { return Id(FActive); }
    // Switches to the language with that identifier; false (and no change)
    // when none has it.
    bool SetActiveId(int id);
    void SetActiveIndex(int index);

    // The active language's text of a constant (see the fallbacks above).
    std::string Text(std::string_view constant) const;
    QString QText(std::string_view constant) const { return QString::fromStdString(Text(constant)); }
    // A control text of a window in the active language, or def.
    QString ControlText(std::string_view window, std::string_view key, const QString& def) const;

private:
    struct Item {
        std::string Name;
        int Id = 0;
        TLanguageFile File;
    };
    std::vector<Item> FItems;
    int FActive = 0;
};

// Fills the placeholders of a localised pattern in order: each "%s" or "%d"
// takes the next argument (missing arguments give nothing), "%%" is a
// percent sign; anything else is copied. Never interprets the pattern as a
// printf format, so a translator's mistake cannot crash the program.
std::string FormatLng(std::string_view pattern, std::initializer_list<std::string> args);

} // namespace orlenza
