// The program as a user meets it: the folders the README names, the log
// reader it points to, and an install into a prefix as a desktop expects it.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>

#include "common/ProgramUser.h"
#include "platform/IniFile.h"

namespace {

using testutil::RunChild;
using testutil::sChildRun;

// The path the README gives after "<lead> `$<variable>/", up to the closing
// back-quote; empty when the README has no such path.
QString ReadmePath(const QString& readme, const QString& lead, const QString& variable)
{
    const QRegularExpression pattern(QRegularExpression::escape(lead) + QStringLiteral("[^`]*`\\$")
                                     + QRegularExpression::escape(variable) + QStringLiteral("/([^`]+)`"));
    return pattern.match(readme).captured(1);
}

class ReadmeTest : public ::testing::Test, protected testutil::TProgramUser
{
};

// Settings and working folder are where the README says, with the log in it,
// and the README's log reader prints that log without being told where it is.
TEST_F(ReadmeTest, TheFoldersItNamesAreTheProgramsOwn)
{
    QFile file(QStringLiteral(QUENLOWE_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString readme = QString::fromUtf8(file.readAll()).simplified();
    const QString settings = ReadmePath(readme, QStringLiteral("keeps its settings in"),
                                        QStringLiteral("XDG_CONFIG_HOME"));
    const QString working = ReadmePath(readme, QStringLiteral("its working folder"), QStringLiteral("XDG_DATA_HOME"));
    ASSERT_FALSE(settings.isEmpty());
    ASSERT_FALSE(working.isEmpty());
    EXPECT_TRUE(readme.contains(QStringLiteral("tools/read-log")));

    ASSERT_EQ(RunProgramAndTerminate(QStringLiteral(QUENLOWE_PROGRAM)), 0);
    EXPECT_TRUE(QFileInfo(Folder("cfg") + QLatin1Char('/') + settings).isFile()) << settings.toStdString();
    const QString folder = Folder("data") + QLatin1Char('/') + working;
    EXPECT_EQ(folder, WorkingDir());
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/Logs.zip")).isFile()) << working.toStdString();

    const sChildRun read = RunChild(QStringLiteral(QUENLOWE_READ_LOG), {}, env);
    EXPECT_EQ(read.exitCode, 0) << read.err.toStdString();
    EXPECT_TRUE(read.out.startsWith(QStringLiteral("[Init]  Id:0 ("))) << read.out.left(200).toStdString();
    EXPECT_TRUE(read.out.contains(QStringLiteral("\nDesc: Begin/End Step (All steps finished)\n")));
    EXPECT_TRUE(read.out.contains(QStringLiteral("\nDesc: <End of log>\n")));
}

class InstallTest : public ::testing::Test, protected testutil::TProgramUser
{
protected:
    // cmake --install of the build tree into the prefix /usr below DESTDIR.
    sChildRun Install() const
    {
        QProcessEnvironment e = env;
        e.insert(QStringLiteral("DESTDIR"), Root());
        return RunChild(QStringLiteral(QUENLOWE_CMAKE),
                        {QStringLiteral("--install"), QStringLiteral(QUENLOWE_BUILD_DIR), QStringLiteral("--prefix"),
                         QStringLiteral("/usr")},
                        e);
    }
    QString Root() const { return dir.filePath(QStringLiteral("dest")); }
    QString Prefix(const QString& relative) const { return Root() + QStringLiteral("/usr/") + relative; }
};

TEST_F(InstallTest, InstalledProgramStartsAndCloses)
{
    sChildRun install = Install();
    ASSERT_EQ(install.exitCode, 0) << install.out.toStdString() << install.err.toStdString();
    // What an older install left in the program's folder goes: the program
    // must not find packs or libraries that this build did not make.
    const QString own = Prefix(QStringLiteral("lib/quenlowe"));
    ASSERT_TRUE(QDir().mkpath(own + QStringLiteral("/Lang/x32")));
    for (const char* stale : {"/Old_x32.lib", "/Lang/x32/LangXXx32.dll"}) {
        QFile file(own + QLatin1String(stale));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    install = Install();
    ASSERT_EQ(install.exitCode, 0) << install.out.toStdString() << install.err.toStdString();

    QStringList files;
    for (QDirIterator it(own, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
         it.hasNext();)
        files << it.next().mid(own.size() + 1);
    files.sort();
    const QString expected = QStringLiteral("Lang_x32.lib Misc1.lib Themes.lib quenlowe");
    EXPECT_EQ(files.join(QLatin1Char(' ')), expected) << files.join(QLatin1Char(' ')).toStdString();
    const QFileInfo command(Prefix(QStringLiteral("bin/quenlowe")));
    EXPECT_TRUE(command.isSymLink());
    EXPECT_EQ(command.canonicalFilePath(), QFileInfo(own + QStringLiteral("/quenlowe")).canonicalFilePath());

    // The desktop entry passes the freedesktop check and names the command
    // and an icon of the hicolor theme, drawn at the size of its folder.
    const QString entry = Prefix(QStringLiteral("share/applications/quenlowe.desktop"));
    const sChildRun check = RunChild(QStringLiteral("desktop-file-validate"), {entry}, env);
    EXPECT_EQ(check.exitCode, 0) << check.out.toStdString() << check.err.toStdString();
    EXPECT_EQ(check.out + check.err, QString());
    TIniFile ini(entry);
    const QString section = QStringLiteral("Desktop Entry");
    EXPECT_EQ(ini.ReadString(section, QStringLiteral("Exec"), QString()), QStringLiteral("quenlowe"));
    const QString icon = ini.ReadString(section, QStringLiteral("Icon"), QString());
    int icons = 0;
    for (const int size : {16, 32, 48, 256}) {
        const QImage image(Prefix(QStringLiteral("share/icons/hicolor/%1x%1/apps/").arg(size)) + icon
                           + QStringLiteral(".png"));
        EXPECT_EQ(image.size(), QSize(size, size)) << size;
        icons += image.isNull() ? 0 : 1;
    }
    EXPECT_EQ(icons, 4);

    // Started through its command, the program finds its packs beside
    // itself, builds its window and closes cleanly; its first entry lists
    // its folder as installed.
    ASSERT_EQ(RunProgramAndTerminate(command.filePath()), 0);
    QStringList listed;
    for (const auto& [e, text] : ZippedLog()) {
        if (e.function != QStringLiteral("PrepareLogsStep1"))
            continue;
        const QString canonical = QFileInfo(own).canonicalFilePath();
        EXPECT_TRUE(text.contains(QStringLiteral("\r\nInstallDir=") + canonical + QStringLiteral("\r\n")));
        const QString head = QStringLiteral("InstallDirContent (") + canonical + QStringLiteral("):\r\n");
        const qsizetype from = text.indexOf(head);
        ASSERT_GE(from, 0);
        const qsizetype start = from + head.size();
        const QString listing = text.mid(start, text.indexOf(QStringLiteral("\r\n\r\n"), start) - start);
        for (const QString& line : listing.split(QStringLiteral("\r\n")))
            listed << line.section(QLatin1Char('\t'), 0, 0).mid(2); // less the ellipsis and "/"
    }
    listed.sort();
    EXPECT_EQ(listed.join(QLatin1Char(' ')), expected) << listed.join(QLatin1Char(' ')).toStdString();
}

} // namespace
