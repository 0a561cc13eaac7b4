#include "platform/IniFile.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "common/TestUtil.h"
#include "platform/WinError.h"

namespace {

TEST(IniFile, WindowsRules)
{
    QTemporaryDir dir;
    const QString path = testutil::WriteFile(dir, QStringLiteral("a.ini"),
                                             "; comment\r\n"
                                             "orphan=1\r\n"
                                             "[Main]\r\n"
                                             "  Key1 =  a, b\\n, c  \r\n"
                                             "key1=second\r\n"
                                             "Quoted=\"  spaced  \"\r\n"
                                             "Single='x'\r\n"
                                             "Half=\"x\r\n"
                                             "Empty=\r\n"
                                             "NoEquals\r\n"
                                             "=novalue\r\n"
                                             "[ Spaced ]\n"
                                             "k=v\n"
                                             "[Blank]\r\n"
                                             "[MAIN]\r\n"
                                             "Later=1\r\n");
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString(QStringLiteral("main"), QStringLiteral("KEY1"), QStringLiteral("d")), QStringLiteral("a, b\\n, c"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Main"), QStringLiteral("Quoted"), QString()), QStringLiteral("  spaced  "));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Main"), QStringLiteral("Single"), QString()), QStringLiteral("x"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Main"), QStringLiteral("Half"), QString()), QStringLiteral("\"x"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Main"), QStringLiteral("Empty"), QStringLiteral("d")), QString());
    EXPECT_EQ(ini.ReadString(QStringLiteral("Main"), QStringLiteral("Later"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Main"), QStringLiteral("Missing"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("spaced"), QStringLiteral("K"), QString()), QStringLiteral("v"));
    EXPECT_EQ(ini.ReadSection(QStringLiteral("MAIN")),
              (QStringList{"Key1", "Quoted", "Single", "Half", "Empty"}));
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("Main"), QStringLiteral("empty")));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("Main"), QStringLiteral("orphan")));
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("main")));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("Blank"))); // an empty section counts as absent
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("Nowhere")));
}

// A start file of 80,000 keys (0.7 MB) in a few sections: names are found
// through their folded form, with the same rules as a comparison without
// case, characters beyond 16 bits included.
TEST(IniFile, ManyKeysAndFoldedNames)
{
    QTemporaryDir dir;
    QByteArray text;
    for (int section = 0; section < 4; ++section) {
        text += "[Section" + QByteArray::number(section) + "]\n";
        for (int key = 0; key < 20000; ++key)
            text += "Key" + QByteArray::number(key) + "=" + QByteArray::number(section * 100000 + key) + "\n";
        text += "KEY0=later\n";
    }
    text += "[SECTION1]\nKey1=repeated section\n";
    text += "[\xC3\x9F \xF0\x90\x90\x80]\n\xC3\x84rger=1\n"; // "ß 𐐀", "Ärger"
    const TIniFile ini(testutil::WriteFile(dir, QStringLiteral("big.ini"), text));
    EXPECT_EQ(ini.ReadString(QStringLiteral("section3"), QStringLiteral("key19999"), QString()),
              QStringLiteral("319999"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("SECTION0"), QStringLiteral("key0"), QString()), QStringLiteral("0"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Section1"), QStringLiteral("Key1"), QString()), QStringLiteral("100001"));
    EXPECT_EQ(ini.ReadSection(QStringLiteral("section2")).size(), 20000);
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("Section4"), QStringLiteral("Key0")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("\u00DF \U00010428"), QStringLiteral("\u00E4RGER"), QString()),
              QStringLiteral("1"));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("SS \U00010428"))); // simple folding: no "ß" for "ss"
}

TEST(IniFile, EncodingsAndMissingFile)
{
    QTemporaryDir dir;
    const QString u16 = QStringLiteral("[Sé]\r\nNamé=Wert ä\r\n");
    QByteArray bytes("\xFF\xFE", 2);
    bytes.append(reinterpret_cast<const char*>(u16.utf16()), u16.size() * 2);
    EXPECT_EQ(TIniFile(testutil::WriteFile(dir, QStringLiteral("u16.ini"), bytes))
                  .ReadString(QStringLiteral("SÉ"), QStringLiteral("NAMÉ"), QString()),
              QStringLiteral("Wert ä"));
    EXPECT_EQ(TIniFile(testutil::WriteFile(dir, QStringLiteral("u8.ini"), "\xEF\xBB\xBF[S]\nk=\xC3\xA4\n"))
                  .ReadString(QStringLiteral("S"), QStringLiteral("k"), QString()),
              QStringLiteral("ä"));
    EXPECT_EQ(TIniFile(testutil::WriteFile(dir, QStringLiteral("plain.ini"), "[S]\nk=\xC3\xA4\n"))
                  .ReadString(QStringLiteral("S"), QStringLiteral("k"), QString()),
              QStringLiteral("ä"));
    EXPECT_EQ(TIniFile(testutil::WriteFile(dir, QStringLiteral("latin1.ini"), "[S]\nk=\xE4\n"))
                  .ReadString(QStringLiteral("S"), QStringLiteral("k"), QString()),
              QStringLiteral("ä"));
    // Without a mark and not UTF-8: the Windows Western code page.
    EXPECT_EQ(TIniFile(testutil::WriteFile(dir, QStringLiteral("cp1252.ini"), "[S]\nk=\x80 \x93x\x94 \x81\n"))
                  .ReadString(QStringLiteral("S"), QStringLiteral("k"), QString()),
              QStringLiteral("\u20AC \u201Cx\u201D \u0081"));
    const TIniFile missing(dir.path() + QStringLiteral("/none.ini"));
    EXPECT_FALSE(missing.SectionExists(QStringLiteral("S")));
    EXPECT_EQ(missing.ReadString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("-1")), QStringLiteral("-1"));
}

TEST(IniFile, TextAndLoadError)
{
    QTemporaryDir dir;
    const TIniFile ini(testutil::WriteFile(dir, QStringLiteral("t.ini"), "\xEF\xBB\xBF[S]\r\nk=1\r\n"));
    EXPECT_EQ(ini.LoadError(), 0);
    EXPECT_EQ(ini.Text(), QStringLiteral("[S]\r\nk=1\r\n"));
    EXPECT_EQ(TIniFile(dir.path() + QStringLiteral("/none.ini")).LoadError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(TIniFile(dir.path() + QStringLiteral("/no/none.ini")).LoadError(), ERROR_PATH_NOT_FOUND);
    const TIniFile folder(dir.path());
    EXPECT_EQ(folder.LoadError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(folder.Text(), QString());
}

} // namespace
