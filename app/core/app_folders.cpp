#include "core/app_folders.h"

#include "core/app_settings.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace orlenza {

namespace {

QString WithSlash(QString p) {
    p = QDir::cleanPath(p);
    if (!p.endsWith('/')) p += '/';
    return p;
}

// What ships with the program lives in share/orlenza beside the folder of
// the executables (bin/ of an installed program; the build mirrors that
// layout); a program without such a folder keeps it beside itself.
QString ProgramFolderOf(const QString& exeDir) {
    if (exeDir.isEmpty()) return exeDir;
    const QString shared = QDir(exeDir).filePath("../share/orlenza");
    return QFileInfo(shared).isDir() ? shared : exeDir;
}

QString FromEnv(const char* name, const QString& fallback) {
    QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? fallback : v;
}

} // namespace

QString TAppFolders::SettingsFile() const { return SettingsDir + QString::fromLatin1(kSettingsFileName); }

TAppFolders TAppFolders::Compute(const QString& exeDir) {
    TAppFolders f;
    f.ProgramDir = WithSlash(FromEnv("ORLENZA_PROGRAM_DIR", ProgramFolderOf(exeDir)));
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty()) docs = QDir::homePath();
    f.DocumentsDir = WithSlash(FromEnv("ORLENZA_DOCUMENTS_DIR", docs + "/Orlenza"));
    QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty()) config = QDir::homePath() + "/.config";
    f.SettingsDir = WithSlash(FromEnv("ORLENZA_SETTINGS_DIR", config + "/Zentrivo/Orlenza"));
    f.HistoryFile = f.SettingsDir + "history.ini";
    f.DataDir = f.SettingsDir + "data/";
    f.BackgroundsDir = f.ProgramDir + "backgrounds/";
    f.ClipartsDir = f.ProgramDir + "cliparts/";
    f.SkinsDir = f.ProgramDir + "skins/";
    f.LangDir = f.ProgramDir + "lang/";
    QDir().mkpath(f.DataDir);
    return f;
}

} // namespace orlenza
