#include "app/Lang.h"

#include <set>

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>

#include "app/LangTable.h"
#include "common/LogCapture.h"
#include "common/TestUtil.h"

namespace {

const QString kTag = QStringLiteral("<Quenlowe>");

// A folder with copies of the named libraries of from.
QString CopyLibraries(const QTemporaryDir& dir, const QString& from, const QStringList& names)
{
    for (const QString& name : names)
        EXPECT_TRUE(QFile::copy(from + QLatin1Char('/') + name, dir.path() + QLatin1Char('/') + name)) << name.toStdString();
    return dir.path();
}

QStringList AllLanguages()
{
    return QDir(QStringLiteral(QUENLOWE_LANG_LIBRARIES)).entryList({QStringLiteral("*.dll")}, QDir::Files);
}

// gLang for the life of the object.
class TScopedLang
{
public:
    explicit TScopedLang(TLang* lang) { gLang = lang; }
    ~TScopedLang() { gLang = nullptr; }
};

} // namespace

TEST(LangTable, ReaderChecksEveryOffset)
{
    // Block 0 (ids 0 to 15): id 1 "A", the rest empty; block 7 indexed past the end.
    QByteArray t("QLNG");
    auto put32 = [&t](quint32 v) { for (int i = 0; i < 4; ++i) t += char(v >> (8 * i)); };
    auto put16 = [&t](quint16 v) { t += char(v); t += char(v >> 8); };
    put32(2);
    put32(0);
    put32(24);
    put32(7);
    put32(0x7FFFFFF0);
    put16(0);
    put16(1);
    put16('A');
    for (int i = 2; i < 16; ++i)
        put16(0);
    const auto* bytes = reinterpret_cast<const unsigned char*>(t.constData());
    QString text;
    EXPECT_TRUE(FindLangString(bytes, std::size_t(t.size()), 1, text));
    EXPECT_EQ(text, QStringLiteral("A"));
    EXPECT_TRUE(FindLangString(bytes, std::size_t(t.size()), 15, text)); // an empty entry of a present block
    EXPECT_TRUE(text.isEmpty());
    EXPECT_FALSE(FindLangString(bytes, std::size_t(t.size()), 16, text)); // absent block
    EXPECT_FALSE(FindLangString(bytes, std::size_t(t.size()), 120, text)); // index past the end
    // Every cut of the table is refused or read inside its bounds.
    for (qsizetype cut = 0; cut < t.size(); ++cut)
        EXPECT_FALSE(FindLangString(bytes, std::size_t(cut), 15, text)) << cut;
    // A length running past the end.
    QByteArray longer = t;
    longer[26] = char(0xFF);
    EXPECT_FALSE(FindLangString(reinterpret_cast<const unsigned char*>(longer.constData()),
                                std::size_t(longer.size()), 1, text));
}

TEST(Lang, OwnTableWithoutLibraries)
{
    QTemporaryDir dir;
    TLang lang(dir.path(), kTag);
    EXPECT_EQ(lang.GetLangCount(), 0);
    EXPECT_EQ(lang.LoadDllByFileName(QStringLiteral("LangENx32.dll")), -1);
    EXPECT_FALSE(lang.SetLangSource(TLang::kOnlyDll));
    EXPECT_EQ(lang.GetText(10110), QString()); // mode 0: nothing is found
    ASSERT_TRUE(lang.SetLangSource(TLang::kLocalIfNotInDll));
    EXPECT_EQ(lang.GetText(10110), QStringLiteral("An unexpected error occurred during program execution."));
    EXPECT_EQ(lang.GetText(4), QStringLiteral("English"));
    EXPECT_EQ(lang.GetText(53), QStringLiteral("/help.html"));
    EXPECT_EQ(lang.GetText(50), QString()); // no language root in the built-in language
    EXPECT_EQ(lang.GetText(19999), QString());
    EXPECT_EQ(lang.GetText(3), QString());
    lang.showMissingIds = true;
    EXPECT_EQ(lang.GetText(19999, {QStringLiteral("x")}), QStringLiteral("?19999?"));
    EXPECT_EQ(lang.GetText(3), QString()); // present block, empty entry: found
    EXPECT_TRUE(lang.SetLangSource(TLang::kOnlyMsgId));
    EXPECT_EQ(lang.GetText(10110, {QStringLiteral("a")}), QStringLiteral("<10110>"));
    EXPECT_FALSE(lang.SetLangSource(5));
    EXPECT_EQ(lang.GetLangSource(), TLang::kOnlyMsgId);
    EXPECT_FALSE(TLang(dir.path(), QStringLiteral("<Other>")).SetLangSource(TLang::kOnlyLocal));
}

TEST(Lang, FreeFunctions)
{
    EXPECT_EQ(GetLangText(10110), QString());
    EXPECT_EQ(GetLangText2(15031, QStringLiteral("a"), QStringLiteral("b")), QString());
    EXPECT_EQ(GetLangInt(250, 42), 42);
    EXPECT_FALSE(LangDllHasText(4));

    QTemporaryDir dir;
    const QString folder = CopyLibraries(dir, QStringLiteral(QUENLOWE_LANG_FIXTURES), {QStringLiteral("LangNoPrimaryx32.dll")});
    TLang lang(folder, kTag);
    TScopedLang scoped(&lang);
    ASSERT_TRUE(lang.SetLangSource(TLang::kLocalIfNotInDll));
    // The second pass replaces what the first brought in.
    EXPECT_EQ(GetLangText2(15031, QStringLiteral("%1%"), QStringLiteral("x")), QStringLiteral("Always answer: x"));
    EXPECT_EQ(GetLangText1(15031, QStringLiteral("No")), QStringLiteral("Always answer: No"));
    EXPECT_EQ(GetLangInt(250, -1), 0);
    EXPECT_TRUE(LangDllHasText(4)); // the own table while no library is loaded
    EXPECT_FALSE(LangDllHasText(3));
    ASSERT_EQ(lang.LoadDllByFileName(QStringLiteral("LangNoPrimaryx32.dll")), 0);
    EXPECT_EQ(GetLangInt(250, -1), 0x1F);
    EXPECT_EQ(GetLangInt(251, -1), 16);
    EXPECT_EQ(GetLangInt(252, -1), -1);
    EXPECT_EQ(GetLangInt(19999, -1), -1);
    EXPECT_TRUE(LangDllHasText(120));
    EXPECT_FALSE(LangDllHasText(123)); // only the library is asked
    // The library's block 112..127 is present: its empty 123 is found and
    // the own table's "OK" is not consulted.
    EXPECT_EQ(GetLangText(123), QString());
    ASSERT_TRUE(lang.SetLangSource(TLang::kOnlyLocal));
    EXPECT_EQ(GetLangText(123), QStringLiteral("OK"));
}

TEST(Lang, LanguageLibraries)
{
    QTemporaryDir dir;
    const QString folder = CopyLibraries(dir, QStringLiteral(QUENLOWE_LANG_LIBRARIES), AllLanguages());
    testutil::TLogCapture log;
    TLang lang(folder, kTag);
    ASSERT_EQ(lang.GetLangCount(), 11);
    EXPECT_TRUE(log.DescriptionsOf(QStringLiteral("Lang.cpp")).empty());
    for (int i = 1; i < lang.GetLangCount(); ++i)
        EXPECT_LT(lang.GetLangName(i - 1).compare(lang.GetLangName(i), Qt::CaseInsensitive), 0);
    EXPECT_EQ(lang.GetLangName(lang.GetLangCount()), QString());
    EXPECT_EQ(lang.GetLangName(-1), QString());
    EXPECT_FALSE(lang.LoadDll(lang.GetLangCount()));
    EXPECT_EQ(lang.LoadDllByFileName(QStringLiteral("langfrx32.dll")), -1);
    ASSERT_TRUE(lang.SetLangSource(TLang::kLocalIfNotInDll));

    struct sCase
    {
        const char* file;
        const char* name;
        int primary;
        int id;
        const char* text;
    };
    const sCase cases[] = {
        {"LangFRx32.dll", "Français", 12, 125, "Réessayer"},
        {"LangDEx32.dll", "Deutsch", 7, 10110,
         "Während der Programmausführung ist ein unerwarteter Fehler aufgetreten."},
        {"LangPLx32.dll", "Polski", 21, 15000, "Błąd"},
        {"LangRUx32.dll", "Русский", 25, 15004, "Предупреждение"},
        // Every script held exactly: katakana, kanji with hiragana, hangul,
        // and the ellipsis the double-byte code pages lacked.
        {"LangJPx32.dll", "日本語", 17, 15000, "エラー"},
        {"LangJPx32.dll", "日本語", 17, 10590, "分析するフォルダーを選択"},
        {"LangJPx32.dll", "日本語", 17, 11205, "この重複ファイルの名前を変更…"},
        {"LangKOx32.dll", "한국어", 18, 15004, "경고"},
        {"LangKOx32.dll", "한국어", 18, 11511, "폴더 %0%개를 삭제했습니다."},
        {"LangKOx32.dll", "한국어", 18, 11205, "이 중복 파일 이름 바꾸기…"},
        {"LangENx32.dll", "English", 9, 15006, "Question"},
        {"LangFRx32.dll", "Français", 12, 50, "/fr"},
    };
    for (const sCase& c : cases) {
        const int index = lang.LoadDllByFileName(QString::fromUtf8(c.file));
        ASSERT_GE(index, 0) << c.file;
        EXPECT_EQ(lang.GetLangIndex(), index);
        EXPECT_EQ(lang.GetLangName(index), QString::fromUtf8(c.name));
        EXPECT_EQ(lang.GetLangFileName(), QString::fromUtf8(c.file));
        EXPECT_EQ(lang.GetPrimaryLanguage(), c.primary);
        EXPECT_EQ(lang.GetText(c.id), QString::fromUtf8(c.text)) << c.file << " " << c.id;
    }
    EXPECT_TRUE(log.DescriptionsOf(QStringLiteral("Lang.cpp")).empty());
}

TEST(Lang, DamagedAndForeignLibraries)
{
    QTemporaryDir dir;
    const QString folder = CopyLibraries(
        dir, QStringLiteral(QUENLOWE_LANG_FIXTURES),
        QDir(QStringLiteral(QUENLOWE_LANG_FIXTURES)).entryList({QStringLiteral("*.dll")}, QDir::Files));
    testutil::WriteFile(dir, QStringLiteral("LangRandomx32.dll"), testutil::PseudoRandomBytes(5000, 7));
    testutil::WriteFile(dir, QStringLiteral("LangNotALibrary.txt"), QByteArray("1\t<LANGUAGE>\n"));
    testutil::TLogCapture log;
    TLang lang(folder, kTag);

    // Listed, by name: the damaged index only breaks its last block.
    ASSERT_EQ(lang.GetLangCount(), 4);
    EXPECT_EQ(lang.GetLangName(0), QStringLiteral("Alpha without primary"));
    EXPECT_EQ(lang.GetLangName(1), QStringLiteral("Good"));
    EXPECT_EQ(lang.GetLangName(2), QStringLiteral("Word code page"));
    EXPECT_EQ(lang.GetLangName(3), QStringLiteral("Zeta without code page"));

    std::multiset<QString> warnings;
    for (const auto& [entry, text] : log.EntriesOf(QStringLiteral("Lang.cpp"))) {
        EXPECT_EQ(entry.level, QStringLiteral("Warning"));
        EXPECT_EQ(entry.function, QStringLiteral("RetriveLangName"));
        warnings.insert(entry.description + QLatin1Char(' ') + QFileInfo(text.section(QStringLiteral("Dump: ["), 1).section(QLatin1Char(']'), 0, 0)).fileName());
    }
    const std::multiset<QString> expected{
        QStringLiteral("Not dll langue file. LangNoMarkerx32.dll"),
        QStringLiteral("Dll langue file not for this application. LangOtherTagx32.dll"),
        QStringLiteral("Dll langue error: language missing. LangNoNamex32.dll"),
        QStringLiteral("CodePage not found in Dll langue. LangNoCodePagex32.dll"),
        QStringLiteral("CodePage not found in Dll langue. LangWordCodePagex32.dll"),
    };
    EXPECT_EQ(warnings, expected); // the random bytes do not load: no entry

    ASSERT_TRUE(lang.LoadDll(1));
    ASSERT_TRUE(lang.SetLangSource(TLang::kOnlyDll));
    EXPECT_EQ(lang.GetPrimaryLanguage(), 21);
    EXPECT_EQ(lang.GetText(4), QStringLiteral("Good"));
    EXPECT_EQ(lang.GetText(121), QString::fromUtf8("Żółw"));
    EXPECT_EQ(lang.GetText(250), QString()); // its block (the last) is indexed past the end
    ASSERT_TRUE(lang.SetLangSource(TLang::kLocalIfNotInDll));
    EXPECT_EQ(lang.GetText(250), QStringLiteral("0"));

    // Missing or wordy header numbers: loaded, logged, old values kept; the
    // texts read in 1252.
    ASSERT_TRUE(lang.LoadDll(0));
    EXPECT_EQ(lang.GetPrimaryLanguage(), 21);
    EXPECT_EQ(lang.GetText(121), QString::fromUtf8("Żółw"));
    ASSERT_TRUE(lang.LoadDll(2));
    EXPECT_EQ(lang.GetPrimaryLanguage(), 21);
    EXPECT_EQ(lang.GetText(121), QStringLiteral("plain"));
    EXPECT_EQ(lang.GetLangFileName(), QStringLiteral("LangWordCodePagex32.dll"));
    std::vector<QString> loadWarnings;
    for (const auto& [entry, text] : log.EntriesOf(QStringLiteral("Lang.cpp")))
        if (entry.function == QStringLiteral("LoadDll"))
            loadWarnings.push_back(entry.description);
    EXPECT_EQ(loadWarnings, (std::vector<QString>{QStringLiteral("PrimaryLanguage not found in Dll langue!"),
                                                  QStringLiteral("CodePage not found in Dll langue!")}));
    // A file that vanished since the scan does not load; the old one stays.
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/LangNoCodePagex32.dll")));
    EXPECT_FALSE(lang.LoadDll(3));
    EXPECT_EQ(lang.GetLangIndex(), 2);
    EXPECT_EQ(lang.GetText(4), QStringLiteral("Word code page"));
}

TEST(Lang, Places)
{
    EXPECT_TRUE(GetLangFolder().endsWith(QStringLiteral("/Exe/4.027/Lang/x32")));
    EXPECT_TRUE(GetLangLibPath().endsWith(QStringLiteral("/Lang_x32.lib")));
}
