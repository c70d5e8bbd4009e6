#pragma once
// The folders the application uses, computed once at start. The program
// folder holds what ships with the program (languages, skins, backgrounds,
// cliparts, templates); the settings folder holds the user's settings,
// recent files and paper table; the documents folder is where project save
// dialogs start. Each root can be overridden by an environment variable
// (ORLENZA_PROGRAM_DIR, ORLENZA_SETTINGS_DIR, ORLENZA_DOCUMENTS_DIR), which
// tests use to work in temporary folders.
#include <QString>

namespace orlenza {

struct TAppFolders {
    QString ProgramDir;   // what ships with the program (see Compute)
    QString DocumentsDir; // the user's documents + "Orlenza/"
    QString SettingsDir;  // the user's configuration + "Zentrivo/Orlenza/"
    QString HistoryFile;  // "history.ini" in the settings folder
    QString DataDir;      // "data/" in the settings folder (paper table)
    QString BackgroundsDir, ClipartsDir, SkinsDir, LangDir; // program subfolders

    QString SettingsFile() const; // "OrlenzaFrame.ini" in the settings folder

    // Computes every folder. The program folder is "share/orlenza" beside
    // the executable's folder (exeDir/../share/orlenza) when that exists, as
    // in an installed program and in a build, else exeDir itself; the
    // environment overrides it. Every path ends with '/'. Creates the settings
    // and data folders when they are missing (failures are left to the
    // writers, which report them).
    static TAppFolders Compute(const QString& exeDir);
};

} // namespace orlenza
