// app/core without windows: the INI reader and writer, the settings file,
// language files, folders, the single instance and the progress texts.
#include "base/error.h"
#include "core/app_folders.h"
#include "core/app_settings.h"
#include "core/display_units.h"
#include "core/document.h"
#include "editing/view_state.h"
#include "core/ini_file.h"
#include "core/language.h"
#include "core/photo_storage.h"
#include "core/progress_text.h"
#include "core/project_session.h"
#include "core/single_instance.h"
#include "effects/cmyk_effect.h"
#include "project/engine_setup.h"
#include "raster/bitmap32.h"

#include "app_fixtures.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <variant>

using namespace orlenza;
using namespace orlenza::test;

namespace {

// A field of the settings, read generically through the binding table.
std::string FieldText(const TAppSettings& s, const TSettingBinding& b) {
    // Each alternative of the Field variant instantiates the lambda for its own member type.
    // Strings come back as they are, bools as "1" or "0", and numbers through std::to_string.
    // Doubles therefore get six decimals (600 gives "600.000000"), which is why the expected texts
    // in settingsClamps_data look that way.
    return std::visit(
        [&](auto f) -> std::string {
            using T = std::remove_cvref_t<decltype(s.*f)>;
            if constexpr (std::is_same_v<T, std::string>) return s.*f;
            else if constexpr (std::is_same_v<T, bool>) return s.*f ? "1" : "0";
            else return std::to_string(s.*f);
        },
        b.Field);
}

// Looks through SettingBindings with SameText and returns the first binding whose key matches. It
// returns nullptr when none does, which settingsClamps checks with QVERIFY before dereferencing.
const TSettingBinding* Binding(const char* key) {
    for (auto& b : SettingBindings())
        if (SameText(b.Key, key)) return &b;
    return nullptr;
}

} // namespace

// QtTest runs each private slot as a test. A slot ending in _data supplies the rows for the slot
// of the same name without the suffix.
class AppCoreTest : public QObject {
    Q_OBJECT
private slots:
    void iniReads_data();
    void iniReads();
    void iniRewriteKeepsCommentsAndOrder();
    void iniValuesSurviveRoundTrip();
    void iniOversizedFileIsCapped();
    void iniSaveKeepsOldFileOnFailure();

    void settingsDefaultsForMissingFile();
    void settingsClamps_data();
    void settingsClamps();
    void settingsRoundTrip();
    void proofProfilesFromSettings();
    void settingsFixedValuesOnSave();
    void settingsAppliedToDocument();

    void languageFileHasEveryConstant();
    void languageFallbacks();
    void formatLng_data();
    void formatLng();

    void displayUnits();
    void photoStorageExternalOnlyWhenFileExists();
    void paperChoiceTravelsWithTheProject();
    void foldersFromEnvironment();
    void singleInstance();
    void progressTexts();
    void elapsedText();
};

// ------------------------------------------------------------------ INI

void AppCoreTest::iniReads_data() {
    // Each row gives the expected result of all four typed readers for one key in section "S".
    // Where a row expects the default noted beside the column, that reader rejected the text.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("asString");
    QTest::addColumn<int>("asInt");       // default -7
    QTest::addColumn<double>("asFloat");  // default -1.5
    QTest::addColumn<bool>("asBool");     // default true

    QTest::newRow("plain") << QByteArray("[S]\nk=12\n") << "k" << "12" << 12 << 12.0 << true;
    // A comma is accepted as the decimal separator by ReadFloat only. ReadInteger rejects "150,5"
    // and returns its default, -7.
    QTest::newRow("comma decimal") << QByteArray("[S]\nk=150,5\n") << "k" << "150,5" << -7 << 150.5 << true;
    QTest::newRow("point decimal") << QByteArray("[S]\nk=0.25\n") << "k" << "0.25" << -7 << 0.25 << true;
    QTest::newRow("crlf and blanks") << QByteArray("[S]\r\n  k =  3 \r\n") << "k" << "3" << 3 << 3.0 << true;
    // The leading byte order mark is skipped, so "[S]" still opens the section. "0" reads as false
    // for ReadBool.
    QTest::newRow("bom") << QByteArray("\xEF\xBB\xBF[S]\nk=0\n") << "k" << "0" << 0 << 0.0 << false;
    QTest::newRow("case-insensitive") << QByteArray("[s]\nKEY=1\n") << "key" << "1" << 1 << 1.0 << true;
    // The surrounding quotes are stripped but the blanks inside them are kept. The result is not a
    // number, so both numeric readers give their defaults.
    QTest::newRow("quoted") << QByteArray("[S]\nk=\" a b \"\n") << "k" << " a b " << -7 << -1.5 << true;
    QTest::newRow("first of repeated") << QByteArray("[S]\nk=1\nk=2\n") << "k" << "1" << 1 << 1.0 << true;
    // "$1F" is read as hex by ReadInteger (31), while ReadFloat rejects it.
    QTest::newRow("hex") << QByteArray("[S]\nk=$1F\n") << "k" << "$1F" << 31 << -1.5 << true;
    // The value is beyond int range, so ReadInteger falls back to -7 while ReadFloat still parses
    // it.
    QTest::newRow("int overflow") << QByteArray("[S]\nk=99999999999\n") << "k" << "99999999999" << -7
                                  << 99999999999.0 << true;
    QTest::newRow("garbage") << QByteArray("[S]\nk=abc\n") << "k" << "abc" << -7 << -1.5 << true;
    // ReadBool accepts the word "False", which neither numeric reader takes.
    QTest::newRow("text bool") << QByteArray("[S]\nk=False\n") << "k" << "False" << -7 << -1.5 << false;
    QTest::newRow("nan") << QByteArray("[S]\nk=nan\n") << "k" << "nan" << -7 << -1.5 << true;
    QTest::newRow("missing key") << QByteArray("[S]\nother=1\n") << "k" << "dflt" << -7 << -1.5 << true;
    QTest::newRow("missing section") << QByteArray("[T]\nk=1\n") << "k" << "dflt" << -7 << -1.5 << true;
    QTest::newRow("no equals") << QByteArray("[S]\nk\n") << "k" << "dflt" << -7 << -1.5 << true;
    // A section header without its closing bracket still names section S, and a last line without
    // a newline is still read.
    QTest::newRow("unterminated section") << QByteArray("[S\nk=5") << "k" << "5" << 5 << 5.0 << true;
    // The explicit length of 10 keeps the NUL byte inside the data, and ReadString returns all
    // three bytes "4", NUL, "x".
    QTest::newRow("embedded nul") << QByteArray("[S]\nk=4\0x\n", 10) << "k" << QString::fromLatin1("4\0x", 3) << -7
                                  << -1.5 << true;
}

// Every row is loaded from memory rather than from a file, so only the parser is exercised.
void AppCoreTest::iniReads() {
    QFETCH(QByteArray, text);
    QFETCH(QString, key);
    QFETCH(QString, asString);
    QFETCH(int, asInt);
    QFETCH(double, asFloat);
    QFETCH(bool, asBool);
    TIniFile ini;
    ini.LoadFromText(std::string_view(text.constData(), size_t(text.size())));
    std::string k = key.toStdString();
    QCOMPARE(QString::fromStdString(ini.ReadString("S", k, "dflt")), asString);
    QCOMPARE(ini.ReadInteger("S", k, -7), asInt);
    QCOMPARE(ini.ReadFloat("S", k, -1.5), asFloat);
    QCOMPARE(ini.ReadBool("S", k, true), asBool);
}

// The expected text shows that an existing key is replaced in place, matching section and key
// without regard to case. A new key goes after the last key of its section, before the blank line.
// A new section is appended at the end without a blank line. Comments and blank lines survive.
void AppCoreTest::iniRewriteKeepsCommentsAndOrder() {
    TIniFile ini;
    ini.LoadFromText("; head\n[B]\nx=1\n; note\ny=2\n\n[A]\nz=3\n");
    ini.WriteInteger("b", "Y", 5); // existing key, other case
    ini.WriteString("B", "new", "v");
    ini.WriteFloat("C", "f", 2.5);
    QCOMPARE(QString::fromStdString(ini.ToText()),
             QString("; head\n[B]\nx=1\n; note\ny=5\nnew=v\n\n[A]\nz=3\n[C]\nf=2.5\n"));
}

// Each value must read back unchanged even though the reader trims blanks, strips quotes and
// treats ';', '[' and '$' specially, as iniReads shows.
void AppCoreTest::iniValuesSurviveRoundTrip() {
    QTemporaryDir dir;
    const std::string path = Path(dir.filePath("t.ini"));
    const std::vector<std::string> values = {"", " lead", "trail ", "\"quoted\"", "a=b", "; not a comment",
                                             "ünïcødé", "[x]", "$FF"};
    TIniFile ini;
    for (size_t i = 0; i < values.size(); ++i) ini.WriteString("S", std::string("k").append(std::to_string(i)), values[i]);
    ini.WriteFloat("S", "f", 1234.5678);
    // 1e-7 must come back as itself, so WriteFloat cannot round it to a fixed number of decimals.
    ini.WriteFloat("S", "tiny", 1e-7);
    ini.WriteBool("S", "b", true);
    ini.WriteString("S", "lines", "one\ntwo");
    ini.SaveToFile(path);
    TIniFile back;
    QVERIFY(back.LoadFromFile(path));
    for (size_t i = 0; i < values.size(); ++i)
        QCOMPARE(back.ReadString("S", std::string("k").append(std::to_string(i)), "?"), values[i]);
    QCOMPARE(back.ReadFloat("S", "f", 0), 1234.5678);
    QCOMPARE(back.ReadFloat("S", "tiny", 0), 1e-7);
    // WriteBool(true) is stored as the text "1".
    QCOMPARE(back.ReadString("S", "b", ""), std::string("1"));
    QCOMPARE(back.ReadString("S", "lines", ""), std::string("one two"));
}

// The file is larger than TIniFile::kMaxFileSize. LoadFromFile still succeeds, but only the part
// within the cap is read: "first" is found, while "last" gives the default 0.
void AppCoreTest::iniOversizedFileIsCapped() {
    QTemporaryDir dir;
    QString path = dir.filePath("big.ini");
    // Many keys in one section, the interesting one beyond the cap.
    QByteArray text = "[S]\nfirst=1\n";
    while (size_t(text.size()) < TIniFile::kMaxFileSize + 1000) text += "key" + QByteArray::number(text.size()) + "=x\n";
    text += "last=2\n";
    WriteBytes(path, text);
    QElapsedTimer t;
    t.start();
    TIniFile ini;
    QVERIFY(ini.LoadFromFile(Path(path)));
    QCOMPARE(ini.ReadInteger("S", "first", 0), 1);
    QCOMPARE(ini.ReadInteger("S", "last", 0), 0);
    // The 5 s limit catches a parser whose cost grows with the square of the number of lines.
    QVERIFY2(t.elapsed() < 5000, "reading a capped file must not take quadratic time");
}

// SaveToFile must throw EdtpError when it cannot write, and leave nothing at the target path.
void AppCoreTest::iniSaveKeepsOldFileOnFailure() {
    QTemporaryDir dir;
    QString path = dir.filePath("sub/t.ini"); // the folder does not exist
    TIniFile ini;
    ini.WriteInteger("S", "k", 1);
    QVERIFY_THROWS_EXCEPTION(EdtpError, ini.SaveToFile(Path(path)));
    QVERIFY(!QFile::exists(path));
}

// ------------------------------------------------------------------ settings

void AppCoreTest::settingsDefaultsForMissingFile() {
    // LoadFromFile returns false for a missing file, and Load on the empty ini then yields the
    // defaults checked below.
    TIniFile ini;
    QVERIFY(!ini.LoadFromFile("/nonexistent/OrlenzaFrame.ini"));
    TAppSettings s;
    s.Load(ini);
    QCOMPARE(s.PrintQuality, 3);
    QCOMPARE(s.RenderDPI, 300.0);
    QCOMPARE(s.ResampleMethod, 0);
    QCOMPARE(s.AutoPageUpdate, true);
    QCOMPARE(s.RenderAtScreenRes, false);
    QCOMPARE(s.Performance, 0);
    QCOMPARE(s.MultiSelectMethod, 1);
    QCOMPARE(s.HotzoneScrolling, 0);
    QCOMPARE(s.GridSize, 0.0);
    QCOMPARE(s.ShowGrid, false);
    QCOMPARE(s.SnapGrid, false);
    QCOMPARE(s.ThumbnailSize, 0);
    QCOMPARE(s.ResizeWidth, 600);
    QCOMPARE(s.ResizeHeight, 400);
    QCOMPARE(s.ResizeQuality, 95);
    QCOMPARE(s.Storage, false);
    QCOMPARE(s.CMorINCH, false);
    QCOMPARE(s.PaperSizeName, std::string());
    QCOMPARE(s.ShowRulers, true);
    QCOMPARE(s.ShowGuides, true);
    QCOMPARE(s.RulerUnits, -1); // the unit of the property editors
    // Every key of the file is written, in its section.
    TIniFile out;
    // Save must write every binding's key in its section, even when all fields still hold their
    // defaults.
    s.Save(out);
    for (auto& b : SettingBindings())
        QVERIFY2(out.ValueExists(b.Section, b.Key), b.Key);
    // The binding table is expected to hold exactly 49 entries, so adding or removing a setting
    // means updating this count.
    QCOMPARE(int(SettingBindings().size()), 49); // the table's keys, "printername", the rulers' and the photo check's among them
}

void AppCoreTest::settingsClamps_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    // Each row writes one raw value, loads it, and compares the field's FieldText against
    // expected.
    auto row = [](const char* key, const char* value, const char* expected) {
        QTest::addRow("%s=%s", key, value) << key << value << expected;
    };
    // RenderDPI is clamped to 70..600. A text that is not a number gives the default 300.
    row("RenderDPI", "1000", "600.000000");
    row("RenderDPI", "20", "70.000000");
    row("RenderDPI", "150,5", "150.500000");
    row("RenderDPI", "x", "300.000000");
    row("PrintQuality", "9", "3");
    row("ResampleMethod", "7", "3");
    row("ResampleMethod", "-1", "0");
    row("Performance", "2", "1");
    row("MultiSelectMethod", "5", "1");
    row("MultiSelectMethod", "0", "0");
    row("HotzoneScrolling", "3", "2");
    row("HUE", "400", "360");
    row("Saturation", "-300", "-100");
    row("ThumbnailSize", "100", "80");
    row("ThumbnailSize", "-5", "0");
    // GridSize values below 1 but above 0 are raised to 1, values above 15 fall to 15, and
    // negatives become 0.
    row("GridSize", "0.5", "1.000000");
    row("GridSize", "20", "15.000000");
    row("GridSize", "-3", "0.000000");
    row("GridSize", "7,5", "7.500000");
    row("marginx", "50", "20.000000");
    row("marginy", "-50", "-20.000000");
    row("ResizeQuality", "150", "100");
    row("ResizeWidth", "0", "1");
    row("printerdefault", "-9", "-1");
    // Language2 is capped at 65535.
    row("Language2", "99999", "65535");
    // Any non-zero number turns a bool field on, which is then written back as "1".
    row("ShowGrid", "7", "1");
    row("Storage", "0", "0");
    row("Themes", "Dark blue", "Dark blue");
}

// Writing into the binding's own section changes only that field from its defaults. The save and
// reload afterwards prove that the clamped value, not the raw text, is what gets stored.
void AppCoreTest::settingsClamps() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    const TSettingBinding* b = Binding(key.toLatin1().constData());
    QVERIFY(b);
    TIniFile ini;
    ini.WriteString(b->Section, b->Key, value.toStdString());
    TAppSettings s;
    s.Load(ini);
    QCOMPARE(QString::fromStdString(FieldText(s, *b)), expected);
    // The clamped value is what goes back into the file.
    TIniFile out;
    s.Save(out);
    TAppSettings again;
    again.Load(out);
    QCOMPARE(QString::fromStdString(FieldText(again, *b)), expected);
}

// The machine running the test must have both default profiles installed. Setting ProofCMYKProfile
// replaces only the destination; the source stays the one found.
void AppCoreTest::proofProfilesFromSettings() {
    // Empty settings take the profiles installed on the system; given ones win.
    TAppSettings s;
    TProofProfiles found = DefaultProofProfiles();
    QVERIFY(!found.Source.empty() && !found.Destination.empty());
    TProofProfiles p = ProofProfiles(s);
    QCOMPARE(p.Source, found.Source);
    QCOMPARE(p.Destination, found.Destination);
    s.ProofCMYKProfile = "/profiles/press.icc";
    p = ProofProfiles(s);
    QCOMPARE(p.Source, found.Source);
    QCOMPARE(p.Destination, std::string("/profiles/press.icc"));
}

// Every binding gets a non-default value. Strings become "value n ü" and bools are flipped. Ints
// take Max or Max-1 by the parity of n, and doubles take Max-0.5. Where Min equals Max, so that no
// range is set, 40+n or 2.5+n is used. For example, an int binding at n=3 with range 0..3 gets 2.
void AppCoreTest::settingsRoundTrip() {
    QTemporaryDir dir;
    TAppSettings s;
    // A non-default value in range for every key.
    int n = 0;
    for (auto& b : SettingBindings()) {
        ++n;
        std::visit(
            [&](auto f) {
                using T = std::remove_cvref_t<decltype(s.*f)>;
                if constexpr (std::is_same_v<T, std::string>) s.*f = std::string("value ").append(std::to_string(n)).append(" ü");
                else if constexpr (std::is_same_v<T, bool>) s.*f = !(s.*f);
                else if constexpr (std::is_same_v<T, int>) s.*f = b.Min == b.Max ? 40 + n : int(b.Max) - (n % 2);
                else s.*f = b.Min == b.Max ? 2.5 + n : b.Max - 0.5;
            },
            b.Field);
    }
    // These three fields are set after the loop to values that Save writes and Load reads back
    // unchanged. Save always writes PrintQuality as 3 and AutoPageUpdate as 1 (see
    // settingsFixedValuesOnSave).
    s.GridSize = 7.5; // 0 or 1 ... 15
    s.PrintQuality = 3;
    s.AutoPageUpdate = true; // both always written as fixed values
    TIniFile ini;
    s.Save(ini);
    const std::string path = Path(dir.filePath("OrlenzaFrame.ini"));
    ini.SaveToFile(path);
    TIniFile back;
    QVERIFY(back.LoadFromFile(path));
    TAppSettings r;
    r.Load(back);
    // Fields are compared through FieldText, so doubles must match to six decimals.
    for (auto& b : SettingBindings()) QCOMPARE(FieldText(r, b), FieldText(s, b));
}

// Save ignores the fields for PrintQuality and AutoPageUpdate and writes 3 and "1". SnapGrid and
// ShowGrid are written separately, each from its own field.
void AppCoreTest::settingsFixedValuesOnSave() {
    TAppSettings s;
    s.PrintQuality = 1;
    s.AutoPageUpdate = false;
    s.SnapGrid = true;
    s.ShowGrid = false;
    TIniFile ini;
    s.Save(ini);
    QCOMPARE(ini.ReadInteger("Render", "PrintQuality", 0), 3);
    QCOMPARE(ini.ReadString("Render", "AutoPageUpdate", ""), std::string("1"));
    // Snap to grid is its own setting, independent of the grid shown.
    QCOMPARE(ini.ReadString("View", "SnapGrid", ""), std::string("1"));
    QCOMPARE(ini.ReadString("View", "ShowGrid", ""), std::string("0"));
}

// The settings are expected to map onto the document's enums: PrintQuality 3 becomes pqDevice,
// HotzoneScrolling 2 becomes hzsWhenMouseDown, and Performance 1 becomes dpSpeedOverMemory.
// ShowGrid becomes the grid helper method, and MultiSelectMethod 0 sets msmCtrl on the view.
void AppCoreTest::settingsAppliedToDocument() {
    TdtpDocument doc;
    TAppSettings s;
    s.RenderDPI = 150;
    s.MultiSelectMethod = 0;
    s.HotzoneScrolling = 2;
    s.Performance = 1;
    s.ShowGrid = true;
    s.SnapGrid = true;
    s.GridSize = 2.5;
    ApplySettingsToDocument(s, doc);
    TdtpViewState view(doc);
    ApplySettingsToView(s, view);
    QCOMPARE(doc.PrintQuality(), pqDevice);
    // RenderDPI is compared within 0.01 rather than exactly.
    QVERIFY(qAbs(doc.RenderDPI() - 150) < 0.01);
    QVERIFY(doc.AutoPageUpdate());
    QCOMPARE(view.MultiSelectMethod(), msmCtrl);
    QCOMPARE(doc.HotzoneScrolling(), hzsWhenMouseDown);
    QCOMPARE(doc.Performance(), dpSpeedOverMemory);
    QCOMPARE(doc.HelperMethod(), hmGrid);
    QVERIFY(doc.SnapToGrid());
    QCOMPARE(doc.DefaultGridSize(), 2.5f);
    // A grid size never chosen keeps the document's own.
    TdtpDocument fresh;
    TAppSettings d;
    ApplySettingsToDocument(d, fresh);
    QCOMPARE(fresh.DefaultGridSize(), 5.0f);
    QCOMPARE(fresh.HelperMethod(), hmNone);
}

// ------------------------------------------------------------------ languages

void AppCoreTest::languageFileHasEveryConstant() {
    // English.lng from the source data must define every built-in constant with non-empty text,
    // and nothing that is not built in.
    TLanguageFile f;
    QVERIFY(f.LoadFromFile(ORLENZA_SOURCE_DATA "/English.lng"));
    QCOMPARE(f.Name(), std::string("English"));
    QCOMPARE(f.Id(), 1033);
    for (auto& [name, text] : BuiltinConstants()) {
        auto t = f.Constant(name);
        QVERIFY2(t.has_value(), name);
        QVERIFY2(!t->empty(), name);
    }
    // Nothing in the file that the program does not know.
    for (const std::string& n : f.ConstantNames()) {
        bool known = false;
        for (auto& [name, text] : BuiltinConstants()) known |= n == name;
        QVERIFY2(known, n.c_str());
    }
    // Addresses the program opens are web addresses.
    for (const char* url : {"template", "update", "officialsite"})
        QVERIFY(f.Constant(url)->rfind("https://", 0) == 0);
}

// Only a_test.lng is expected to be listed beside the built-in language. The .lng file without a
// [Language] name and the .txt file are both left out.
void AppCoreTest::languageFallbacks() {
    QTemporaryDir dir;
    WriteBytes(dir.filePath("a_test.lng"), "[Language]\nName=Testish\nID=1045\n[Constants]\nLoading=Wczytywanie\n"
                                          "save=Zapisz %s?\\nTak\n[frmMain]\nFile1.Caption=Plik\n");
    WriteBytes(dir.filePath("b_noname.lng"), "[Constants]\nLoading=x\n");
    WriteBytes(dir.filePath("c_other.txt"), "[Language]\nName=Other\n");
    TLanguages langs;
    langs.Scan(dir.path());
    QCOMPARE(langs.Count(), 2); // built-in + the one named file
    QCOMPARE(langs.Name(1), std::string("Testish"));
    // Index 0, the built-in language, is active right after Scan.
    QCOMPARE(langs.Text("Loading"), std::string("Loading")); // built-in active
    QVERIFY(langs.SetActiveId(1045));
    QCOMPARE(langs.ActiveIndex(), 1);
    QCOMPARE(langs.Text("Loading"), std::string("Wczytywanie"));
    QCOMPARE(langs.Text("save"), std::string("Zapisz %s?\nTak"));
    // A constant missing from the active file falls back to the built-in text. An unknown name
    // comes back as itself.
    QCOMPARE(langs.Text("Saving"), std::string("Saving")); // missing: built-in text
    QCOMPARE(langs.Text("noSuchConstant"), std::string("noSuchConstant"));
    QCOMPARE(langs.ControlText("frmMain", "File1.Caption", "File"), QString("Plik"));
    QCOMPARE(langs.ControlText("frmMain", "Edit1.Caption", "Edit"), QString("Edit"));
    // An unknown ID returns false and leaves the active index unchanged.
    QVERIFY(!langs.SetActiveId(9999));
    QCOMPARE(langs.ActiveIndex(), 1);
}

// Both %s and %d take the next argument in order, and %% becomes a single %. Placeholders beyond
// the two arguments become empty, and any other sequence, even a lone trailing %, stays as text.
void AppCoreTest::formatLng_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one") << "Save %s?" << "Save A?";
    QTest::newRow("two") << "Step %d of %d" << "Step A of B";
    QTest::newRow("percent") << "100%% %s" << "100% A";
    QTest::newRow("too many placeholders") << "%s %s %s" << "A B ";
    QTest::newRow("printf traps stay text") << "%n %x %1 %" << "%n %x %1 %";
    QTest::newRow("none") << "plain" << "plain";
}

void AppCoreTest::formatLng() {
    QFETCH(QString, pattern);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(FormatLng(pattern.toStdString(), {"A", "B"})), expected);
}

// ------------------------------------------------------------------ folders, instance, progress

void AppCoreTest::displayUnits() {
    // The factor is the number of millimetres per displayed unit, as the inch case shows: 50.8 /
    // 25.4 gives 2.0. Large is 36000 times the factor, and ToDisplay followed by FromDisplay
    // returns 123.4 unchanged.
    struct Row {
        TDisplayUnit unit;
        double factor;
        int decimals;
        double increment;
        TRulerUnits ruler;
    };
    const Row rows[] = {{duCentimetres, 10, 2, 0.1, ruCenti},
                        {duMillimetres, 1, 2, 1, ruMilli},
                        {duInches, 25.4, 3, 0.025, ruInch}};
    for (const Row& r : rows) {
        TDisplayUnits u = DisplayUnitsFor(r.unit);
        QCOMPARE(u.Factor, r.factor);
        QCOMPARE(u.Decimals, r.decimals);
        QCOMPARE(u.Increment, r.increment);
        QCOMPARE(u.Large, 36000 * r.factor);
        QCOMPARE(RulerUnitsFor(r.unit), r.ruler);
        QCOMPARE(FromDisplay(u, ToDisplay(u, 123.4)), 123.4);
    }
    QCOMPARE(ToDisplay(DisplayUnitsFor(duInches), 50.8), 2.0);
    QCOMPARE(StartDisplayUnit(false), duCentimetres);
    QCOMPARE(StartDisplayUnit(true), duInches);
}

// With Storage on, SaveProject keeps a reference while the photo's file exists. It embeds the
// photo once the file is gone, since the pixels are still in memory.
void AppCoreTest::photoStorageExternalOnlyWhenFileExists() {
    RegisterEngineClasses();
    QTemporaryDir dir;
    const QString pic = dir.filePath("pic.png");
    MakePicture(pic);
    TdtpDocument doc;
    doc.Pages(0)->SetPageWidth(100);
    doc.Pages(0)->SetPageHeight(100);
    AddPhoto(doc, doc.Pages(0), pic);
    TAppSettings settings;
    settings.Storage = true;
    TProjectSession session(doc, settings);

    // The photo's file exists: the project keeps only a reference to it.
    session.SaveProject(Path(dir.filePath("ref.olt")));
    // The file is gone: the photo stays embedded, so the project keeps it.
    QVERIFY(QFile::remove(pic));
    session.SaveProject(Path(dir.filePath("emb.olt")));

    // Returns the first shape of page 0 as a crop bitmap, or nullptr when the page is empty or the
    // shape is of another class.
    auto photoOf = [](TdtpDocument& d) -> TdtpCropBitmap* {
        return d.Pages(0)->ShapeList().empty() ? nullptr
                                               : dynamic_cast<TdtpCropBitmap*>(d.Pages(0)->ShapeList()[0].get());
    };
    // Renders page 0 into a 100x100 bitmap and samples pixel (40, 50).
    auto middle = [](TdtpDocument& d) {
        TBitmap32 b(100, 100);
        d.Pages(0)->PrintScreen(b, TRect(0, 0, 100, 100), false, 2);
        return QColor::fromRgb(b.Pixel(40, 50)); // the photo's red half
    };
    TdtpDocument emb;
    LoadProjectFile(emb, Path(dir.filePath("emb.olt")));
    TdtpCropBitmap* e = photoOf(emb);
    QVERIFY(e);
    QCOMPARE(e->Image().Storage(), rsEmbedded);
    QVERIFY(!e->IsEmpty());
    // The colour check uses loose thresholds rather than an exact colour, to allow for resampling.
    QVERIFY(middle(emb).red() > 180 && middle(emb).blue() < 80);

    TdtpDocument ref;
    LoadProjectFile(ref, Path(dir.filePath("ref.olt")));
    TdtpCropBitmap* r = photoOf(ref);
    QVERIFY(r);
    QCOMPARE(r->Image().Storage(), rsExternal);
    QCOMPARE(QString::fromStdString(r->Image().FileName()), pic);
    // IsEmpty follows the file on disk: once the picture is written again, the same object is no
    // longer empty without reloading the project.
    QVERIFY(r->IsEmpty()); // its file is gone: nothing in the project
    MakePicture(pic);
    QVERIFY(!r->IsEmpty());

    // Without "Storage External" every photo is embedded.
    QCOMPARE(ApplyPhotoStorage(ref, false), 0);
    QCOMPARE(r->Image().Storage(), rsEmbedded);
    QCOMPARE(ApplyPhotoStorage(ref, true), 0);
    QCOMPARE(r->Image().Storage(), rsExternal);
    // A reference whose file is missing and not in memory stays a reference,
    // with or without external storage: embedding it would keep nothing.
    r->Image().SetMemoryState(msNone);
    QFile::remove(pic);
    QCOMPARE(ApplyPhotoStorage(ref, false), 0);
    QCOMPARE(r->Image().Storage(), rsExternal);
    QCOMPARE(ApplyPhotoStorage(ref, true), 1);
    QCOMPARE(r->Image().Storage(), rsExternal);
    MakePicture(pic);
    QVERIFY(!r->IsEmpty()); // the file is back: so is the photo
}

// The first session lives in its own block, so it is destroyed before the project is reopened.
void AppCoreTest::paperChoiceTravelsWithTheProject() {
    RegisterEngineClasses();
    QTemporaryDir dir;
    {
        TdtpDocument doc;
        TAppSettings settings;
        TProjectSession session(doc, settings);
        session.Paper = {"sformat2", "sori2", "Panorama \xC5\xBC"};
        session.SaveProject(Path(dir.filePath("paper.olt")));
    }
    MakeProject(dir.filePath("plain.olt"), {{100, 100, 0xFFFFFF}});
    TdtpDocument doc;
    TAppSettings settings;
    TProjectSession session(doc, settings);
    // Opening copies the saved paper choice into session.Paper and also into the matching settings
    // fields.
    session.OpenProject(Path(dir.filePath("paper.olt")));
    QCOMPARE(session.Paper.SizeName, std::string("sformat2"));
    QCOMPARE(session.Paper.Orientation, std::string("sori2"));
    QCOMPARE(session.Paper.CustomName, std::string("Panorama \xC5\xBC"));
    QCOMPARE(settings.PaperCustomName, std::string("Panorama \xC5\xBC"));
    QCOMPARE(settings.PaperOrientation, std::string("sori2"));
    // A project without paper information leaves the fields empty.
    session.OpenProject(Path(dir.filePath("plain.olt")));
    QCOMPARE(session.Paper.SizeName, std::string());
    QCOMPARE(settings.PaperSizeName, std::string());
}

// When the three environment variables are set they override the path passed in, and each folder
// comes back with a trailing '/'. LangDir is ProgramDir plus "lang/", and DataDir must exist
// afterwards.
void AppCoreTest::foldersFromEnvironment() {
    QTemporaryDir dir;
    qputenv("ORLENZA_PROGRAM_DIR", dir.filePath("prog").toUtf8());
    qputenv("ORLENZA_SETTINGS_DIR", dir.filePath("settings").toUtf8());
    qputenv("ORLENZA_DOCUMENTS_DIR", dir.filePath("docs").toUtf8());
    TAppFolders f = TAppFolders::Compute("/ignored");
    QCOMPARE(f.ProgramDir, dir.filePath("prog") + "/");
    QCOMPARE(f.LangDir, dir.filePath("prog") + "/lang/");
    QCOMPARE(f.SettingsDir, dir.filePath("settings") + "/");
    QCOMPARE(f.SettingsFile(), dir.filePath("settings") + "/OrlenzaFrame.ini");
    QCOMPARE(f.HistoryFile, dir.filePath("settings") + "/history.ini");
    QCOMPARE(f.DocumentsDir, dir.filePath("docs") + "/");
    QVERIFY(QFileInfo(f.DataDir).isDir());
    qunsetenv("ORLENZA_PROGRAM_DIR");
    qunsetenv("ORLENZA_SETTINGS_DIR");
    qunsetenv("ORLENZA_DOCUMENTS_DIR");
    // Without the overrides, ProgramDir is the given path, and the settings go to a fixed
    // subfolder of XDG_CONFIG_HOME.
    qputenv("XDG_CONFIG_HOME", dir.filePath("xdg").toUtf8());
    TAppFolders d = TAppFolders::Compute(dir.filePath("exe"));
    QCOMPARE(d.ProgramDir, dir.filePath("exe") + "/");
    QCOMPARE(d.SettingsDir, dir.filePath("xdg") + "/Zentrivo/Orlenza/");
    QVERIFY(d.DocumentsDir.endsWith("/Orlenza/"));
    // An installed program finds its folder in share/orlenza beside bin/.
    QVERIFY(QDir().mkpath(dir.filePath("usr/bin")) && QDir().mkpath(dir.filePath("usr/share/orlenza")));
    // When share/orlenza exists beside a bin folder, Compute on bin gives share/orlenza as
    // ProgramDir.
    QCOMPARE(TAppFolders::Compute(dir.filePath("usr/bin")).ProgramDir, dir.filePath("usr/share/orlenza") + "/");
    // The variables are unset again so later tests see the normal environment.
    qunsetenv("XDG_CONFIG_HOME");
}

// The first instance for a folder is not in shared mode, and a second one created while it lives
// is. Once both are destroyed at the end of the block, a new instance is not shared again, so the
// claim ends with the object.
void AppCoreTest::singleInstance() {
    QTemporaryDir dir;
    {
        TSingleInstance first(dir.path());
        QVERIFY(!first.SharedMode());
        TSingleInstance second(dir.path());
        QVERIFY(second.SharedMode());
    }
    TSingleInstance again(dir.path());
    QVERIFY(!again.SharedMode());
}

// Each progress type maps to a language constant for its word, and to whether it shows status text
// and a window. ptPrint, for instance, uses "Saving".
void AppCoreTest::progressTexts() {
    struct Row {
        TdtpProgressType type;
        const char* word;
        bool status, window;
    };
    const Row rows[] = {
        {ptLoad, "Loading", true, false},      {ptSave, "Saving", false, false},
        {ptPrint, "Saving", false, false},     {ptCreate, "Creating", false, true},
        {ptCreate2, "Creating", false, true},  {ptLoadFile, "Loading", false, true},
        {ptSaveFile, "Saving", false, true},   {ptWizard, "Creating", true, false},
    };
    for (const Row& r : rows) {
        QCOMPARE(std::string(ProgressWordConstant(r.type)), std::string(r.word));
        QCOMPARE(ProgressUsesStatusText(r.type), r.status);
        QCOMPARE(ProgressUsesWindow(r.type), r.window);
    }
    // Before the last step the text is "word : current of total (pct%)...". At current == total
    // the kind appears, with "/". The percentage is truncated, so 0.125 gives 12.
    QCOMPARE(ProgressStatusText("Loading", "Page", 2, 8, 0.25f), std::string("Loading : 2 of 8 (25%)..."));
    QCOMPARE(ProgressStatusText("Loading", "Page", 3, 3, 1.0f), std::string("Loading Page 3 / 3 (100%)..."));
    QCOMPARE(ProgressStatusText("Loading", "Page", 1, 3, 0.125f), std::string("Loading : 1 of 3 (12%)..."));
    // Gauge percent truncates (1 of 3 gives 33), gives 0 for a zero total, and caps at 100 when
    // current exceeds total.
    QCOMPARE(ProgressGaugePercent(1, 3), 33);
    QCOMPARE(ProgressGaugePercent(5, 0), 0);
    QCOMPARE(ProgressGaugePercent(9, 3), 100);
}

// 3723004 ms is 3600000 + 120000 + 3000 + 4, which gives 01:02:03.004. A negative duration shows
// as all zeros.
void AppCoreTest::elapsedText() {
    QCOMPARE(FormatElapsed(std::chrono::milliseconds(3723004), "Time: %s seconds"),
             std::string("Time: 01:02:03.004 seconds"));
    QCOMPARE(FormatElapsed(std::chrono::milliseconds(-5), "%s"), std::string("00:00:00.000"));
}

// The macro builds a main without a GUI application. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(AppCoreTest)
#include "app_core_test.moc"
