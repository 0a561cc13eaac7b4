#include "ui/Quenlowe.h"

#include <algorithm>

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QLockFile>
#include <QProcess>

#include "common/ProgramUser.h"
#include "common/TestUtil.h"
#include "lib/LibSpec.h"
#include "platform/Registry.h"
#include "logread/LogReader.h"

namespace {

// A user of its own for each child: settings, working folder, caches and
// runtime folder in a temporary folder, no display.
class EntryTest : public ::testing::Test, protected testutil::TProgramUser
{
protected:
    struct sRun
    {
        int exitCode = -1;
        QProcess::ExitStatus status = QProcess::CrashExit;
        QStringList lines;
    };

    sRun RunDriver(const QString& fault, const QStringList& arguments = {})
    {
        QProcess child;
        QProcessEnvironment e = env;
        e.insert(QStringLiteral("QUENLOWE_FAULT"), fault);
        child.setProcessEnvironment(e);
        child.start(QStringLiteral(QUENLOWE_ENTRY_DRIVER), arguments);
        sRun run;
        if (!child.waitForFinished(60000)) {
            child.kill();
            child.waitForFinished();
            return run;
        }
        run.exitCode = child.exitCode();
        run.status = child.exitStatus();
        run.lines = QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return run;
    }

    // The program file, closed with SIGTERM once ready.
    int RunProgramAndTerminate(const QStringList& readyDescriptions = {
                                   QStringLiteral("Begin/End Step (All steps finished)")})
    {
        return TProgramUser::RunProgramAndTerminate(QStringLiteral(QUENLOWE_PROGRAM), readyDescriptions);
    }


};

const QString kLead = QStringLiteral("MsgDlg 1 An error occurred.\\r\\n\\r\\n\"");
// Once the start-up has made the language object, the lead is its text 10110.
const QString kLangLead = QStringLiteral("MsgDlg 1 An unexpected error occurred during program execution.\\r\\n\\r\\n\"");

} // namespace

TEST_F(EntryTest, ExceptionsReachingTheEntry)
{
    struct sCase
    {
        const char* fault;
        const char* file;
        int line;
        const char* function;
        const char* description;
    };
    const sCase cases[] = {
        {"window-exex", "Fault.cpp", 7, "Inject", "Injected fault"},
        {"window-invalidptr", "Quenlowe.cpp", 84, "wWinMain", "Invalid pointer operation"},
        {"window-access", "Quenlowe.cpp", 90, "wWinMain", "Access violation"},
        {"window-divzero", "Quenlowe.cpp", 96, "wWinMain", "Division by zero"},
        {"window-zerodivide", "Quenlowe.cpp", 102, "wWinMain", "Floating point division by zero"},
        {"window-rtl", "Quenlowe.cpp", 108, "wWinMain", "'x' is not a valid integer value"},
        {"window-std", "Quenlowe.cpp", 108, "wWinMain", "standard failure"},
        {"window-int", "Quenlowe.cpp", 114, "wWinMain", "Generic exception ...!"},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.fault);
        QDir(dir.filePath(QStringLiteral("data"))).removeRecursively();
        QDir(dir.filePath(QStringLiteral("cfg"))).removeRecursively();
        const sRun run = RunDriver(QString::fromLatin1(c.fault));
        ASSERT_EQ(run.status, QProcess::NormalExit);
        EXPECT_EQ(run.exitCode, 1);
        ASSERT_EQ(run.lines.size(), 2) << run.lines.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(run.lines[0], QStringLiteral("window"));
        EXPECT_EQ(run.lines[1], kLangLead + QString::fromLatin1(c.description) + QLatin1Char('"'));
        int found = 0;
        int saves = 0;
        for (const logread::sLogEntry& e : ZippedEntries()) {
            saves += e.function == QStringLiteral("RegistrySaveStep1") ? 1 : 0;
            if (e.description != QString::fromLatin1(c.description))
                continue;
            ++found;
            EXPECT_EQ(e.file, QString::fromLatin1(c.file));
            EXPECT_EQ(e.line, c.line);
            EXPECT_EQ(e.function, QString::fromLatin1(c.function));
            EXPECT_EQ(e.level, QStringLiteral("Error"));
        }
        EXPECT_EQ(found, 1);
        EXPECT_EQ(saves, 2); // the first start's defaults only: not after the failure
    }
}

TEST_F(EntryTest, FailuresBeforeTheLogger)
{
    // Before the start-up: shown, not logged, exit 1.
    sRun run = RunDriver(QStringLiteral("startup-int"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.lines, QStringList{kLead + QStringLiteral("Generic exception ...!\"")});

    // A folder where the log file goes: the logger's exception reaches the
    // entry before the logger exists (a folder cannot be opened as a file,
    // not even by root).
    ASSERT_TRUE(QDir().mkpath(WorkingDir() + QStringLiteral("/Logs.dat")));
    run = RunDriver(QString());
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_EQ(run.lines.size(), 1);
    EXPECT_TRUE(run.lines[0].startsWith(kLead)) << run.lines[0].toStdString();
    EXPECT_FALSE(QFile::exists(WorkingDir() + QStringLiteral("/Logs.zip")));
}

TEST_F(EntryTest, StartUpStopsWithoutWindow)
{
    // Another copy holds the single-instance lock.
    QLockFile lock(dir.filePath(QStringLiteral("run/Quenlowe.lock")));
    ASSERT_TRUE(lock.tryLock(0));
    const sRun run = RunDriver(QString());
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.lines.size(), 1);
    EXPECT_TRUE(run.lines[0].startsWith(QStringLiteral("MsgDlg 0 "))) << run.lines[0].toStdString();
    EXPECT_FALSE(QDir(WorkingDir()).exists()); // the start-up stopped before the working folder
}

TEST_F(EntryTest, StartUpStopsAfterTheLogger)
{
    // The uninstall clean-up ends the start-up once the logger exists: no
    // window, exit code 0, and the log is zipped all the same. A user
    // without any settings.
    ASSERT_TRUE(QFile::remove(StoreFile()));
    const sRun run = RunDriver(QString(), {QStringLiteral("Uninstall=yes")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.lines.isEmpty()) << run.lines.join(QLatin1Char('|')).toStdString();
    std::vector<QString> functions;
    for (const logread::sLogEntry& e : ZippedEntries())
        functions.push_back(e.function);
    EXPECT_NE(std::find(functions.begin(), functions.end(), QStringLiteral("RegistryLoadStep1")), functions.end());
    // Saved once, the first start's defaults inside the load (its "Begin" and
    // "End" entries); not after the stop.
    EXPECT_EQ(std::count(functions.begin(), functions.end(), QStringLiteral("RegistrySaveStep1")), 2);
    EXPECT_FALSE(QFile::exists(WorkingDir() + QStringLiteral("/Logs.dat")));
}

TEST_F(EntryTest, ExceptionInAnEventHandlerIsShownAndTheProgramGoesOn)
{
    const sRun run = RunDriver(QStringLiteral("event-exex"));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.lines, (QStringList{QStringLiteral("window"), kLangLead + QStringLiteral("Injected fault\"")}));
    std::vector<QString> descriptions;
    for (const logread::sLogEntry& e : ZippedEntries())
        descriptions.push_back(e.description);
    EXPECT_EQ(std::count(descriptions.begin(), descriptions.end(), QStringLiteral("Injected fault")), 1);
    // The loop ended normally: the settings were saved.
    EXPECT_NE(std::find_if(descriptions.begin(), descriptions.end(),
                           [](const QString& d) { return d.startsWith(QStringLiteral("End Step")); }),
              descriptions.end());
}

TEST_F(EntryTest, TermSignalClosesTheProgram)
{
    // A user without any settings; the run ends seconds before its first
    // network discovery check.
    ASSERT_TRUE(QFile::remove(StoreFile()));
    ASSERT_EQ(RunProgramAndTerminate(), 0);
    const QString log = WorkingDir() + QStringLiteral("/Logs.dat");
    const std::vector<logread::sLogEntry> entries = ZippedEntries();
    std::vector<QString> functions;
    for (const logread::sLogEntry& e : entries)
        functions.push_back(e.function);
    // The defaults saved at the first start, then the settings after the loop.
    EXPECT_EQ(std::count(functions.begin(), functions.end(), QStringLiteral("RegistrySaveStep1")), 4);
    EXPECT_FALSE(QFile::exists(log));
}

// A second copy waits in its message for a person, yet SIGTERM ends it; a
// second copy started unattended waits for nobody and says why it ended.
TEST_F(EntryTest, ASecondCopyEndsOnATermSignalAndUnattendedNeverWaits)
{
    QLockFile first(Folder("run") + QStringLiteral("/Quenlowe.lock"));
    ASSERT_TRUE(first.tryLock(0));
    QProcessEnvironment e = env;
    e.insert(QStringLiteral("QUENLOWE_FAULT"), QStringLiteral("modal"));

    QProcess child;
    child.setProcessEnvironment(e);
    child.start(QStringLiteral(QUENLOWE_ENTRY_DRIVER), QStringList());
    // The child prints "modal" from the dialog's own loop: the gate.
    QByteArray out;
    while (!out.contains("modal\n") && child.waitForReadyRead(30000))
        out += child.readAllStandardOutput();
    ASSERT_TRUE(out.contains("MsgDlg 0 Quenlowe has already started.")) << out.toStdString();
    ASSERT_TRUE(out.contains("modal\n")) << out.toStdString();
    child.terminate();
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);

    const testutil::sChildRun unattended = testutil::RunChild(
        QStringLiteral(QUENLOWE_ENTRY_DRIVER), {QStringLiteral("Profile=t"), QStringLiteral("AutoStart=yes")}, e);
    EXPECT_EQ(unattended.exitCode, 5) << unattended.err.toStdString();
    EXPECT_FALSE(unattended.out.contains(QStringLiteral("MsgDlg"))) << unattended.out.toStdString();
    EXPECT_TRUE(unattended.err.contains(QStringLiteral("Warning: Quenlowe has already started.")))
        << unattended.err.toStdString();
}

// An unattended run with nothing to search logs the message it would have
// shown, ends by itself and says so by its exit code.
TEST_F(EntryTest, AnUnattendedRunWithNothingToSearchEndsWithItsCode)
{
    QProcessEnvironment e = env;
    e.insert(QStringLiteral("QUENLOWE_FAULT"), QStringLiteral("modal"));
    // The first start's own profile, which loads.
    const testutil::sChildRun run = testutil::RunChild(
        QStringLiteral(QUENLOWE_ENTRY_DRIVER), {QStringLiteral("Profile=Profile 0"), QStringLiteral("AutoStart=yes")}, e);
    EXPECT_EQ(run.exitCode, 2) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("window\n"));
    EXPECT_TRUE(run.err.contains(QStringLiteral("Warning: The search is impossible."))) << run.err.toStdString();
    bool logged = false;
    bool ended = false;
    for (const logread::sLogEntry& entry : ZippedEntries()) {
        logged = logged || (entry.file == QLatin1String("MsgDlg") && entry.level == QLatin1String("Warning")
                            && entry.description.startsWith(QStringLiteral("The search is impossible.")));
        ended = ended || entry.description == QLatin1String("Unattended run ended");
    }
    EXPECT_TRUE(logged);
    EXPECT_TRUE(ended);
}

// An unattended run whose export cannot be written ends with 3, and its
// standard error holds one line for that export (the option, the path and
// why) and nothing else: neither Qt's nor the sound libraries' messages
// (there is no sound device here), which go to the log.
TEST_F(EntryTest, AnUnattendedRunNamesTheExportItCouldNotWrite)
{
    // The first start's own profile, given a folder with two copies.
    testutil::sChildRun run = testutil::RunChild(
        QStringLiteral(QUENLOWE_PROGRAM), {QStringLiteral("Profile=Profile 0"), QStringLiteral("AutoStart=yes")}, env);
    ASSERT_EQ(run.exitCode, 2) << run.err.toStdString();
    const QString folder = Folder("home") + QStringLiteral("/pictures");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const char* name : {"/a.jpg", "/b.jpg"}) {
        QFile file(folder + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(testutil::PseudoRandomBytes(5000, 3));
    }
    {
        const QString ownStore = TRegistry::StoreFile();
        TRegistry::SetStoreFile(StoreFile());
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(GetRegistryKeyPath() + QStringLiteral("\\Profiles\\Profile 0"), false));
        reg.WriteInteger(QStringLiteral("LoadDirs"), 1);
        reg.WriteString(QStringLiteral("LoadPathsList"), folder + QStringLiteral("\r\n"));
        TRegistry::SetStoreFile(ownStore);
    }
    const QString missing = Folder("home") + QStringLiteral("/missing/some.csv");
    const QString written = Folder("home") + QStringLiteral("/all.csv");
    run = testutil::RunChild(QStringLiteral(QUENLOWE_PROGRAM),
                             {QStringLiteral("Profile=Profile 0"), QStringLiteral("AutoStart=yes"),
                              QStringLiteral("SelectCol=all"), QStringLiteral("Export1=") + missing,
                              QStringLiteral("Export2=") + written, QStringLiteral("AutoClose=yes")},
                             env);
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.err, QStringLiteral("Export1 \"") + missing + QStringLiteral("\": no such folder\n"));
    EXPECT_TRUE(QFileInfo(written).isFile());
}

// Two runs on a fresh working folder: the first start and a clean exit leave
// nothing that reads as a fault. Every Error or Warning entry of either log
// is listed whole, but the configuration check's report, a Warning whatever
// it finds.
TEST_F(EntryTest, TwoCleanRunsOfTheProgram)
{
    const QStringList opened = {QStringLiteral("Begin/End Step (All steps finished)"),
                                QStringLiteral("DBLite:DBLite starting procedure finished")};
    auto descriptions = [this] {
        QStringList texts;
        for (const logread::sLogEntry& e : ZippedEntries())
            texts << e.description;
        return texts;
    };
    auto functions = [this] {
        QStringList names;
        for (const logread::sLogEntry& e : ZippedEntries())
            names << e.function;
        return names;
    };
    auto faults = [this] {
        QStringList listed;
        for (const auto& [entry, text] : ZippedLog())
            if ((entry.level == QStringLiteral("Error") || entry.level == QStringLiteral("Warning"))
                && entry.description != QLatin1String("Configuration Issues"))
                listed << text;
        return listed.join(QLatin1Char('\n'));
    };
    // Every table of the cache database closed: its header reads 'R' at rest.
    auto tablesAtRest = [this] {
        const QDir db(WorkingDir() + QStringLiteral("/DB"));
        const QStringList files = db.entryList(QDir::Files);
        EXPECT_EQ(files.size(), 6) << files.join(QLatin1Char(' ')).toStdString();
        for (const QString& name : files) {
            QFile file(db.filePath(name));
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            ASSERT_GT(bytes.size(), 552) << name.toStdString();
            EXPECT_EQ(bytes[552], 'R') << name.toStdString();
        }
    };

    // A user without any settings. This run ends at its window's last
    // construction step, seconds before its first network discovery check.
    ASSERT_TRUE(QFile::remove(StoreFile()));

    // The first run shows its window, closes on SIGTERM and leaves its state.
    ASSERT_EQ(RunProgramAndTerminate(opened), 0);
    EXPECT_TRUE(QFile::exists(WorkingDir() + QStringLiteral("/Logs.zip")));
    EXPECT_FALSE(QFile::exists(WorkingDir() + QStringLiteral("/Logs.dat")));
    EXPECT_EQ(StoredSetting(QStringLiteral("Stats"), QStringLiteral("NumStarts")), 1);
    const QStringList first = descriptions();
    EXPECT_EQ(first.filter(QStringLiteral(" installation succeed")).size(), 3) << first.join(QLatin1Char('|')).toStdString();
    const QString firstFaults = faults();
    EXPECT_TRUE(firstFaults.isEmpty()) << "first run:\n" << firstFaults.toStdString();
    tablesAtRest();

    // The second finds everything as the first left it, the network
    // discovery turned off.
    QuietenStoredSettings();
    ASSERT_EQ(RunProgramAndTerminate(opened), 0);
    EXPECT_FALSE(QFile::exists(WorkingDir() + QStringLiteral("/Logs.dat")));
    EXPECT_EQ(StoredSetting(QStringLiteral("Stats"), QStringLiteral("NumStarts")), 2);
    const QStringList second = descriptions();
    EXPECT_EQ(second.filter(QStringLiteral(" already installed")).size(), 3);
    EXPECT_TRUE(second.filter(QStringLiteral(" installation succeed")).isEmpty());
    EXPECT_TRUE(second.contains(QStringLiteral("Begin/End Step (All steps finished)")));
    const QStringList names = functions();
    EXPECT_FALSE(names.contains(QStringLiteral("BackupRecovery")));
    EXPECT_FALSE(names.contains(QStringLiteral("RecreateOTHERS")));
    const QString secondFaults = faults();
    EXPECT_TRUE(secondFaults.isEmpty()) << "second run:\n" << secondFaults.toStdString();
    tablesAtRest();
}
