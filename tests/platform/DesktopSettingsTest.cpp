// Reading the desktop's settings through a "gsettings" of the test's own,
// first on the search path: values as it prints them, schemas it does not
// know, no command at all, one that never answers, and each answer read once.

#include "platform/DesktopSettings.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

namespace {

class DesktopSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        savedPath = qgetenv("PATH");
        QFile script(dir.filePath(QStringLiteral("gsettings")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n"
                     "echo \"$*\" >> '" + dir.filePath(QStringLiteral("calls")).toUtf8() + "'\n"
                     "case \"$1 $2 $3\" in\n"
                     "'get org.test.files thumbnails') echo \"'local-only'\" ;;\n"
                     "'get org.test.files all') echo 'true' ;;\n"
                     "'get org.test.files apostrophe') echo '\"it'\"'\"'s\"' ;;\n"
                     "'get org.test.files silent') exec sleep 30 ;;\n"
                     "*) echo 'No such schema' >&2; exit 1 ;;\n"
                     "esac\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", dir.path().toUtf8() + ":" + savedPath);
    }
    void TearDown() override { qputenv("PATH", savedPath); }

    int Calls() const
    {
        QFile file(dir.filePath(QStringLiteral("calls")));
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        return int(file.readAll().count('\n'));
    }

    QTemporaryDir dir;
    QByteArray savedPath;
};

TEST_F(DesktopSettingsTest, ValuesAsTheCommandPrintsThem)
{
    TSystemDesktopSettings reader(2000);
    const QString schema = QStringLiteral("org.test.files");
    const struct
    {
        const char* key;
        std::optional<QString> value;
    } cases[] = {
        {"thumbnails", QStringLiteral("local-only")},
        {"all", QStringLiteral("true")},
        {"apostrophe", QStringLiteral("it's")},
        {"unknown", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(reader.Get(schema, QString::fromLatin1(c.key)), c.value);
    }
    EXPECT_EQ(reader.Get(QStringLiteral("org.test.other"), QStringLiteral("thumbnails")), std::nullopt);
    EXPECT_EQ(Calls(), 5);
    // Asked again, each answer comes from memory, the missing ones too.
    for (const auto& c : cases)
        EXPECT_EQ(reader.Get(schema, QString::fromLatin1(c.key)), c.value);
    EXPECT_EQ(Calls(), 5);
}

TEST_F(DesktopSettingsTest, NoCommandOrNoAnswerReadsAsNothing)
{
    {
        // A command that never answers is given up after its time.
        TSystemDesktopSettings reader(300);
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(reader.Get(QStringLiteral("org.test.files"), QStringLiteral("silent")), std::nullopt);
        EXPECT_LT(clock.elapsed(), 5000);
    }
    // No gsettings anywhere on the path.
    qputenv("PATH", dir.filePath(QStringLiteral("nothing-here")).toUtf8());
    TSystemDesktopSettings reader(2000);
    EXPECT_EQ(reader.Get(QStringLiteral("org.test.files"), QStringLiteral("thumbnails")), std::nullopt);
}

TEST(DesktopSettings, PrintedValues)
{
    const struct
    {
        const char* printed;
        const char* value;
    } cases[] = {
        {"'local-only'\n", "local-only"}, {"true\n", "true"}, {"  'never' ", "never"}, {"\"it's\"", "it's"},
        {"''", ""},                        {"'", "'"},         {"'a\"", "'a\""},          {"uint32 5", "uint32 5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseGSettingsValue(QString::fromUtf8(c.printed)), QString::fromUtf8(c.value)) << c.printed;
}

// The reader in use is the test's while set, the system's again after.
TEST(DesktopSettings, TheReaderInUse)
{
    class TFixed final : public TDesktopSettingsReader
    {
    public:
        std::optional<QString> Get(const QString&, const QString&) override { return QStringLiteral("fixed"); }
        bool SecureRequestsSupported() override { return false; }
    } fixed;
    TDesktopSettingsReader* system = &DesktopSettings();
    EXPECT_EQ(SetDesktopSettingsReader(&fixed), nullptr);
    EXPECT_EQ(&DesktopSettings(), &fixed);
    EXPECT_EQ(SetDesktopSettingsReader(nullptr), &fixed);
    EXPECT_EQ(&DesktopSettings(), system);
}

} // namespace
