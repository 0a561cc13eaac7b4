// The headless identical-files search run as a program on small trees.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "common/ImageMagick.h"
#include "common/JournalBytes.h"
#include "common/StoredProfiles.h"
#include "common/TestUtil.h"
#include "lib/LibSpec.h"
#include "platform/FileNameCodec.h"
#include "platform/Registry.h"
#include "scan/OptionTable.h"

namespace {

class FindIdenticalTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(root.isValid()); }

    QString P(const QString& relative) const { return root.path() + u'/' + relative; }
    void Write(const QString& relative, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(P(relative)).path());
        QFile file(P(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // "d" holds two copies of a folder ("one" and "two", whose files are
    // named otherwise) and a file of its own.
    void WriteFolderCopies()
    {
        Write(QStringLiteral("d/one/x"), testutil::PseudoRandomBytes(6000, 7));
        Write(QStringLiteral("d/one/sub/y"), testutil::PseudoRandomBytes(3000, 8));
        Write(QStringLiteral("d/two/renamed"), testutil::PseudoRandomBytes(6000, 7));
        Write(QStringLiteral("d/two/s/other"), testutil::PseudoRandomBytes(3000, 8));
        Write(QStringLiteral("d/lone"), testutil::PseudoRandomBytes(100, 9));
    }
    // The groups printed, one text per group with its paths relative to the
    // root, master first, joined by ",". The program runs as on a machine
    // without a display.
    // The environment given is added to the program's; its standard error
    // goes to errors when asked for.
    QStringList Run(const QStringList& arguments, int* code = nullptr,
                    const QProcessEnvironment& added = QProcessEnvironment(), QString* errors = nullptr)
    {
        QProcess process;
        // Another user's run: as root, the user "nobody" (whom a folder's
        // mode refuses as it refuses any user); as any other user, that user.
        QString program = QStringLiteral(FIND_IDENTICAL_PATH);
        QStringList given = arguments;
        if (asAnotherUser && ::geteuid() == 0) {
            given = QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                QStringLiteral("--clear-groups"), QStringLiteral("--"), program}
                    + arguments;
            program = QStringLiteral("setpriv");
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The settings store is the test's own, empty unless a test writes it.
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), P(QStringLiteral("config")));
        environment.insert(added);
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            environment.remove(QString::fromLatin1(name));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        // Arguments with bytes that are not UTF-8 reach the program byte for
        // byte: QProcess would hand it their text's UTF-8, so the child
        // started for it execs the program itself (in the working folder
        // given by its bytes, when one is).
        std::vector<QByteArray> words;
        std::vector<char*> argv;
        std::vector<QByteArray> variables;
        std::vector<char*> envp;
        const QByteArray cwd = workingFolder;
        if (!cwd.isEmpty()
            || std::any_of(given.begin(), given.end(), [](const QString& a) { return HasEscapedBytes(a); })) {
            for (const QString& text : QStringList{program} + given) {
                QByteArray bytes;
                EXPECT_TRUE(EncodeFileName(text, bytes)) << text.toStdString();
                words.push_back(bytes);
            }
            for (const QString& variable : environment.toStringList())
                variables.push_back(variable.toUtf8());
            for (QByteArray& word : words)
                argv.push_back(word.data());
            argv.push_back(nullptr);
            for (QByteArray& variable : variables)
                envp.push_back(variable.data());
            envp.push_back(nullptr);
            process.setChildProcessModifier([&argv, &envp, &cwd] {
                if (!cwd.isEmpty() && ::chdir(cwd.constData()) != 0)
                    ::_exit(126);
                ::execve(argv[0], argv.data(), envp.data());
                ::_exit(127);
            });
        }
        process.start(program, given);
        EXPECT_TRUE(process.waitForFinished(60000));
        if (code != nullptr)
            *code = process.exitCode();
        const QString error = QString::fromUtf8(process.readAllStandardError());
        if (code == nullptr) {
            EXPECT_EQ(process.exitCode(), 0) << error.toStdString();
        }
        if (errors != nullptr)
            *errors = error;
        QStringList groups;
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        for (const QString& block : out.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts)) {
            QStringList paths = block.split(u'\n', Qt::SkipEmptyParts);
            for (QString& path : paths)
                path = path.mid(root.path().size() + 1);
            groups.push_back(paths.join(u','));
        }
        return groups;
    }

    // "d/one/x" and "d/two/y" alike, "d/two/x" of the size and name of one
    // of them; the settings store of this process gets the profile "By
    // name", whose search groups the files by name and size alone.
    void WriteTreeAndProfileByName(std::uint64_t seed)
    {
        const QByteArray one = testutil::PseudoRandomBytes(3000, seed);
        Write(QStringLiteral("d/one/x"), one);
        Write(QStringLiteral("d/two/x"), testutil::PseudoRandomBytes(3000, seed + 1));
        Write(QStringLiteral("d/two/y"), one);
        sSearchOptions byName = DefaultSearchOptions();
        byName.Mode = 0;
        byName.SameContent = false;
        byName.FileName = {true, 0, 0};
        WriteProfileValues(QStringLiteral("By name"), testutil::ProfileValuesOf(byName), 0);
    }
    // Whether a run as another user can be made: as root, through setpriv.
    static bool AnotherUserCanRun()
    {
        return ::geteuid() != 0 || !QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty();
    }
    static QStringList Listing(const QString& folder) { return testutil::FolderListing(QFile::encodeName(folder)); }

    QTemporaryDir root;
    bool asAnotherUser = false;
    // The run's working folder, by its bytes; empty: the test's own.
    QByteArray workingFolder;
};

TEST_F(FindIdenticalTest, CopiesAreGroupedAndSameSizeDecoysAreNot)
{
    const QByteArray data = testutil::PseudoRandomBytes(9000, 1);
    Write(QStringLiteral("a/x"), data);
    Write(QStringLiteral("a/s/x3"), data);
    Write(QStringLiteral("b/x2"), data);
    for (int at : {0, 4500, 8999}) {
        QByteArray decoy = data;
        decoy[at] = char(decoy[at] ^ 0x55);
        Write(QStringLiteral("b/decoy%1").arg(at), decoy);
    }
    Write(QStringLiteral("a/same"), "short");
    Write(QStringLiteral("b/same"), "short");
    Write(QStringLiteral("b/other"), "other");
    const QStringList groups = Run({P(QStringLiteral("a")), P(QStringLiteral("b"))});
    ASSERT_EQ(groups.size(), 2) << groups.join(u'|').toStdString();
    EXPECT_TRUE(groups.contains(QStringLiteral("a/same,b/same")) || groups.contains(QStringLiteral("b/same,a/same")))
        << groups.join(u'|').toStdString();
    QStringList copies = groups.filter(QStringLiteral("x"));
    ASSERT_EQ(copies.size(), 1);
    QStringList members = copies[0].split(u',');
    std::sort(members.begin(), members.end());
    EXPECT_EQ(members, (QStringList{"a/s/x3", "a/x", "b/x2"}));

    // Properties only: same name and size, whatever the content.
    Write(QStringLiteral("b/x"), testutil::PseudoRandomBytes(9000, 2));
    const QStringList byName = Run({QStringLiteral("--properties"), P(QStringLiteral("a")), P(QStringLiteral("b"))});
    EXPECT_EQ(byName.size(), 2) << byName.join(u'|').toStdString();
    EXPECT_EQ(byName.filter(QStringLiteral("x")).size(), 1);
    EXPECT_EQ(byName.filter(QStringLiteral("x")).value(0).split(u',').size(), 2);
}

// Hard links, a file link and a folder given twice are one file each.
TEST_F(FindIdenticalTest, TwoPathsOfOneFileAreNeverCopies)
{
    const QByteArray data = testutil::PseudoRandomBytes(7000, 3);
    Write(QStringLiteral("a/x"), data);
    ASSERT_TRUE(QFile::link(P(QStringLiteral("a/x")), P(QStringLiteral("a/linked"))));
    ASSERT_EQ(::link(P(QStringLiteral("a/x")).toUtf8().constData(),
                     P(QStringLiteral("a/hard")).toUtf8().constData()),
              0);
    Write(QStringLiteral("b/copy"), data);
    const QStringList groups =
        Run({P(QStringLiteral("a")), P(QStringLiteral("b")), P(QStringLiteral("a")), P(QStringLiteral("a/"))});
    ASSERT_EQ(groups.size(), 1) << groups.join(u'|').toStdString();
    const QStringList members = groups[0].split(u',');
    EXPECT_EQ(members.size(), 2) << groups[0].toStdString();
    EXPECT_TRUE(members.contains(QStringLiteral("b/copy")));
    // The file is listed by its own path, never by the link.
    EXPECT_FALSE(members.contains(QStringLiteral("a/linked"))) << groups[0].toStdString();
}

// Standard error tells what the identification left out and why; a file of
// a system folder (the user's configuration folder, set inside the tree) is
// searched only with --system-folders, or with the system folder named.
TEST_F(FindIdenticalTest, TellsWhatWasLeftOut)
{
    const QByteArray data = testutil::PseudoRandomBytes(5000, 5);
    Write(QStringLiteral("t/x"), data);
    Write(QStringLiteral("t/.hidden"), data);
    Write(QStringLiteral("t/config/y"), data);
    ASSERT_EQ(::mkfifo(P(QStringLiteral("t/fifo")).toUtf8().constData(), 0600), 0);
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), P(QStringLiteral("t/config")));
    QString errors;
    EXPECT_EQ(Run({P(QStringLiteral("t"))}, nullptr, environment, &errors), QStringList());
    for (const char* line : {"left out, in a system folder (--system-folders walks them): 1\n",
                             "left out, hidden files: 1\n", "left out, not a regular file: 1\n",
                             "left out, already reached through another path: 0\n"})
        EXPECT_TRUE(errors.contains(QString::fromLatin1(line))) << line << errors.toStdString();
    EXPECT_FALSE(errors.contains(QStringLiteral("no file was admitted")));

    EXPECT_EQ(Run({QStringLiteral("--system-folders"), P(QStringLiteral("t"))}, nullptr, environment, &errors),
              QStringList{QStringLiteral("t/config/y,t/x")});
    EXPECT_TRUE(errors.contains(QStringLiteral("left out, in a system folder (--system-folders walks them): 0\n")));

    // The system folder named: searched.
    EXPECT_EQ(Run({P(QStringLiteral("t/config"))}, nullptr, environment, &errors), QStringList());
    EXPECT_TRUE(errors.contains(QStringLiteral("left out, in a system folder (--system-folders walks them): 0\n")));
    EXPECT_FALSE(errors.contains(QStringLiteral("no file was admitted"))) << errors.toStdString();

    // Nothing admitted at all: said plainly.
    Write(QStringLiteral("h/.x"), data);
    EXPECT_EQ(Run({P(QStringLiteral("h"))}, nullptr, environment, &errors), QStringList());
    EXPECT_TRUE(errors.contains(QStringLiteral("no file was admitted to the search"))) << errors.toStdString();
}

// The folders-view button pressed when the files search ends: the folder
// groups follow the file groups, master first, each path ending in "/"; the
// search's two modes print the same. The end-of-scan automation asking for
// the folder search at the same end as the button starts no second one.
TEST_F(FindIdenticalTest, FolderGroupsFollowTheFileGroups)
{
    WriteFolderCopies();
    const QStringList files = Run({P(QStringLiteral("d"))});
    ASSERT_EQ(files.size(), 2) << files.join(u'|').toStdString();
    const QStringList automation{QStringLiteral("--"), QStringLiteral("Profile=t"),
                                 QStringLiteral("SearchDuplFolders=yes")};
    for (const QString& mode : {QStringLiteral("--folders"), QStringLiteral("--folders-fast")}) {
        for (const bool asked : {false, true}) {
            SCOPED_TRACE(mode.toStdString() + (asked ? " with the automation" : ""));
            QString errors;
            QStringList arguments{mode, P(QStringLiteral("d"))};
            if (asked)
                arguments += automation;
            const QStringList groups = Run(arguments, nullptr, QProcessEnvironment(), &errors);
            EXPECT_EQ(groups, files + QStringList{QStringLiteral("d/two/,d/one/")}) << groups.join(u'|').toStdString();
            EXPECT_TRUE(errors.contains(QStringLiteral("left out of the folder search, not walked whole: 0\n")))
                << errors.toStdString();
        }
    }
}

// Two copies of a folder, each with a hidden sub-folder: the fast mode, which
// does not walk hidden folders, cannot offer them (nor the folder that holds
// them) and says how many folders it left out so; the normal mode walks
// them and finds the pair.
TEST_F(FindIdenticalTest, FoldersNotWalkedWholeAreCounted)
{
    WriteFolderCopies();
    Write(QStringLiteral("d/one/.cache/z"), testutil::PseudoRandomBytes(2000, 10));
    Write(QStringLiteral("d/two/.cache/z"), testutil::PseudoRandomBytes(2000, 10));
    struct sCase
    {
        const char* mode;
        bool pair;
        const char* leftOut;
    };
    const sCase cases[] = {
        {"--folders-fast", false, "left out of the folder search, not walked whole: 3\n"},
        {"--folders", true, "left out of the folder search, not walked whole: 0\n"},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.mode);
        QString errors;
        int code = -1;
        const QStringList groups =
            Run({QString::fromLatin1(c.mode), P(QStringLiteral("d"))}, &code, QProcessEnvironment(), &errors);
        EXPECT_EQ(code, 0) << errors.toStdString();
        EXPECT_EQ(groups.contains(QStringLiteral("d/two/,d/one/")), c.pair) << groups.join(u'|').toStdString();
        EXPECT_EQ(errors.count(QStringLiteral("left out of the folder search")), 1) << errors.toStdString();
        EXPECT_TRUE(errors.contains(QString::fromLatin1(c.leftOut))) << errors.toStdString();
    }
    // Without a folder search, no such line.
    QString errors;
    int code = -1;
    Run({P(QStringLiteral("d"))}, &code, QProcessEnvironment(), &errors);
    EXPECT_FALSE(errors.contains(QStringLiteral("left out of the folder search"))) << errors.toStdString();
}

// The program's own options after "--": with a profile, the end of the files
// search runs the folder search, then the end-of-scan automation once, whose
// close ends the run; without one, the same options change nothing.
TEST_F(FindIdenticalTest, AProfileRunsTheFolderSearchThenClosesByItself)
{
    WriteFolderCopies();
    const QStringList files = Run({P(QStringLiteral("d"))});
    ASSERT_EQ(files.size(), 2) << files.join(u'|').toStdString();

    QString errors;
    int code = -1;
    const QStringList automatic = Run({P(QStringLiteral("d")), QStringLiteral("--"), QStringLiteral("Profile=t"),
                                       QStringLiteral("SearchDuplFolders=yes"), QStringLiteral("AutoClose=yes")},
                                      &code, QProcessEnvironment(), &errors);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(automatic, files + QStringList{QStringLiteral("d/two/,d/one/")}) << automatic.join(u'|').toStdString();
    EXPECT_EQ(errors.count(QStringLiteral("closed by the end-of-scan automation")), 1) << errors.toStdString();

    const QStringList plain = Run({P(QStringLiteral("d")), QStringLiteral("--"),
                                   QStringLiteral("SearchDuplFolders=yes"), QStringLiteral("AutoClose=yes")},
                                  &code, QProcessEnvironment(), &errors);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(plain, files);
    EXPECT_FALSE(errors.contains(QStringLiteral("closed by"))) << errors.toStdString();
}

// "Profile=NAME" of the settings store gives the search the options of the
// program started with that profile (its settings too: here the defaults,
// which search hidden files), the flags given winning; a profile the store
// does not hold is said, and the driver's own options stand.
TEST_F(FindIdenticalTest, AProfileOfTheStoreGivesTheSearchItsOptions)
{
    const QByteArray one = testutil::PseudoRandomBytes(6000, 21);
    Write(QStringLiteral("d/one/x"), one);
    Write(QStringLiteral("d/two/x"), testutil::PseudoRandomBytes(6000, 22));
    Write(QStringLiteral("d/two/y"), one);
    Write(QStringLiteral("d/.h"), one);
    {
        const testutil::TStoreFileFor store(P(QStringLiteral("config/Quenlowe/Registry.db")));
        sSearchOptions byName = DefaultSearchOptions();
        byName.Mode = 0;
        byName.SameContent = false;
        byName.FileName = {true, 0, 0};
        WriteProfileValues(QStringLiteral("By name"), testutil::ProfileValuesOf(byName), 0);
        sSearchOptions content = DefaultSearchOptions();
        content.Mode = 0;
        WriteProfileValues(QStringLiteral("Content"), testutil::ProfileValuesOf(content), 0);
    }
    struct sCase
    {
        QStringList options;
        QStringList groups; // each group's paths sorted
        const char* said;
    };
    const sCase cases[] = {
        {{}, {QStringLiteral("d/one/x,d/two/y")}, nullptr},
        {{QStringLiteral("--"), QStringLiteral("Profile=Absent")}, {QStringLiteral("d/one/x,d/two/y")},
         "profile Absent: not in the settings store; the driver's own options stand"},
        {{QStringLiteral("--"), QStringLiteral("Profile=By name")}, {QStringLiteral("d/one/x,d/two/x")}, nullptr},
        {{QStringLiteral("--"), QStringLiteral("Profile=content")}, {QStringLiteral("d/.h,d/one/x,d/two/y")}, nullptr},
        {{QStringLiteral("--properties"), QStringLiteral("--"), QStringLiteral("Profile=Content")},
         {QStringLiteral("d/one/x,d/two/x")}, nullptr},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.options.join(u' ').toStdString());
        QString errors;
        int code = -1;
        QStringList groups =
            Run(QStringList{P(QStringLiteral("d"))} + c.options, &code, QProcessEnvironment(), &errors);
        EXPECT_EQ(code, 0) << errors.toStdString();
        for (QString& group : groups) {
            QStringList paths = group.split(u',');
            paths.sort();
            group = paths.join(u',');
        }
        EXPECT_EQ(groups, c.groups) << errors.toStdString();
        EXPECT_EQ(errors.contains(QStringLiteral("profile ")), c.said != nullptr) << errors.toStdString();
        if (c.said != nullptr) {
            EXPECT_TRUE(errors.split(u'\n').contains(QLatin1String(c.said))) << errors.toStdString();
        }
    }
}

// "Profile=NAME" never searches with settings it could not read, silently:
// each stored value is read by its name, alone, so one missing (a store
// written before its row was added, wherever the row stands) or damaged
// takes its own default, said on standard error, and the search keeps every
// other value: the settings that leave hidden files out, the profile's mode.
// A damaged value of the profile itself ends the run with 1 and one line,
// nothing searched, as the program started with it would not search. (The
// settings used to be ignored whole, silently, and the profile to stop.)
TEST_F(FindIdenticalTest, AProfilesStoreCostsOnlyWhatItCannotRead)
{
    const QByteArray one = testutil::PseudoRandomBytes(6000, 31);
    Write(QStringLiteral("d/one/x"), one);
    Write(QStringLiteral("d/two/y"), one);
    Write(QStringLiteral("d/.h"), one);
    struct sCase
    {
        const char* key; // below the program key
        const char* value;
        int damage; // 0 deleted, 1 a text written, 2 renamed
        int code;
        const char* said; // the line on standard error; null: none
    };
    const sCase cases[] = {
        {"Controls", "", 0, 0, nullptr},
        {"Controls", "NumMaxThreads", 0, 0, "settings store: Controls\\NumMaxThreads: missing, its default taken"},
        {"Controls", "DateFormat", 1, 0,
         "settings store: Controls\\DateFormat: an integer expected, a text found, its default taken"},
        {"Controls", "Trash", 0, 0, "settings store: Controls\\Trash: missing, its default taken"},
        {"Controls", "ScanHiddenFolders", 2, 0,
         "settings store: Controls\\ScanHiddenFolders: missing, its default taken"},
        {"ParamsExpert", "ImageMargin100Mode", 1, 0,
         "settings store: ParamsExpert\\ImageMargin100Mode: an integer expected, a text found, its default taken"},
        {"Profiles\\Content", "cmbAudioDuration", 0, 0,
         "settings store: Profiles\\Content\\cmbAudioDuration: missing, its default taken"},
        {"Profiles\\Content", "cbFileName", 1, 1,
         "profile Content: its value cbFileName is damaged (an integer expected, a text found); nothing searched"},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "\\" + c.value);
        {
            const testutil::TStoreFileFor store(P(QStringLiteral("config/Quenlowe/Registry.db")));
            TRegistry reg(KEY_ALL_ACCESS);
            reg.DeleteKey(QLatin1Char('\\') + GetRegistryKeyPath());
            sSearchOptions settings = DefaultSearchOptions();
            settings.ScanHiddenFiles = false;
            for (const eOptionStore key : {eOptionStore::Controls, eOptionStore::ParamsExpert}) {
                ASSERT_TRUE(reg.OpenKey(QLatin1Char('\\') + GetRegistryKeyPath()
                                            + (key == eOptionStore::Controls ? QStringLiteral("\\Controls")
                                                                             : QStringLiteral("\\ParamsExpert")),
                                        true));
                for (const sOptionRow* row : StoreRows(key)) {
                    const sOptionValue v = OptionValue(*row, settings);
                    if (v.isText)
                        reg.WriteString(QLatin1String(row->name), v.text);
                    else
                        reg.WriteInteger(QLatin1String(row->name), v.number);
                }
                reg.CloseKey();
            }
            sSearchOptions content = DefaultSearchOptions();
            content.Mode = 0;
            WriteProfileValues(QStringLiteral("Content"), testutil::ProfileValuesOf(content), 0);
            if (*c.value != 0) {
                ASSERT_TRUE(reg.OpenKey(QLatin1Char('\\') + GetRegistryKeyPath() + u'\\' + QLatin1String(c.key), false));
                const QString name = QLatin1String(c.value);
                if (c.damage == 1) {
                    reg.WriteString(name, QStringLiteral("1"));
                } else {
                    ASSERT_TRUE(reg.DeleteValue(name));
                    if (c.damage == 2)
                        reg.WriteInteger(name.left(name.size() - 1) + QChar(0x00E5), 0);
                }
            }
        }
        QString errors;
        int code = -1;
        QStringList groups = Run({P(QStringLiteral("d")), QStringLiteral("--"), QStringLiteral("Profile=Content")},
                                 &code, QProcessEnvironment(), &errors);
        EXPECT_EQ(code, c.code) << errors.toStdString();
        const QStringList lines = errors.split(u'\n', Qt::SkipEmptyParts);
        const QStringList store = lines.filter(QRegularExpression(QStringLiteral("^(settings store:|profile )")));
        EXPECT_EQ(store, c.said != nullptr ? QStringList{QLatin1String(c.said)} : QStringList())
            << errors.toStdString();
        if (c.code != 0) {
            EXPECT_TRUE(groups.isEmpty());
            continue;
        }
        ASSERT_EQ(groups.size(), 1) << groups.join(u'|').toStdString();
        QStringList paths = groups[0].split(u',');
        paths.sort();
        EXPECT_EQ(paths, (QStringList{"d/one/x", "d/two/y"}));
    }
}

// The exports the program's options ask for are written from the search's
// results, to a path taken whole; one that is not written ends
// the run with 6, and so do exports without a profile, which runs them.
TEST_F(FindIdenticalTest, ExportsAreWrittenOrTheRunSaysTheyWereNot)
{
    WriteFolderCopies();
    ASSERT_TRUE(QDir().mkpath(P(QStringLiteral("out/AutoClose=yes \"q\""))));
    const QString good = P(QStringLiteral("out/AutoClose=yes \"q\"/all,1.CSV"));
    QString errors;
    int code = -1;
    Run({P(QStringLiteral("d")), QStringLiteral("--"), QStringLiteral("Profile=t"),
         QStringLiteral("SearchDuplFolders=yes"), QStringLiteral("Export0=") + good},
        &code, QProcessEnvironment(), &errors);
    EXPECT_EQ(code, 0) << errors.toStdString();
    QFile file(good);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_TRUE(bytes.startsWith("\xFF\xFE"));
    const QStringList lines = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                                                 (bytes.size() - 2) / 2)
                                  .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // The header, the two folders of group 1, the four copies of files.
    ASSERT_EQ(lines.size(), 7) << lines.join(u'|').toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("1,") + P(QStringLiteral("d")))) << lines[1].toStdString();
    file.close();

    // Each export not written says which, where and why, on a line of its own.
    Run({P(QStringLiteral("d")), QStringLiteral("--"), QStringLiteral("Profile=t"),
         QStringLiteral("Export0=") + P(QStringLiteral("missing/out.csv")), QStringLiteral("Export1=") + good,
         QStringLiteral("Export2=") + P(QStringLiteral("out/list.txt"))},
        &code, QProcessEnvironment(), &errors);
    EXPECT_EQ(code, 6);
    EXPECT_TRUE(errors.contains(QStringLiteral("an export was not written"))) << errors.toStdString();
    const QStringList errorLines = errors.split(u'\n');
    EXPECT_TRUE(errorLines.contains(QStringLiteral("Export0 \"") + P(QStringLiteral("missing/out.csv")) +
                               QStringLiteral("\": no such folder")))
        << errors.toStdString();
    EXPECT_TRUE(errorLines.contains(QStringLiteral("Export2 \"") + P(QStringLiteral("out/list.txt")) +
                               QStringLiteral("\": unknown extension")))
        << errors.toStdString();
    EXPECT_EQ(errors.count(QStringLiteral("Export1")), 0) << errors.toStdString();

    Run({P(QStringLiteral("d")), QStringLiteral("--"), QStringLiteral("Export0=") + good}, &code,
        QProcessEnvironment(), &errors);
    EXPECT_EQ(code, 6);
    EXPECT_TRUE(errors.contains(QStringLiteral("no export was written"))) << errors.toStdString();

    QProcess help;
    help.start(QStringLiteral(FIND_IDENTICAL_PATH), {QStringLiteral("--help")});
    ASSERT_TRUE(help.waitForFinished(30000));
    const QString usage = QString::fromUtf8(help.readAllStandardOutput());
    for (const char* option : {"Profile=NAME", "gives the search its options", "SearchDuplFolders=yes", "Sort=WORD",
                               "Export0=FILE", "SelectCol=all|all-1", "AutoClose=yes", "6 an export"})
        EXPECT_TRUE(usage.contains(QString::fromLatin1(option))) << option << "\n" << usage.toStdString();
}

// SelectDir= selects the files of one folder: the exports of the selection
// hold the groups with a file there and no other, in each format.
TEST_F(FindIdenticalTest, ASelectionExportHoldsOnlyTheGroupsOfTheSelection)
{
    Write(QStringLiteral("s/a/1"), testutil::PseudoRandomBytes(5000, 1));
    Write(QStringLiteral("s/b/1"), testutil::PseudoRandomBytes(5000, 1));
    Write(QStringLiteral("s/b/2"), testutil::PseudoRandomBytes(4000, 2));
    Write(QStringLiteral("s/c/2"), testutil::PseudoRandomBytes(4000, 2));
    Write(QStringLiteral("s/c/3"), testutil::PseudoRandomBytes(3000, 3));
    Write(QStringLiteral("s/d/3"), testutil::PseudoRandomBytes(3000, 3));
    const QString json = P(QStringLiteral("selected.json"));
    const QString xml = P(QStringLiteral("selected.xml"));
    int code = -1;
    QString errors;
    const QStringList groups =
        Run({P(QStringLiteral("s")), QStringLiteral("--"), QStringLiteral("Profile=t"),
             QStringLiteral("SelectDir=") + P(QStringLiteral("s/b")), QStringLiteral("Export1=") + json,
             QStringLiteral("Export2=") + xml},
            &code, QProcessEnvironment(), &errors);
    EXPECT_EQ(code, 0) << errors.toStdString();
    ASSERT_EQ(groups.size(), 3) << groups.join(u'|').toStdString();
    const auto read = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    // The two groups of s/b's files, each with its file there alone.
    for (const QString& text : {read(json), read(xml)}) {
        EXPECT_EQ(text.count(QStringLiteral("GroupId")), 2) << text.toStdString();
        EXPECT_EQ(text.count(P(QStringLiteral("s/b"))), 2) << text.toStdString();
        EXPECT_FALSE(text.contains(P(QStringLiteral("s/d")))) << text.toStdString();
    }
}

// HideFilesAll takes the groups of files out of the results, as the files
// view's button does on a page: the folder groups alone are exported.
TEST_F(FindIdenticalTest, HideFilesAllLeavesTheFilesGroupsOutOfTheExports)
{
    WriteFolderCopies();
    const QString out = P(QStringLiteral("folders.csv"));
    const auto exported = [&](bool hide) {
        QStringList arguments = {P(QStringLiteral("d")), QStringLiteral("--"), QStringLiteral("Profile=t"),
                                 QStringLiteral("SearchDuplFolders=yes"), QStringLiteral("Export0=") + out};
        if (hide)
            arguments.push_back(QStringLiteral("HideFilesAll=yes"));
        int code = -1;
        QString errors;
        Run(arguments, &code, QProcessEnvironment(), &errors);
        EXPECT_EQ(code, 0) << errors.toStdString();
        QFile file(out);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2)
            .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    };
    // The header, the two folders, the four copies of files; then the
    // header and the folders alone.
    EXPECT_EQ(exported(false).size(), 7);
    const QStringList lines = exported(true);
    ASSERT_EQ(lines.size(), 3) << lines.join(u'|').toStdString();
    for (int i = 1; i < 3; ++i)
        EXPECT_TRUE(lines[i].contains(QStringLiteral(",one,")) || lines[i].contains(QStringLiteral(",two,")))
            << lines[i].toStdString();
}

// Folders beside the user's home are nobody else's: with the home at
// A/B/home (the temporary folder elsewhere), a tree at A/C is searched and
// nothing is left out as a system folder.
TEST_F(FindIdenticalTest, FoldersBesideTheHomeAreSearched)
{
    const QByteArray data = testutil::PseudoRandomBytes(3000, 21);
    Write(QStringLiteral("A/C/one"), data);
    Write(QStringLiteral("A/C/two"), data);
    ASSERT_TRUE(QDir().mkpath(P(QStringLiteral("A/B/home"))));
    ASSERT_TRUE(QDir().mkpath(P(QStringLiteral("tmp"))));
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("HOME"), P(QStringLiteral("A/B/home")));
    environment.insert(QStringLiteral("TMPDIR"), P(QStringLiteral("tmp")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), P(QStringLiteral("A/B/home/.config")));
    QString errors;
    QStringList groups = Run({P(QStringLiteral("A/C"))}, nullptr, environment, &errors);
    ASSERT_EQ(groups.size(), 1) << errors.toStdString();
    QStringList paths = groups[0].split(u',');
    paths.sort();
    EXPECT_EQ(paths, (QStringList{QStringLiteral("A/C/one"), QStringLiteral("A/C/two")}));
    EXPECT_TRUE(errors.contains(QStringLiteral("left out, in a system folder (--system-folders walks them): 0\n")))
        << errors.toStdString();
}

TEST_F(FindIdenticalTest, SecondRunWithItsWorkingFolderFindsTheCacheFilled)
{
    QTemporaryDir work;
    const QByteArray data = testutil::PseudoRandomBytes(20000, 4);
    Write(QStringLiteral("a/x"), data);
    Write(QStringLiteral("a/y"), data);
    const QStringList arguments = {QStringLiteral("--work"), work.path(), QStringLiteral("--threads"),
                                   QStringLiteral("2"), QStringLiteral("--hash"), QStringLiteral("3"),
                                   P(QStringLiteral("a"))};
    const QStringList first = Run(arguments);
    ASSERT_EQ(first.size(), 1);
    EXPECT_FALSE(QDir(work.path() + QStringLiteral("/DB")).isEmpty());
    EXPECT_EQ(Run(arguments), first);
}

// What a script gives that an option cannot hold ends the run with 1 and
// one line on standard error naming the option and what it takes, before
// anything is searched, never a hang or a silent 0; what the options hold
// runs the search. "@x" stands for the path of x below the test's folder,
// "%3" in a line for the folder itself.
TEST_F(FindIdenticalTest, ValuesTheDriverCannotTakeEndTheRunWithOneLine)
{
    const QByteArray one = testutil::PseudoRandomBytes(3000, 41);
    Write(QStringLiteral("d/x"), one);
    Write(QStringLiteral("d/y"), one);
    struct sCase
    {
        QStringList arguments;
        int code;
        const char* said; // the one line of standard error; null: the search ran
    };
    const char* const threads = "a whole number from 0 to 1024 expected";
    const char* const level = "the level of a media search (--images, --videos or --audio) expected";
    const sCase cases[] = {
        {{"--threads", "abc"}, 1, "--threads abc: %1"},
        {{"--threads", "-5"}, 1, "--threads -5: %1"},
        {{"--threads", "99999999999"}, 1, "--threads 99999999999: %1"},
        {{"--device-threads", "x"}, 1, "--device-threads x: %1"},
        {{"--hash", "9"}, 1, "--hash 9: a whole number from 1 to 4 expected"},
        {{"--hash", "abc"}, 1, "--hash abc: a whole number from 1 to 4 expected"},
        {{"--hold-workers", "x"}, 1, "--hold-workers x: a whole number from 0 to 2147483647 expected"},
        {{"--audio", "--sensitivity", "abc"}, 1, "--sensitivity abc: a whole number from 0 to 5 expected"},
        {{"--audio", "--sensitivity", "-1"}, 1, "--sensitivity -1: a whole number from 0 to 5 expected"},
        {{"--audio", "--sensitivity", "99"}, 1, "--sensitivity 99: a whole number from 0 to 5 expected"},
        {{"--sensitivity", "2"}, 1, "--sensitivity 2: %2"},
        {{"--folders", "--folders-fast"}, 1, "--folders and --folders-fast exclude each other"},
        {{"--threads", "abc", "--threads", "2"}, 1, "--threads abc: %1"},
        {{"--rotations"}, 1, "--rotations: an image search (--images) expected"},
        {{"--videos", "--durations", "--negatives"}, 1, "--negatives: an image search (--images) expected"},
        {{"--durations"}, 1, "--durations: a video or audio search (--videos or --audio) expected"},
        {{"--images", "--durations"}, 1, "--durations: a video or audio search (--videos or --audio) expected"},
        {{"--properties", "--images"}, 1, "--properties: a search of identical files, not of media expected"},
        {{"--images", "--folders"}, 1, "--folders: a search of identical files, not of media expected"},
        {{"--option", "lFileSizeMin=abc"}, 1, "--option lFileSizeMin=abc: a whole number expected"},
        {{"--option", "leDateFrom=abc"}, 1, "--option leDateFrom=abc: a date dd/mm/yyyy expected"},
        {{"--option", "No\nSuch=1"}, 1, "--option No\\nSuch=1: no option of the search named No\\nSuch"},
        // The folders searched and the working folder; an empty one is
        // none, never the folder the run stands in.
        {{"@none"}, 1, "no such folder: %3/none"},
        {{"@d/x/sub"}, 1, "no such folder: %3/d/x/sub"},
        {{""}, 1, "no such folder: "},
        {{"--work", ""}, 1, "--work : a folder the cache database can be made in expected"},
        {{"--device", "phone="}, 1, "--device takes NAME=FOLDER"},
        {{"--images", "--crash-on", ""}, 1, "--crash-on : a file name expected"},
        {{"--", "Export1="}, 1, "Export1=: a value expected"},
        {{"--work", "@d/x"}, 1, "--work %3/d/x: a folder the cache database can be made in expected"},
        {{"--work", "@d/x/sub"}, 1, "--work %3/d/x/sub: a folder the cache database can be made in expected"},
        {{"--work", "/proc"}, 1, "--work /proc: a folder the cache database can be made in expected"},
        // The program's options, read as the program reads them.
        {{"--", "Profile="}, 1, "Profile=: a value expected"},
        {{"--", "NoSuchOption=1"}, 1, "NoSuchOption=1: no program option named NoSuchOption"},
        {{"--", "profile=x"}, 1, "profile=x: no program option named profile (Profile is spelt with its case)"},
        {{"--", "AutoClose"}, 1, "AutoClose: AutoClose=yes expected"},
        {{"--", "AutoClose=no"}, 1, "AutoClose=no: AutoClose=yes expected"},
        {{"--", "SelectCol=3"}, 1, "SelectCol=3: all or all-1 expected"},
        {{"--", "Profile=a", "Profile=b"}, 1, "Profile=b: Profile given before"},
        {{"--", "Sort=size"}, 1,
         "Sort=size: one of filesize, filedate, fileext, pathfilename, filename, quality, bitrate, duration, rate, "
         "dimension expected"},
        {{"--option", "cbFileName=7"}, 1, "--option cbFileName=7: a whole number from 0 to 1 expected"},
        {{"--option", "cbFileName=1\n"}, 1, "--option cbFileName=1\\n: a whole number from 0 to 1 expected"},
        {{"--option", "tbSensibility=9"}, 1, "--option tbSensibility=9: a whole number from 0 to 6 expected"},
        {{"--option", "eFileName=2147483647"}, 1,
         "--option eFileName=2147483647: a whole number from 0 to 10 expected"},
        {{"--option", "FileSizeSlowMin=-1"}, 1,
         "--option FileSizeSlowMin=-1: a whole number from 0 to 2147483647 expected"},
        // A profile the store does not hold says so only once the flags stand.
        {{"--option", "eFileName=-5", "--", "Profile=Absent"}, 1,
         "--option eFileName=-5: a whole number from 0 to 10 expected"},
        {{"--threads", "2", "--device-threads", "2", "--hash", "1", "--hold-workers", "2147483647"}, 0, nullptr},
        {{"--option", "cbFileName=1", "--option", "eFileName=10", "--option", "FileSizeSlowMin=0"}, 0, nullptr},
    };
    // The runs stand in a folder of copies, which an empty folder taken for
    // the one the run stands in would group.
    Write(QStringLiteral("here/x"), one);
    Write(QStringLiteral("here/y"), one);
    workingFolder = QFile::encodeName(P(QStringLiteral("here")));
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        QStringList arguments = c.arguments;
        for (QString& argument : arguments)
            if (argument.startsWith(u'@'))
                argument = P(argument.mid(1));
        const qsizetype dashes = arguments.indexOf(QStringLiteral("--"));
        arguments.insert(dashes < 0 ? arguments.size() : dashes, P(QStringLiteral("d")));
        int code = -1;
        QString errors;
        const QStringList groups = Run(arguments, &code, QProcessEnvironment(), &errors);
        EXPECT_EQ(code, c.code) << errors.toStdString();
        if (c.said == nullptr) {
            ASSERT_EQ(groups.size(), 1) << errors.toStdString();
            QStringList paths = groups[0].split(u',');
            paths.sort();
            EXPECT_EQ(paths, (QStringList{QStringLiteral("d/x"), QStringLiteral("d/y")}));
            continue;
        }
        const QString said = QString::fromUtf8(c.said)
                                 .replace(QStringLiteral("%1"), QLatin1StringView(threads))
                                 .replace(QStringLiteral("%2"), QLatin1StringView(level))
                                 .replace(QStringLiteral("%3"), root.path());
        EXPECT_EQ(errors, said + u'\n');
        EXPECT_TRUE(groups.isEmpty());
    }
}

// Every input of a run is searched or refused before anything is searched,
// with one line naming it and why: a file given as a folder, a folder its
// user cannot read or reach, a settings store that is there and cannot be
// read (never taken for none), and each switch of the option table's rows
// given without its kind of search. A store its user may read in a folder
// it cannot write is read. Every path printed, in a group, a "failed:"
// line or a refusal, stands on one line whatever its name holds (a line
// break, a carriage return, a backslash, a tab, bytes that are not UTF-8)
// and reads back to its bytes. A folder named is searched even inside a
// system folder (the user's configuration folder), whose system folders
// below it are left out as with the home named, identical and media
// searches alike. The rows marked run as another user (as root, "nobody"),
// whom the modes refuse; "@x" stands for the path of x below the test's
// folder, "%3" in a line for the folder itself.
TEST_F(FindIdenticalTest, EachInputIsSearchedOrRefusedByName)
{
    // Names of every kind of byte, a copy in each: one holds a line break
    // followed by the path of another folder's file ("k/precious", of other
    // content), which a line of its own would make a member of the group.
    const QByteArray copy = testutil::PseudoRandomBytes(4000, 71);
    const QByteArray rootBytes = QFile::encodeName(root.path());
    const QList<QByteArray> odd = {"n/a\nb", "n/c\rd", "n/e\\f", "n/g\th", "n/\xE9\xFF", "n/plain",
                                   "n/q\n" + rootBytes + "/k/precious"};
    for (const QByteArray& name : odd) {
        const QString path = DecodeFileName(rootBytes + '/' + name);
        ASSERT_TRUE(QDir().mkpath(DecodeFileName(rootBytes + '/' + name.left(name.lastIndexOf('/')))));
        QByteArray bytes;
        ASSERT_TRUE(EncodeFileName(path, bytes));
        ASSERT_TRUE(testutil::WriteBytes(bytes, copy));
    }
    Write(QStringLiteral("k/precious"), testutil::PseudoRandomBytes(4000, 72));
    // Two of a size, one its reader cannot read: its reading fails.
    Write(QStringLiteral("f/ok"), testutil::PseudoRandomBytes(3000, 73));
    const QByteArray unreadable = rootBytes + "/f/l\n\\\xE9";
    ASSERT_TRUE(testutil::WriteBytes(unreadable, testutil::PseudoRandomBytes(3000, 74)));
    ASSERT_EQ(::chmod(unreadable.constData(), 0), 0);
    // A home whose configuration folder holds a folder of two copies of a
    // picture, and two copies of another picture of its own.
    for (const auto& [seed, first, second] :
         {std::tuple{1, "h/.config/app/p1.jpg", "h/.config/app/p2.jpg"}, std::tuple{2, "h/x.jpg", "h/y.jpg"}}) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(P(QLatin1String(first))).path()));
        const QString error = testutil::RunConvert({QStringLiteral("-seed"), QString::number(seed),
                                                    QStringLiteral("-size"), QStringLiteral("320x240"),
                                                    QStringLiteral("plasma:fractal"), P(QLatin1String(first))});
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        ASSERT_TRUE(QFile::copy(P(QLatin1String(first)), P(QLatin1String(second))));
    }

    const QString store = P(QStringLiteral("config/Quenlowe/Registry.db"));
    {
        const testutil::TStoreFileFor written(store);
        WriteTreeAndProfileByName(51);
    }
    ASSERT_TRUE(QDir().mkpath(P(QStringLiteral("locked/below"))));
    // Another user reaches the test's folders and writes its own cache.
    ASSERT_EQ(::chmod(QFile::encodeName(root.path()).constData(), 0755), 0);
    const auto mode = [this](const char* relative, mode_t bits) {
        return ::chmod(QFile::encodeName(P(QLatin1String(relative))).constData(), bits) == 0;
    };
    // The store's folder (another account's, which its reader may read
    // and search but not write: 0755) and file (0644: readable by all).
    const auto storeModes = [&](mode_t folder, mode_t file) {
        return mode("config/Quenlowe/Registry.db", file) && mode("config/Quenlowe", folder);
    };
    struct sCase
    {
        const char* what;
        QStringList arguments;
        std::function<bool()> prepare; // made before the run and undone after it (modes)
        std::function<bool()> undo;
        bool anotherUser;
        int code;
        // The one line of standard error; null: the search ran. With code 0,
        // a line that standard error holds besides others.
        const char* said;
        const char* groups = nullptr; // with code 0: its groups, sorted, each group's paths sorted
        const char* home = nullptr; // the folder whose ".config" is the run's configuration folder
    };
    const auto none = [] { return true; };
    // A working folder whose cache table name is taken by what make makes.
    const auto cacheTable = [this](const char* table, const std::function<bool(const QString&)>& make) {
        return QDir().mkpath(P(QStringLiteral("work/DB")))
               && make(P(QStringLiteral("work/DB/")) + QLatin1String(table) + QStringLiteral(".dbl"));
    };
    const auto fifo = [](const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; };
    const auto linkToZero = [](const QString& path) { return QFile::link(QStringLiteral("/dev/zero"), path); };
    const auto dropWork = [this] { return QDir(P(QStringLiteral("work"))).removeRecursively(); };
    std::vector<sCase> cases = {
        {"a file as a folder", {"@d/two/y"}, none, none, false, 1, "not a folder: %3/d/two/y"},
        {"a folder that cannot be read", {"@locked"}, [&] { return mode("locked", 0); },
         [&] { return mode("locked", 0755); }, true, 1, "folder cannot be read: %3/locked (permission denied)"},
        {"a folder below one that cannot be searched", {"@locked/below"}, [&] { return mode("locked", 0); },
         [&] { return mode("locked", 0755); }, true, 1,
         "folder cannot be reached: %3/locked/below (permission denied)"},
        {"a store in a folder its reader cannot write", {"@d", "--", "Profile=By name"},
         [&] { return storeModes(0555, 0644); }, [&] { return storeModes(0700, 0600); }, true, 0, nullptr,
         "d/one/x,d/two/x"},
        {"a store its reader cannot read", {"@d", "--", "Profile=By name"}, [&] { return storeModes(0755, 0); },
         [&] { return storeModes(0700, 0600); }, true, 1,
         "settings store: %3/config/Quenlowe/Registry.db: permission denied; nothing searched"},
        {"a store in a folder its reader cannot reach", {"@d", "--", "Profile=By name"},
         [&] { return storeModes(0, 0644); }, [&] { return storeModes(0700, 0600); }, true, 1,
         "settings store: %3/config/Quenlowe/Registry.db: permission denied; nothing searched"},
        // Names of any bytes, each on one line.
        {"names of any bytes in a group", {"@n"}, none, none, false, 0, nullptr,
         "n/\\xe9\\xff,n/a\\nb,n/c\\x0dd,n/e\\\\f,n/g\\x09h,n/plain,n/q\\n%3/k/precious"},
        {"a name in a line of a file whose reading failed", {"@f"}, none, none, true, 0,
         "failed: %3/f/l\\n\\\\\\xe9", ""},
        {"a name refused", {DecodeFileName(QByteArray("@no\n\r\\\t\xE9\xFF"))}, none, none, false, 1,
         "no such folder: %3/no\\n\\x0d\\\\\\x09\\xe9\\xff"},
        // A folder named inside a system folder is searched; the system
        // folders below one named are not, unless asked for.
        {"a folder named inside the configuration folder", {"@h/.config/app"}, none, none, false, 0, nullptr,
         "h/.config/app/p1.jpg,h/.config/app/p2.jpg", "h"},
        {"the same folder in a search of images", {"--images", "@h/.config/app"}, none, none, false, 0, nullptr,
         "h/.config/app/p1.jpg,h/.config/app/p2.jpg", "h"},
        {"the home named", {"--option", "ScanHiddenFolders=1", "@h"}, none, none, false, 0,
         "left out, in a system folder (--system-folders walks them): 2", "h/x.jpg,h/y.jpg", "h"},
        {"the home named in a search of images", {"--images", "--option", "ScanHiddenFolders=1", "@h"}, none, none,
         false, 0, "left out, in a system folder (--system-folders walks them): 2", "h/x.jpg,h/y.jpg", "h"},
        {"the home named with its system folders", {"--system-folders", "--option", "ScanHiddenFolders=1", "@h"},
         none, none, false, 0, nullptr, "h/.config/app/p1.jpg,h/.config/app/p2.jpg|h/x.jpg,h/y.jpg", "h"},
        {"a folder in the store's place", {"@d", "--", "Profile=By name"},
         [&] {
             return QFile::rename(store, store + QStringLiteral(".kept")) && QDir().mkdir(store);
         },
         [&] { return QDir().rmdir(store) && QFile::rename(store + QStringLiteral(".kept"), store); }, false, 1,
         "settings store: %3/config/Quenlowe/Registry.db: a folder, not a file; nothing searched"},
        {"a journal of another format version beside the store", {"@d", "--", "Profile=By name"},
         [&] {
             testutil::sJournalHeader header;
             header.version = 3007001;
             QFile journal(store + QStringLiteral("-wal"));
             return journal.open(QIODevice::WriteOnly)
                    && journal.write(testutil::MakeJournal(header, {{1, 1, QByteArray()}})) > 32;
         },
         [&] { return QFile::remove(store + QStringLiteral("-wal")); }, false, 1,
         "settings store: %3/config/Quenlowe/Registry.db: its journal %3/config/Quenlowe/Registry.db-wal: of "
         "another format version (3007001); nothing searched"},
        {"the test hook of a media search without media", {"--crash-on", "x"}, none, none, false, 1,
         "--crash-on: a media search (--images, --videos or --audio) expected"},
        // A cache table that is not a file is set aside as a damaged one,
        // and the search runs.
        {"a fifo as the cache's first table", {"--work", "@work", "@d"}, [&] { return cacheTable("TA", fifo); },
         dropWork, false, 0, nullptr, "d/one/x,d/two/y"},
        {"a link to a device as the cache's first table", {"--work", "@work", "@d"},
         [&] { return cacheTable("TA", linkToZero); }, dropWork, false, 0, nullptr, "d/one/x,d/two/y"},
        {"a folder as a cache table", {"--work", "@work", "@d"},
         [&] { return cacheTable("TF", [](const QString& path) { return QDir().mkpath(path); }); }, dropWork, false,
         0, nullptr, "d/one/x,d/two/y"},
    };
    // Each switch of the option table's rows that belongs to some kinds of
    // search, given in a search of none of them: identical files, or
    // images for a switch of identical files.
    QStringList switches;
    for (const sOptionRow& row : OptionRows()) {
        if (row.flag == nullptr || row.searched == eSearchKind::Any || switches.contains(QLatin1String(row.flag->name)))
            continue;
        switches << QLatin1String(row.flag->name);
        QStringList arguments{QStringLiteral("--") + QLatin1String(row.flag->name)};
        if ((row.searched & eSearchKind::Identical) != 0)
            arguments.prepend(QStringLiteral("--images"));
        cases.push_back({row.flag->name, arguments, none, none, false, 1, nullptr});
    }
    ASSERT_GE(switches.size(), 5) << switches.join(u' ').toStdString();

    QStringList skipped;
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.anotherUser && !AnotherUserCanRun()) {
            skipped << QLatin1String(c.what);
            continue;
        }
        QStringList arguments = c.arguments;
        for (QString& argument : arguments)
            if (argument.startsWith(u'@'))
                argument = P(argument.mid(1));
        if (!arguments.contains(QStringLiteral("@d")) && !arguments.contains(P(QStringLiteral("d")))
            && arguments.filter(QRegularExpression(QStringLiteral("^/"))).isEmpty()) {
            const qsizetype dashes = arguments.indexOf(QStringLiteral("--"));
            arguments.insert(dashes < 0 ? arguments.size() : dashes, P(QStringLiteral("d")));
        }
        QProcessEnvironment environment;
        if (c.home != nullptr)
            environment.insert(QStringLiteral("XDG_CONFIG_HOME"), P(QLatin1String(c.home) + QStringLiteral("/.config")));
        ASSERT_TRUE(c.prepare());
        asAnotherUser = c.anotherUser;
        int code = -1;
        QString errors;
        QStringList groups = Run(arguments, &code, environment, &errors);
        asAnotherUser = false;
        ASSERT_TRUE(c.undo());
        EXPECT_EQ(code, c.code) << errors.toStdString();
        const QString said =
            c.said != nullptr ? QString::fromUtf8(c.said).replace(QStringLiteral("%3"), root.path()) : QString();
        // Each path printed names its file by its bytes.
        for (const QString& group : groups)
            for (const QString& path : group.split(u',')) {
                const QByteArray file = rootBytes + '/' + testutil::ReadOneLineName(path.toUtf8());
                struct stat facts;
                EXPECT_EQ(::lstat(file.constData(), &facts), 0) << path.toStdString();
            }
        if (c.code == 0) {
            for (QString& group : groups) {
                QStringList paths = group.split(u',');
                paths.sort();
                group = paths.join(u',');
            }
            groups.sort();
            EXPECT_EQ(groups.join(u'|').toStdString(),
                      QString::fromUtf8(c.groups).replace(QStringLiteral("%3"), root.path()).toStdString())
                << errors.toStdString();
            EXPECT_FALSE(errors.contains(QStringLiteral("nothing searched")) || errors.contains(QStringLiteral("profile ")))
                << errors.toStdString();
            if (c.said != nullptr) {
                EXPECT_TRUE(errors.split(u'\n').contains(said)) << errors.toStdString();
            }
            if (said.startsWith(QStringLiteral("failed: "))) {
                EXPECT_EQ(testutil::ReadOneLineName(said.mid(8).toUtf8()), unreadable);
            }
            continue;
        }
        EXPECT_TRUE(groups.isEmpty());
        if (c.said != nullptr) {
            EXPECT_EQ(errors.toStdString(), (said + u'\n').toStdString());
            if (said.startsWith(QStringLiteral("no such folder: "))) {
                QByteArray given;
                ASSERT_TRUE(EncodeFileName(arguments.front(), given));
                EXPECT_EQ(testutil::ReadOneLineName(said.mid(16).toUtf8()), given);
            }
            continue;
        }
        // A switch of the table: its line names the kinds it belongs to.
        const sOptionRow* row = nullptr;
        for (const sOptionRow& r : OptionRows())
            if (r.flag != nullptr && QLatin1String(r.flag->name) == QLatin1String(c.what))
                row = &r;
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(errors.startsWith(QStringLiteral("--") + QLatin1String(c.what) + QStringLiteral(": "))
                    && errors.endsWith(QStringLiteral(" expected\n")) && errors.count(u'\n') == 1)
            << errors.toStdString();
        std::uint8_t kinds = 0;
        for (const sOptionRow& r : OptionRows())
            if (r.flag != nullptr && QLatin1String(r.flag->name) == QLatin1String(c.what))
                kinds |= r.searched;
        for (const auto& [kind, flag] : {std::pair{eSearchKind::Images, "--images"},
                                         std::pair{eSearchKind::Videos, "--videos"},
                                         std::pair{eSearchKind::Audio, "--audio"}})
            EXPECT_EQ(errors.contains(QLatin1String(flag)), (kinds & kind) != 0) << errors.toStdString();
        EXPECT_EQ(errors.contains(QStringLiteral("identical files")), (kinds & eSearchKind::Identical) != 0)
            << errors.toStdString();
    }
    // Qt's removal of the test's folder would lose the names that are not UTF-8.
    for (const char* folder : {"/n", "/f"})
        testutil::RemoveBytesTree(rootBytes + folder);
    if (!skipped.isEmpty())
        GTEST_SKIP() << "no other user to run as: " << skipped.join(QStringLiteral(", ")).toStdString();
}

// Every line the driver prints is one line to a reader that knows every
// Unicode line end (as Python's str.splitlines() does), whatever the names
// it prints and the values it is given hold: the next line, the C1
// controls and the line and paragraph separators are escaped as the
// control characters are, and so is every format character, which would
// make a name show another text ("a", U+202E, "gpj.exe" shows as
// "aexe.jpg"). A name whose next line is followed by the path of another
// folder's file forges no member of a group; a profile's name, an option, a
// folder, a number and a program option given, each said on one line that
// reads back to what was given.
TEST_F(FindIdenticalTest, EveryLineItPrintsIsOneLineToEveryReader)
{
    const QByteArray copy = testutil::PseudoRandomBytes(4000, 81);
    const QByteArray rootBytes = QFile::encodeName(root.path());
    const QList<QByteArray> odd = {"u/a\xC2\x85" "b", "u/c\xE2\x80\xA8" "d", "u/e\xE2\x80\xA9" "f",
                                   "u/g\xC2\x80h\xC2\x9Fi\x0Bj\x0C", "u/q\xC2\x85" + rootBytes + "/k/precious",
                                   // The format characters: U+202E; U+200B, U+FEFF, U+2066, U+200F,
                                   // U+061C; tags U+E0001, U+E0041, U+E007F.
                                   "u/a\xE2\x80\xAEgpj.exe",
                                   "u/z\xE2\x80\x8B\xEF\xBB\xBF\xE2\x81\xA6\xE2\x80\x8F\xD8\x9Cw",
                                   "u/t\xF3\xA0\x80\x81\xF3\xA0\x81\x81\xF3\xA0\x81\xBF"};
    for (const QByteArray& name : odd) {
        ASSERT_TRUE(QDir().mkpath(DecodeFileName(rootBytes + '/' + name.left(name.lastIndexOf('/')))));
        ASSERT_TRUE(testutil::WriteBytes(rootBytes + '/' + name, copy));
    }
    Write(QStringLiteral("k/precious"), testutil::PseudoRandomBytes(4000, 82));
    // A profile of the store whose name holds a line separator, one value of
    // it damaged.
    const QString store = P(QStringLiteral("config/Quenlowe/Registry.db"));
    const QString damaged = QStringLiteral("d\u2028amaged");
    {
        const testutil::TStoreFileFor written(store);
        WriteProfileValues(damaged, testutil::ProfileValuesOf(DefaultSearchOptions()), 0);
        TRegistry reg(KEY_ALL_ACCESS);
        ASSERT_TRUE(reg.OpenKey(ProfilesKeyPath() + u'\\' + damaged, false));
        reg.WriteInteger(QStringLiteral("cbFileName"), 7);
    }

    // No character of a line shows another text.
    const auto showsAnother = [](const QString& line) {
        const QList<uint> characters = line.toUcs4();
        return std::any_of(characters.begin(), characters.end(), [](uint c) {
            return QChar::category(c) == QChar::Other_Format || (c >= 0xE0000 && c <= 0xE007F);
        });
    };
    // The groups: each path a line of its own, read back to a file of the
    // copies, the file forged never among them.
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), P(QStringLiteral("config")));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(FIND_IDENTICAL_PATH), {P(QStringLiteral("u"))});
        ASSERT_TRUE(process.waitForFinished(60000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        const QStringList lines = testutil::UnicodeLines(out);
        ASSERT_EQ(lines.size(), odd.size()) << out.toStdString();
        QList<QByteArray> read;
        for (const QString& line : lines) {
            EXPECT_FALSE(showsAnother(line)) << line.toStdString();
            read << testutil::ReadOneLineName(line.toUtf8());
        }
        QList<QByteArray> expected;
        for (const QByteArray& name : odd)
            expected << rootBytes + '/' + name;
        std::sort(read.begin(), read.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(read, expected) << out.toStdString();
    }

    // The values given: the line that names each, as the run prints it
    // ("%3" the test's folder); the run's code.
    struct sCase
    {
        QStringList arguments;
        int code;
        QString said;
    };
    const sCase cases[] = {
        {{"@u", "--", "Profile=a\nsettings store: damaged"}, 0,
         "profile a\\nsettings store: damaged: not in the settings store; the driver's own options stand"},
        {{"@u", "--", QStringLiteral("Profile=p\u0085q")}, 0,
         "profile p\\u0085q: not in the settings store; the driver's own options stand"},
        {{"@u", "--", QStringLiteral("Profile=") + damaged}, 1,
         "profile d\\u2028amaged: its value cbFileName is damaged"},
        {{"@u", QStringLiteral("--no\u2028such")}, 1, "Unknown option 'no\\u2028such'."},
        {{"@u", "--option", QStringLiteral("No\u0085Such=1")}, 1,
         "--option No\\u0085Such=1: no option of the search named No\\u0085Such"},
        {{"@u", "--threads", QStringLiteral("1\u2029")}, 1,
         "--threads 1\\u2029: a whole number from 0 to 1024 expected"},
        {{QStringLiteral("@no\u0085such\u009F")}, 1, "no such folder: %3/no\\u0085such\\u009f"},
        {{"@u", "--", QStringLiteral("No\u2028Such=1")}, 1,
         "No\\u2028Such=1: no program option named No\\u2028Such"},
        {{"@u", "--", QStringLiteral("Profile=p\u202Eq\uFEFF")}, 0,
         "profile p\\u202eq\\ufeff: not in the settings store; the driver's own options stand"},
        {{"@u", "--option", QStringLiteral("No\u200BSuch\U000E0041=1")}, 1,
         "--option No\\u200bSuch\\U000e0041=1: no option of the search named No\\u200bSuch\\U000e0041"},
        {{QStringLiteral("@no\u2066such\u061C")}, 1, "no such folder: %3/no\\u2066such\\u061c"},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.said.toStdString());
        QStringList arguments = c.arguments;
        for (QString& argument : arguments)
            if (argument.startsWith(u'@'))
                argument = P(argument.mid(1));
        int code = -1;
        QString errors;
        Run(arguments, &code, QProcessEnvironment(), &errors);
        EXPECT_EQ(code, c.code) << errors.toStdString();
        // No line end but the line feeds the run wrote.
        const QStringList lines = testutil::UnicodeLines(errors);
        EXPECT_EQ(lines.size(), errors.count(u'\n')) << errors.toStdString();
        EXPECT_FALSE(showsAnother(errors)) << errors.toStdString();
        const QString said = QString(c.said).replace(QStringLiteral("%3"), root.path());
        const auto line = std::find_if(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(said); });
        ASSERT_NE(line, lines.end()) << errors.toStdString();
        // What was given reads back from the line.
        QString given = arguments.back();
        given.remove(QRegularExpression(QStringLiteral("^(-+|Profile=)")));
        EXPECT_TRUE(QString::fromUtf8(testutil::ReadOneLineName(line->toUtf8())).contains(given))
            << line->toStdString();
    }
}

// A folder named is searched as named, in any order and form: hidden
// itself, the configuration folder, a folder inside one that another folder
// named leaves out (a hidden or system folder of it), given before or after
// that one, relative to a working folder whose name is not UTF-8, through a
// link. What the settings leave out below it is left out as below any:
// hidden folders unless they are walked. The count of hidden folders not
// walked counts those alone, never one named. "@x" stands for the path of x
// below the test's folder; groups are given by path below it, sorted.
TEST_F(FindIdenticalTest, EachFolderNamedIsSearchedAsNamed)
{
    const QByteArray rootBytes = QFile::encodeName(root.path());
    for (const auto& [seed, first, second] :
         {std::tuple{1, "h/.config/app/p1", "h/.config/app/p2"}, std::tuple{2, "h/x", "h/y"},
          std::tuple{3, "h/.hid/s1", "h/.hid/s2"}, std::tuple{4, "h/.hid/.deeper/t1", "h/.hid/.deeper/t2"},
          std::tuple{5, "plain/.inner/i1", "plain/.inner/i2"}}) {
        const QByteArray bytes = testutil::PseudoRandomBytes(3000 + seed, std::uint64_t(90 + seed));
        Write(QLatin1String(first), bytes);
        Write(QLatin1String(second), bytes);
    }
    const QByteArray latin = rootBytes + "/w\xE9";
    ASSERT_EQ(::mkdir(latin.constData(), 0700), 0);
    ASSERT_EQ(::mkdir((latin + "/sub").constData(), 0700), 0);
    const QByteArray lone = testutil::PseudoRandomBytes(2500, 99);
    ASSERT_TRUE(testutil::WriteBytes(latin + "/sub/m1", lone));
    ASSERT_TRUE(testutil::WriteBytes(latin + "/sub/m2", lone));
    ASSERT_TRUE(QFile::link(P(QStringLiteral("h/.hid")), P(QStringLiteral("lnk"))));

    const char* const app = "h/.config/app/p1,h/.config/app/p2";
    const char* const hid = "h/.hid/s1,h/.hid/s2";
    const char* const deeper = "h/.hid/.deeper/t1,h/.hid/.deeper/t2";
    const char* const home = "h/x,h/y";
    const char* const inner = "plain/.inner/i1,plain/.inner/i2";
    const auto join = [](std::initializer_list<const char*> groups) {
        QStringList all;
        for (const char* group : groups)
            all << QLatin1String(group);
        all.sort();
        return all.join(u'|');
    };
    const QString walked = QStringLiteral("--option");
    struct sCase
    {
        const char* what;
        QStringList arguments;
        QString groups;
        int hidden; // the hidden folders not walked, as the run counts them
        QByteArray cwd = QByteArray(); // the run's working folder; empty: the test's own
    };
    const sCase cases[] = {
        {"the home: its hidden folders left out", {"@h"}, join({home}), 2},
        {"a hidden folder named", {"@h/.hid"}, join({hid}), 1},
        {"the configuration folder named", {"@h/.config"}, join({app}), 0},
        {"a hidden folder named with the home", {"@h", "@h/.hid"}, join({hid, home}), 2},
        {"the same the other way round", {"@h/.hid", "@h"}, join({hid, home}), 2},
        {"every hidden folder of the home named with it", {"@h", "@h/.hid", "@h/.config", "@h/.hid/.deeper"},
         join({app, deeper, hid, home}), 0},
        {"the same in another order", {"@h/.hid/.deeper", "@h/.config", "@h", "@h/.hid"},
         join({app, deeper, hid, home}), 0},
        {"hidden folders walked: the home, then a folder in its configuration",
         {walked, "ScanHiddenFolders=1", "@h", "@h/.config/app"}, join({app, deeper, hid, home}), 0},
        {"the same the other way round", {walked, "ScanHiddenFolders=1", "@h/.config/app", "@h"},
         join({app, deeper, hid, home}), 0},
        {"a hidden folder named with a hidden folder below it", {"@h/.hid", "@h/.hid/.deeper"}, join({deeper, hid}),
         0},
        {"hidden folders walked: a hidden folder below another named first",
         {walked, "ScanHiddenFolders=1", "@h/.hid/.deeper", "@h/.hid"}, join({deeper, hid}), 0},
        {"a folder and its hidden folder", {"@plain", "@plain/.inner"}, join({inner}), 0},
        {"the folder alone", {"@plain"}, QString(), 1},
        {"relative, through .. and with a final /", {"h/../h/.hid/"}, join({hid}), 1, rootBytes},
        {"relative to a working folder not UTF-8", {"sub"}, QStringLiteral("w\\xe9/sub/m1,w\\xe9/sub/m2"), 0, latin},
        {"through a link", {"@lnk"}, QStringLiteral("lnk/s1,lnk/s2"), 1},
    };
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), P(QStringLiteral("h/.config")));
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList arguments = c.arguments;
        for (QString& argument : arguments)
            if (argument.startsWith(u'@'))
                argument = P(argument.mid(1));
        workingFolder = c.cwd;
        int code = -1;
        QString errors;
        QStringList groups = Run(arguments, &code, environment, &errors);
        workingFolder.clear();
        EXPECT_EQ(code, 0) << errors.toStdString();
        for (QString& group : groups) {
            QStringList paths = group.split(u',');
            paths.sort();
            group = paths.join(u',');
        }
        groups.sort();
        EXPECT_EQ(groups.join(u'|').toStdString(), c.groups.toStdString()) << errors.toStdString();
        EXPECT_TRUE(errors.split(u'\n').contains(QStringLiteral("left out, hidden folders, not walked: %1").arg(c.hidden)))
            << errors.toStdString();
    }
    testutil::RemoveBytesTree(latin);
}

// A run only reads the settings store: its folder is left as it was, names,
// sizes and times alike, whether a writer holds the store open (what it
// committed still in its journal, beside the journal's index) or the store
// is closed; and what the writer committed is read, the profile asked for
// with it.
TEST_F(FindIdenticalTest, AStoreOnlyReadIsLeftAsItWasAndReadWhole)
{
    const QString store = P(QStringLiteral("config/Quenlowe/Registry.db"));
    const QString folder = QFileInfo(store).path();
    const auto run = [&] {
        int code = -1;
        QString errors;
        QStringList groups = Run({P(QStringLiteral("d")), QStringLiteral("--"), QStringLiteral("Profile=By name")},
                                 &code, QProcessEnvironment(), &errors);
        EXPECT_EQ(code, 0) << errors.toStdString();
        EXPECT_FALSE(errors.contains(QStringLiteral("profile "))) << errors.toStdString();
        return groups;
    };
    {
        // A writer holds the store open while the driver reads it.
        const testutil::TStoreFileFor writer(store);
        WriteTreeAndProfileByName(61);
        const QStringList held = Listing(folder);
        ASSERT_EQ(held.filter(QRegularExpression(QStringLiteral("^Registry\\.db-(wal|shm) "))).size(), 2)
            << held.join(u'|').toStdString();
        EXPECT_EQ(run(), QStringList{QStringLiteral("d/one/x,d/two/x")});
        EXPECT_EQ(Listing(folder), held);
    }
    const QStringList closed = Listing(folder);
    ASSERT_EQ(closed.size(), 2) << closed.join(u'|').toStdString(); // the folder and the store alone
    EXPECT_EQ(run(), QStringList{QStringLiteral("d/one/x,d/two/x")});
    EXPECT_EQ(Listing(folder), closed);
}

} // namespace
