// The log reading tool on logs the logger wrote: each form, the default log
// of the working folder, and damaged files.

#include <gtest/gtest.h>

#include <memory>

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "app/Logs.h"
#include "logread/LogReader.h"
#include "common/ProgramUser.h"
#include "platform/LogLevels.h"

namespace {

using testutil::RunChild;
using testutil::sChildRun;

class ReadLogTest : public ::testing::Test
{
protected:
    void TearDown() override { gLogs = nullptr; }

    sChildRun Read(const QStringList& arguments, const QString& dataHome = QString()) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString data = dataHome.isEmpty() ? dir.filePath(QStringLiteral("none")) : dataHome;
        env.insert(QStringLiteral("XDG_DATA_HOME"), data);
        return RunChild(QStringLiteral(QUENLOWE_READ_LOG), arguments, env);
    }

    // A run's log in folder: two entries, the first with two lines of
    // details. Logs.dat (copied to Running.dat) while the logger runs,
    // Logs.zip once it is gone.
    void WriteLog(const QString& folder, bool scrambled, const QString& description = QStringLiteral("first"))
    {
        ASSERT_TRUE(QDir().mkpath(folder));
        auto logs = std::make_unique<TLogs>(2, scrambled, folder);
        logs->Add(QStringLiteral("Unit.cpp"), 12, QStringLiteral("Fn"), description, eLogLevel::Info,
                  QStringLiteral("line one\r\nline two"), -1, false);
        logs->Add(QStringLiteral("Unit.cpp"), 13, QStringLiteral("Fn"), QStringLiteral("second"), eLogLevel::Warning,
                  QString(), 5, false);
        ASSERT_TRUE(QFile::copy(folder + QStringLiteral("/Logs.dat"), folder + QStringLiteral("/Running.dat")));
        logs.reset();
    }

    QByteArray Bytes(const QString& path) const
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }
    void Write(const QString& path, const QByteArray& bytes) const
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    QTemporaryDir dir;
};

TEST_F(ReadLogTest, EachFormPrintsEntryByEntry)
{
    struct sCase
    {
        bool scrambled;
        const char* file;
        bool closed; // the log of a run that ended: its closing entry is there
    };
    const sCase cases[] = {
        {true, "Logs.zip", true},
        {true, "Running.dat", false},
        {false, "Logs.zip", true},
        {false, "Running.dat", false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(std::string(c.scrambled ? "scrambled " : "plain ") + c.file);
        const QString folder = dir.filePath(QStringLiteral("%1-%2").arg(c.scrambled).arg(QLatin1String(c.file)));
        WriteLog(folder, c.scrambled);
        const sChildRun run = Read({folder + QLatin1Char('/') + QLatin1String(c.file)});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(run.err, QString());
        EXPECT_FALSE(run.out.contains(QLatin1Char('\r')));
        EXPECT_TRUE(run.out.startsWith(QStringLiteral("[Init]  Id:0 ("))) << run.out.left(100).toStdString();
        const qsizetype first = run.out.indexOf(QStringLiteral("File:\"Unit.cpp\"  Ln:12  Fct:\"Fn\"\nDesc: first\n"));
        const qsizetype second = run.out.indexOf(QStringLiteral("\n\n[Warning]  Id:"));
        ASSERT_GT(first, 0) << run.out.toStdString();
        EXPECT_GT(second, first);
        EXPECT_GT(run.out.indexOf(QStringLiteral("line one\nline two")), first);
        EXPECT_GT(run.out.indexOf(QStringLiteral("Desc: second\n")), second);
        EXPECT_EQ(run.out.contains(QStringLiteral("\nDesc: <End of log>\n")), c.closed);
    }
}

TEST_F(ReadLogTest, WithoutAFileItReadsTheWorkingFolder)
{
    // The running program's Logs.dat first, the zipped log of the last run
    // when there is none.
    const QString data = dir.filePath(QStringLiteral("data"));
    const QString working = data + QStringLiteral("/Quenlowe");
    WriteLog(working, true, QStringLiteral("closed run"));
    sChildRun run = Read({}, data);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("Desc: closed run\n")));

    const QString other = dir.filePath(QStringLiteral("other"));
    WriteLog(other, true, QStringLiteral("running"));
    ASSERT_TRUE(QFile::copy(other + QStringLiteral("/Running.dat"), working + QStringLiteral("/Logs.dat")));
    run = Read({}, data);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("Desc: running\n")));
    EXPECT_FALSE(run.out.contains(QStringLiteral("<End of log>")));
}

TEST_F(ReadLogTest, DamagedFilesAreToldNotTrusted)
{
    const QString folder = dir.filePath(QStringLiteral("log"));
    WriteLog(folder, true);
    const QByteArray log = Bytes(folder + QStringLiteral("/Running.dat"));
    const QByteArray zip = Bytes(folder + QStringLiteral("/Logs.zip"));
    ASSERT_GT(zip.size(), 100);

    // The zip's unpacked size, in the central and the local header alike.
    const qsizetype end = zip.size() - 22;
    ASSERT_EQ(zip.mid(end, 4), QByteArray("PK\x05\x06", 4));
    auto u32 = [](const QByteArray& b, qsizetype at) {
        return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16
               | quint32(quint8(b[at + 3])) << 24;
    };
    const qsizetype central = u32(zip, end + 16);
    const qsizetype local = u32(zip, central + 42);
    QByteArray huge = zip;
    for (const qsizetype at : {central + 24, local + 22})
        huge.replace(at, 4, QByteArray("\xF0\xFF\xFF\xFF", 4));
    QByteArray flipped = zip;
    flipped[local + 40] = char(flipped[local + 40] ^ 0x55);

    struct sCase
    {
        const char* what;
        QByteArray bytes;
        int exitCode;
        const char* error;
        bool firstPrinted; // the entries before the damage
    };
    const sCase cases[] = {
        {"log cut inside its last record", log.left(log.size() - 7), 1,
         "damaged log after 3 entries: no closing marker", true},
        {"not a log", QByteArray("hello"), 1, "damaged log after 0 entries: no byte-order mark", false},
        {"archive with a flipped byte", flipped, 1, "damaged archive: ", false},
        {"archive with a huge unpacked size", huge, 1, "damaged archive: unpacked size out of reach", false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = folder + QStringLiteral("/damaged");
        Write(path, c.bytes);
        const sChildRun run = Read({path});
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_TRUE(run.err.contains(QLatin1String(c.error))) << run.err.toStdString();
        EXPECT_EQ(run.out.contains(QStringLiteral("Desc: first\n")), c.firstPrinted) << run.out.toStdString();
    }

    const sChildRun missing = Read({folder + QStringLiteral("/missing.dat")});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("cannot be read"))) << missing.err.toStdString();
}

} // namespace

namespace {

// A log still being written ends inside its last record: the entries before
// it are read and the cut is told apart from damage inside the log.
TEST_F(ReadLogTest, ACutAtTheEndIsToldApartFromDamage)
{
    for (const bool scrambled : {true, false}) {
        SCOPED_TRACE(scrambled ? "scrambled" : "plain");
        const QString folder = dir.filePath(scrambled ? QStringLiteral("s") : QStringLiteral("p"));
        WriteLog(folder, scrambled);
        const QByteArray log = Bytes(folder + QStringLiteral("/Running.dat"));
        const logread::sLogRead whole = logread::ReadLog(log, scrambled);
        ASSERT_TRUE(whole.ok) << whole.error.toStdString();

        for (const qsizetype drop : {1, 2, 7, 40}) {
            const logread::sLogRead cut = logread::ReadLog(log.left(log.size() - drop), scrambled);
            EXPECT_FALSE(cut.ok);
            EXPECT_TRUE(cut.cut) << drop << ": " << cut.error.toStdString();
            EXPECT_EQ(cut.entries.size(), whole.entries.size() - 1) << drop;
        }

        // Ten units taken out of the first entry (its head, or the text of
        // its record): what follows no longer fits.
        QByteArray holed = log;
        holed.remove(scrambled ? 40 : 10, 20);
        const logread::sLogRead damaged = logread::ReadLog(holed, scrambled);
        EXPECT_FALSE(damaged.ok);
        EXPECT_FALSE(damaged.cut) << damaged.error.toStdString();
    }
}

} // namespace
