#include "lib/LibGenShell.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include "app/Logs.h"
#include "common/RecordingOpener.h"
#include "common/TestUtil.h"
#include "common/UserFolders.h"
#include "logread/LogReader.h"
#include "platform/IniFile.h"
#include "platform/LogLevels.h"
#include "platform/ShellOpen.h"
#include "platform/WinError.h"

namespace {

const auto* kUserFolders = ::testing::AddGlobalTestEnvironment(new testutil::TUserFoldersEnvironment);

using TFakeOpener = testutil::TRecordingOpener;

void WriteText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

std::vector<QString> LogEntries(const TLogs& logs)
{
    QFile file(logs.LogFileName());
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return logread::ReadLog(file.readAll(), false).entries;
}

// The desktop's associations, made by the test: only the user's folders and
// a system folder that holds the MIME database and no application.
class AssociationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* name : {"XDG_DATA_DIRS", "XDG_CONFIG_DIRS", "XDG_CURRENT_DESKTOP"})
            saved.append(qgetenv(name));
        if (QFileInfo(QStringLiteral("/usr/share/mime")).isDir())
            QFile::link(QStringLiteral("/usr/share/mime"), system.filePath(QStringLiteral("mime")));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(system.path()));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(system.path()));
        qunsetenv("XDG_CURRENT_DESKTOP");
        apps = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
        config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        WriteText(apps + QStringLiteral("/quenlowe-viewer.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Viewer\nIcon=viewer-icon\n"
                  "Exec=true --view %f \"--title=%c (100%%)\" %i\n");
        WriteText(apps + QStringLiteral("/quenlowe-gone.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Gone\nExec=/nonexistent/quenlowe-gone %U\n");
        WriteText(apps + QStringLiteral("/quenlowe-hidden.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Hidden\nHidden=true\nExec=true\n");
        WriteText(config + QStringLiteral("/mimeapps.list"),
                  "[Default Applications]\n"
                  "text/plain=quenlowe-gone.desktop;quenlowe-hidden.desktop;quenlowe-viewer.desktop;\n"
                  "image/png=quenlowe-gone.desktop\n");
        previous = SetShellOpener(&opener);
    }
    void TearDown() override
    {
        SetShellOpener(previous);
        QFile::remove(config + QStringLiteral("/mimeapps.list"));
        for (const char* name : {"quenlowe-viewer", "quenlowe-gone", "quenlowe-hidden"})
            QFile::remove(apps + u'/' + QLatin1String(name) + QStringLiteral(".desktop"));
        const char* names[] = {"XDG_DATA_DIRS", "XDG_CONFIG_DIRS", "XDG_CURRENT_DESKTOP"};
        for (int i = 0; i < 3; ++i) {
            if (saved[i].isNull())
                qunsetenv(names[i]);
            else
                qputenv(names[i], saved[i]);
        }
        gLogs = nullptr;
    }

    QTemporaryDir system;
    QString apps;
    QString config;
    QList<QByteArray> saved;
    TFakeOpener opener;
    TShellOpener* previous = nullptr;
};

TEST_F(AssociationTest, DefaultProgramOfATypeItsParentsOrNone)
{
    const QString viewer = QStandardPaths::findExecutable(QStringLiteral("true"));
    ASSERT_FALSE(viewer.isEmpty());
    // The first listed application that is installed and not hidden.
    EXPECT_EQ(GetDefaultProgram(QStringLiteral(".txt")), viewer);
    EXPECT_EQ(GetDefaultProgram(QStringLiteral("Notes.TXT")), viewer);
    // A C source is a kind of plain text.
    EXPECT_EQ(GetDefaultProgram(QStringLiteral("main.c")), viewer);
    EXPECT_EQ(GetDefaultProgram(QStringLiteral(".png")), QString()); // its only application is not installed
    EXPECT_EQ(GetDefaultProgram(QStringLiteral(".zzqq")), QString()); // an unknown type
    EXPECT_EQ(GetDefaultProgram(QString()), QString());
}

TEST_F(AssociationTest, OpeningWithTheDefaultProgramOrTheDesktop)
{
    QTemporaryDir logDir;
    TLogs logs(2, false, logDir.path());
    gLogs = &logs;
    const QString text = QStringLiteral("/data/My Notes/read me.txt");
    const QString image = QStringLiteral("/data/photo.png");

    EXPECT_FALSE(ExeDefaultProgramForFile(text, true));
    ASSERT_EQ(opener.programs.size(), 1);
    EXPECT_EQ(opener.programs[0], QStandardPaths::findExecutable(QStringLiteral("true")));
    EXPECT_EQ(opener.argumentLists[0], (QStringList{QStringLiteral("--view"), text,
                                                    QStringLiteral("--title=Viewer (100%)"), QStringLiteral("--icon"),
                                                    QStringLiteral("viewer-icon")}));
    EXPECT_TRUE(opener.documents.isEmpty());

    // No program for the type: the file is opened through the desktop, with a warning.
    EXPECT_FALSE(ExeDefaultProgramForFile(image, true));
    EXPECT_EQ(opener.documents, QStringList{image});
    const std::vector<QString> entries = LogEntries(logs);
    const logread::sLogEntry e = logread::ParseEntry(entries.back());
    EXPECT_EQ(e.level, QStringLiteral("Warning"));
    EXPECT_EQ(e.file, QStringLiteral("LibGen.cpp"));
    EXPECT_EQ(e.line, 2623);
    EXPECT_EQ(e.function, QStringLiteral("ExeDefaultProgramForFile"));
    EXPECT_EQ(e.description, QStringLiteral("Default program not found!"));
    EXPECT_TRUE(entries.back().endsWith(QStringLiteral("Dump: [") + image + QStringLiteral("]\r\n")));
    EXPECT_FALSE(entries.back().contains(QStringLiteral("GetLastError")));

    // Without the default program: always the desktop, no warning.
    const std::size_t count = LogEntries(logs).size();
    EXPECT_FALSE(ExeDefaultProgramForFile(text, false));
    EXPECT_EQ(opener.documents.size(), 2);
    EXPECT_EQ(opener.programs.size(), 1);
    EXPECT_EQ(LogEntries(logs).size(), count);

    opener.succeed = false;
    EXPECT_TRUE(ExeDefaultProgramForFile(text, false));
    EXPECT_TRUE(ExeDefaultProgramForFile(text, true));
}

// Desktop files as the desktop entry rules read them: the Exec value keeps
// its quotes for the Exec quoting, string escapes come first, keys keep
// their case, "#" starts a comment and localised keys are not the plain one.
// The program has a blank in its path.
TEST_F(AssociationTest, DesktopFilesFollowTheDesktopEntryRules)
{
    QTemporaryDir programs;
    const QString program = programs.path() + QStringLiteral("/My App/viewer");
    WriteText(program, "#!/bin/sh\n");
    ASSERT_TRUE(QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const QByteArray quoted = "\"" + QFile::encodeName(program) + "\"";
    const QString file = QStringLiteral("/data/My Notes/read me.txt");
    const QString desktop = apps + QStringLiteral("/quenlowe-viewer.desktop");
    const struct
    {
        const char* what;
        QByteArray lines; // after "[Desktop Entry]"
        QStringList arguments;
    } rows[] = {
        {"program and file quoted", "Exec=" + quoted + " \"%f\"\n", {file}},
        {"blanks around the equals sign", "Exec = " + quoted + " %f\n", {file}},
        {"quote, backtick, dollar and backslash in a quoted word",
         "Exec=" + quoted + " \"--title=a \\\"b\\\" \\\\$HOME \\\\`x\\\\` c:\\\\\\\\d\" %f\n",
         {QStringLiteral("--title=a \"b\" $HOME `x` c:\\d"), file}},
        {"string escapes before the Exec quoting", "Exec=" + quoted + " --name=a\\sb\\tc %f\n",
         {QStringLiteral("--name=a"), QStringLiteral("b"), QStringLiteral("c"), file}},
        {"field codes", "Exec=" + quoted + " %F --c %c --k %k 100%% %d %i\n",
         {file, QStringLiteral("--c"), QStringLiteral("Viewer"), QStringLiteral("--k"), desktop, QStringLiteral("100%"),
          QStringLiteral("--icon"), QStringLiteral("viewer-icon")}},
        {"URL field code", "Exec=" + quoted + " --open=%u\n",
         {QStringLiteral("--open=") + QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)}},
        {"no file field code", "Exec=" + quoted + " --new\n", {QStringLiteral("--new"), file}},
        {"keys keep their case, comments and localised keys are not read",
         "exec=/bin/false lower\n# Exec=/bin/false comment\nExec[fr]=/bin/false french\nExec=" + quoted
             + " %f\nExec=/bin/false second\n",
         {file}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        WriteText(desktop, "# A viewer\n[Desktop Entry]\nType=Application\nName=Viewer\nName[de]=Betrachter\n"
                           "Icon=viewer-icon\n"
                               + r.lines);
        sDefaultApp app;
        ASSERT_TRUE(FindDefaultApp(QStringLiteral(".txt"), app));
        EXPECT_EQ(app.program, program);
        EXPECT_EQ(app.name, QStringLiteral("Viewer"));
        EXPECT_EQ(DefaultAppArguments(app, file), r.arguments);
    }

    // The lists: a comment is no association, and a type is its own spelling.
    WriteText(config + QStringLiteral("/mimeapps.list"),
              "[Default Applications]\n# text/plain=quenlowe-viewer.desktop\n"
              "Text/Plain=quenlowe-viewer.desktop\n");
    sDefaultApp app;
    EXPECT_FALSE(FindDefaultApp(QStringLiteral(".txt"), app));
    WriteText(config + QStringLiteral("/mimeapps.list"),
              "[Added Associations]\nimage/png=quenlowe-gone.desktop\n[Default Applications]\n"
              "[Added Associations]\ntext/plain=quenlowe-viewer.desktop;\n");
    EXPECT_TRUE(FindDefaultApp(QStringLiteral(".txt"), app)) << "a group written twice is read as one";
}

TEST(DesktopEntries, ExecLinesAndFieldCodes)
{
    const struct { const char* exec; QStringList words; } rows[] = {
        {"app %f", {"app", "%f"}},
        {"  \"/opt/My App/run\"   --x\t%U ", {"/opt/My App/run", "--x", "%U"}},
        {"sh -c \"echo \\\"a\\\" \\$HOME \\\\ \\`\"", {"sh", "-c", "echo \"a\" $HOME \\ `"}},
        {"a \"\" b", {"a", "", "b"}},
        {"broken \"quote", {}},
        {"", {}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(SplitExecLine(QString::fromUtf8(r.exec)), r.words) << r.exec;

    sDefaultApp app;
    app.command = {QStringLiteral("prog"), QStringLiteral("%u"), QStringLiteral("--k=%k"), QStringLiteral("%d"),
                   QStringLiteral("%i")};
    app.desktopFile = QStringLiteral("/apps/prog.desktop");
    const QString file = QStringLiteral("/a b/c#d.txt");
    EXPECT_EQ(DefaultAppArguments(app, file),
              (QStringList{QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded), QStringLiteral("--k=/apps/prog.desktop")}));
    app.command = {QStringLiteral("prog"), QStringLiteral("--new-window")};
    EXPECT_EQ(DefaultAppArguments(app, file), (QStringList{QStringLiteral("--new-window"), file}));
}

TEST(ShortCut, NamedByTheFlagAndPointingAtTheTarget)
{
    QTemporaryDir dir;
    const QString target = testutil::WriteFile(dir, QStringLiteral("Report final.txt"), QByteArray("x"));
    EXPECT_EQ(CreateShortCut(dir.filePath(QStringLiteral("Report.txt")), target, 1), 0);
    EXPECT_EQ(CreateShortCut(dir.filePath(QStringLiteral("Report.txt")), target, 0), 0);
    EXPECT_EQ(CreateShortCut(dir.filePath(QStringLiteral(" odd\nname")), target, 1), 0); // no extension to drop

    const QString made = dir.filePath(QStringLiteral("Report.desktop"));
    ASSERT_TRUE(QFileInfo(made).isFile());
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("Report.txt.desktop"))).isFile());
    const TIniFile entry(made);
    const QString group = QStringLiteral("Desktop Entry");
    EXPECT_EQ(entry.ReadString(group, QStringLiteral("Type"), QString()), QStringLiteral("Link"));
    EXPECT_EQ(entry.ReadString(group, QStringLiteral("Name"), QString()), QStringLiteral("Report"));
    EXPECT_EQ(entry.ReadString(group, QStringLiteral("Comment"), QString()), dir.path() + u'/');
    EXPECT_EQ(QUrl(entry.ReadString(group, QStringLiteral("URL"), QString())).toLocalFile(), target);
    EXPECT_EQ(entry.ReadString(group, QStringLiteral("Icon"), QString()), QStringLiteral("text-plain"));

    // A name with a newline stays on its line, escaped.
    const TIniFile odd(dir.filePath(QStringLiteral(" odd\nname.desktop")));
    EXPECT_EQ(odd.ReadString(group, QStringLiteral("Name"), QString()), QStringLiteral("\\sodd\\nname"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 4); // no temporary left

    // A file that holds the name, a shortcut or the user's own, is never replaced.
    const QString other = testutil::WriteFile(dir, QStringLiteral("other.jpg"), QByteArray("y"));
    EXPECT_EQ(CreateShortCut(dir.filePath(QStringLiteral("Report.txt")), other, 1), 1);
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_EQ(QUrl(TIniFile(made).ReadString(group, QStringLiteral("URL"), QString())).toLocalFile(), target);
    const QString photo = testutil::WriteFile(dir, QStringLiteral("photo.desktop"), QByteArray("the user's"));
    EXPECT_EQ(CreateShortCut(dir.filePath(QStringLiteral("photo.jpg")), other, 1), 1);
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    QFile kept(photo);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("the user's"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 6); // no temporary left
}

TEST(ShortCut, AFailedWriteIsLoggedAndReported)
{
    QTemporaryDir dir;
    QTemporaryDir logDir;
    TLogs logs(2, false, logDir.path());
    gLogs = &logs;
    const QString link = dir.filePath(QStringLiteral("missing/Report.txt"));
    EXPECT_EQ(CreateShortCut(link, dir.filePath(QStringLiteral("x.txt")), 1), 1);
    gLogs = nullptr;
    const std::vector<QString> entries = LogEntries(logs);
    const logread::sLogEntry e = logread::ParseEntry(entries.back());
    EXPECT_EQ(e.level, QStringLiteral("Error"));
    EXPECT_EQ(e.line, 3107);
    EXPECT_EQ(e.function, QStringLiteral("CreateShortCut"));
    EXPECT_EQ(e.description, QStringLiteral("CreateShortCut failed!"));
    EXPECT_TRUE(entries.back().contains(QStringLiteral("GetLastError()=0x3: ")));
    EXPECT_TRUE(entries.back().contains(dir.filePath(QStringLiteral("missing/Report.desktop"))));
}

TEST(SymbolicLinkTest, LeavesNothingBehind)
{
    QTemporaryDir dir;
    EXPECT_EQ(TestSymbolicLink(dir.path(), 0), 0);
    EXPECT_EQ(TestSymbolicLink(dir.path(), 3), 0);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).isEmpty());
    EXPECT_EQ(TestSymbolicLink(dir.filePath(QStringLiteral("missing")), 0), ERROR_PATH_NOT_FOUND);
    const QString file = testutil::WriteFile(dir, QStringLiteral("file"), QByteArray());
    EXPECT_EQ(TestSymbolicLink(file, 0), ERROR_PATH_NOT_FOUND); // a file where a folder is expected
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
              QStringList{QStringLiteral("file")});
}

TEST(ThisPC, Names)
{
    EXPECT_EQ(GetThisPCName(true), QStringLiteral("::{20D04FE0-3AEA-1069-A2D8-08002B30309D}"));
    EXPECT_EQ(GetThisPCName(false), QStringLiteral("Computer"));
}

} // namespace
