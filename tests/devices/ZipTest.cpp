// Archives through the archive tool: listings of archives the real tool made,
// members named in every awkward way, the tool's results and failures with a
// stand-in tool first on PATH, the space and concurrency limits of
// extraction, and a stop that ends the tool.

#include "devices/Zip.h"

#include <algorithm>
#include <csignal>
#include <mutex>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "common/ProcessState.h"
#include "common/TarBytes.h"
#include "common/TestUtil.h"
#include "lib/LibSpec.h"
#include "platform/ExceptionEx.h"
#include "platform/FileNameCodec.h"
#include "platform/FileSystem.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/ThreadId.h"
#include "platform/WinError.h"
#include "platform/WinTime.h"

namespace {

struct sEntry
{
    QString function;
    QString description;
    int level = 0;
    QString details;
    int code = 0;
};

class TRecordingLog : public TLogSink
{
public:
    void Add(const QString&, int, const QString& function, const QString& description, int level,
             const QString& details, int errorCode, bool) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        entries_.push_back({function, description, level, details, errorCode});
    }
    void AddFromThread(const QString& sourceFile, int line, const QString& function, const QString& description,
                       int level, const QString& details, int errorCode, bool defer, int) override
    {
        Add(sourceFile, line, function, description, level, details, errorCode, defer);
    }
    // The entries that are not Verbose.
    std::vector<sEntry> Notable() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        std::vector<sEntry> out;
        for (const sEntry& e : entries_)
            if (e.level != eLogLevel::Verbose)
                out.push_back(e);
        return out;
    }
    std::vector<QString> Descriptions() const
    {
        std::vector<QString> out;
        for (const sEntry& e : Notable())
            out.push_back(e.description);
        return out;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> guard(lock_);
        entries_.clear();
    }

private:
    mutable std::mutex lock_;
    std::vector<sEntry> entries_;
};

// Waits (up to 10 s) until the file exists: the stand-in tool's signal.
bool WaitForFile(const QString& path)
{
    for (int i = 0; i < 1000 && !QFileInfo::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return QFileInfo::exists(path);
}

class ZipTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        realTool = Get7zExePath();
        if (realTool.isEmpty())
            GTEST_SKIP() << "the archive tool is not installed";
        setup.toolPath = realTool;
        setup.workingFolder = root.path();
        setup.tempFolder = P(QStringLiteral("Temp"));
        setup.cacheFolder = P(QStringLiteral("Cache"));
        setup.log = &log;
        setup.slots = &slots;
        ASSERT_TRUE(QDir().mkpath(P(QStringLiteral("src"))));
    }

    QString P(const QString& relative) const { return root.path() + u'/' + relative; }
    void Write(const QString& relative, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(P(relative)).path());
        ASSERT_TRUE(testutil::WriteBytes(P(relative).toUtf8(), bytes));
    }
    // The real tool adds the paths (relative to folder) to a new archive.
    void MakeArchive(const QString& archive, const QString& folder, const QStringList& paths,
                     const QStringList& switches = {})
    {
        QProcess tool;
        tool.setWorkingDirectory(P(folder));
        tool.start(realTool, QStringList{QStringLiteral("a")} + switches + QStringList{P(archive)} + paths);
        ASSERT_TRUE(tool.waitForFinished(60000));
        ASSERT_EQ(tool.exitCode(), 0) << tool.readAll().toStdString();
    }
    // A stand-in tool: a shell script named 7zz, first on PATH from now on.
    void StandIn(const QByteArray& script)
    {
        ASSERT_TRUE(QDir().mkpath(P(QStringLiteral("bin"))));
        const QByteArray path = P(QStringLiteral("bin/7zz")).toUtf8();
        ASSERT_TRUE(testutil::WriteBytes(path, "#!/bin/sh\n" + script, 0755));
        if (!path_)
            path_ = std::make_unique<testutil::TScopedEnv>("PATH",
                                                           P(QStringLiteral("bin")).toUtf8() + ':' + qgetenv("PATH"));
        setup.toolPath.clear();
    }
    std::unique_ptr<TZipTool> Zip(const QString& archive) { return std::make_unique<TZipTool>(archive, setup); }
    static QStringList Members(const TZip& zip)
    {
        QStringList out;
        for (int i = 0; i < zip.GetNumEntries(); ++i) {
            const TZipEntry& e = zip.GetEntry(i);
            out.append((e.folder.isEmpty() ? QString() : e.folder + u'|') + e.name + u':' + QString::number(e.size));
        }
        return out;
    }

    QTemporaryDir root;
    QString realTool;
    TRecordingLog log;
    TZipExtractSlots slots{4};
    sZipSetup setup;
    std::unique_ptr<testutil::TScopedEnv> path_;
};

// A listing of a few lines, in the tool's layout.
const QByteArray kListing = "\n7-Zip (z) 0.0\n\n   Date      Time    Attr         Size   Compressed  Name\n"
                            "------------------- ----- ------------ ------------  ------------------------\n";
const QByteArray kRule = "------------------- ----- ------------ ------------  ------------------------\n";

TEST_F(ZipTest, ArchivesTheToolMadeListTheirMembers)
{
    Write(QStringLiteral("src/top.txt"), "top");
    Write(QStringLiteral("src/sub/deep/b.bin"), testutil::PseudoRandomBytes(5000, 1));
    QDir().mkpath(P(QStringLiteral("src/empty")));
    const QStringList paths{QStringLiteral("top.txt"), QStringLiteral("sub"), QStringLiteral("empty")};
    const QStringList expected{QStringLiteral("sub/deep|b.bin:5000"), QStringLiteral("top.txt:3")};
    struct sCase
    {
        const char* archive;
        QStringList switches;
    };
    for (const sCase& c : {sCase{"a.zip", {}}, sCase{"a.7z", {}}, sCase{"a.tar", {}}}) {
        const QString archive = QString::fromLatin1(c.archive);
        MakeArchive(archive, QStringLiteral("src"), paths, c.switches);
        auto zip = Zip(P(archive));
        EXPECT_EQ(zip->GetNumEntries(), 0);
        ASSERT_EQ(zip->List(eZipOutput::File), 0) << c.archive;
        QStringList members = Members(*zip);
        members.sort();
        EXPECT_EQ(members, expected) << c.archive; // the folders' lines are skipped
        const TZipEntry* top = zip->FindEntry(QStringLiteral("top.txt"));
        ASSERT_NE(top, nullptr);
        EXPECT_TRUE(top->folder.isEmpty());
        EXPECT_GT(top->modified, kFileTimeUnixEpoch);
        // The same through the pipe.
        auto piped = Zip(P(archive));
        ASSERT_EQ(piped->List(eZipOutput::Pipe), 0);
        EXPECT_EQ(Members(*piped).size(), 2);
        EXPECT_EQ(piped->CommandLine(), realTool + QStringLiteral(" l \"") + P(archive)
                                            + QStringLiteral("\" -sccUTF-8 -bd -p"));
    }

    // x.tar.gz holds one member, x.tar; gzip -n stores no time, and the
    // member takes the archive's.
    MakeArchive(QStringLiteral("x.tar"), QStringLiteral("src"), paths);
    QProcess gzip;
    gzip.setStandardOutputFile(P(QStringLiteral("x.tar.gz")));
    gzip.start(QStringLiteral("gzip"), {QStringLiteral("-n"), QStringLiteral("-c"), P(QStringLiteral("x.tar"))});
    ASSERT_TRUE(gzip.waitForFinished(60000));
    ASSERT_EQ(gzip.exitCode(), 0);
    auto gz = Zip(P(QStringLiteral("x.tar.gz")));
    ASSERT_EQ(gz->List(eZipOutput::File), 0);
    ASSERT_EQ(gz->GetNumEntries(), 1);
    EXPECT_EQ(gz->GetEntry(0).name, QStringLiteral("x.tar"));
    EXPECT_EQ(gz->GetEntry(0).size, std::uint64_t(QFileInfo(P(QStringLiteral("x.tar"))).size()));
    const std::uint64_t archiveTime =
        FileTimeToUInt64(UnixTimeToFileTime(QFileInfo(P(QStringLiteral("x.tar.gz"))).lastModified().toSecsSinceEpoch(), 0));
    EXPECT_EQ(gz->GetEntry(0).modified / kFileTimePerSecond, archiveTime / kFileTimePerSecond);

    // Folders only: nothing, and success.
    MakeArchive(QStringLiteral("folders.zip"), QStringLiteral("src"), {QStringLiteral("empty")});
    auto folders = Zip(P(QStringLiteral("folders.zip")));
    EXPECT_EQ(folders->List(eZipOutput::File), 0);
    EXPECT_EQ(folders->GetNumEntries(), 0);
    EXPECT_THROW(folders->GetEntry(0), ExceptionEx);
    EXPECT_TRUE(log.Notable().empty()) << log.Descriptions().front().toStdString();
    // Nothing is left in the temporary folder.
    EXPECT_TRUE(QDir(P(QStringLiteral("Temp"))).entryList(QDir::Files).isEmpty());
}

// Names with blanks, quotes, a leading "-", "@", wildcards or bytes that are
// not UTF-8, in an archive named in the same way, are listed and extracted
// by their own names.
TEST_F(ZipTest, AwkwardNamesAreListedAndExtractedByTheirOwnNames)
{
    const std::vector<QByteArray> names{"with blank.txt", "\"quoted\".txt", "-y", "@list.txt", "star*.txt",
                                        "what?.txt",      "bad\xff\xfe.txt", "caf\xc3\xa9.txt", "dir -x/[a].txt"};
    std::vector<testutil::sTarMember> members;
    for (std::size_t i = 0; i < names.size(); ++i)
        members.emplace_back(names[i], "content " + QByteArray::number(qulonglong(i)));
    const QString archive = P(QStringLiteral("-a *[1]?.tar"));
    ASSERT_TRUE(testutil::WriteBytes(archive.toUtf8(), testutil::MakeTar(members)));

    auto zip = Zip(archive);
    ASSERT_EQ(zip->List(eZipOutput::File), 0);
    ASSERT_EQ(zip->GetNumEntries(), int(names.size()));
    const QString cache = P(QStringLiteral("Cache/x"));
    for (std::size_t i = 0; i < names.size(); ++i) {
        const QString inner = DecodeFileName(names[i]);
        const TZipEntry* entry = zip->FindEntry(inner);
        ASSERT_NE(entry, nullptr) << names[i].toStdString();
        EXPECT_EQ(entry->size, std::uint64_t(members[i].content.size()));
        ASSERT_EQ(zip->ExtractTo(inner, cache), 0) << names[i].toStdString();
        EXPECT_EQ(testutil::ReadBytes(testutil::PathBytes(cache + u'/' + entry->name)), members[i].content)
            << names[i].toStdString();
    }
    // Only the copies are there: no private folder is left.
    EXPECT_EQ(testutil::FolderEntries(testutil::PathBytes(cache)).size(), names.size());
    EXPECT_TRUE(log.Notable().empty());
    testutil::RemoveBytesTree(root.path().toUtf8());
}

TEST_F(ZipTest, FindEntryComparesFolderAndNameWithoutAsciiCase)
{
    class TListed : public TZip
    {
    public:
        int List(int) override { return 0; }
        int GetNumEntries() const override { return int(entries.size()); }
        const TZipEntry& GetEntry(int index) const override { return entries[std::size_t(index)]; }
        std::vector<TZipEntry> entries{{0, 1, QString(), QStringLiteral("a.txt")},
                                       {0, 2, QStringLiteral("dir"), QStringLiteral("x.txt")},
                                       {0, 3, QStringLiteral("dir"), QStringLiteral("X.TXT")},
                                       {0, 4, QStringLiteral("d/e"), QStringLiteral("\u00e9.txt")}};
    } zip;
    struct sCase
    {
        const char16_t* inner;
        int found; // size of the entry found, 0 for none
    };
    for (const sCase c : {sCase{u"a.txt", 1}, sCase{u"A.TXT", 1}, sCase{u"sub/a.txt", 0},
                          sCase{u"dir/X.TXT", 3}, sCase{u"dir/x.txt", 2}, sCase{u"DIR/x.Txt", 2},
                          sCase{u"d/e/\u00e9.txt", 4}, sCase{u"D/E/\u00c9.txt", 0}, sCase{u"x.txt", 0}}) {
        const TZipEntry* entry = zip.FindEntry(QString::fromUtf16(c.inner));
        EXPECT_EQ(entry != nullptr ? int(entry->size) : 0, c.found) << QString::fromUtf16(c.inner).toStdString();
    }
}

// Lines the tool would never print are skipped with a warning; the other
// entries stay.
TEST_F(ZipTest, UnreadableListingLinesAreSkipped)
{
    StandIn("cat <<'EOF'\n" + kListing
            + "2024-01-02 03:04:05 .....            7            7  good.txt\n"
              "2024-01-02 03:04:05 .....            7            7\n"          // no name
              "short line\n"
              "20x4-01-02 03:04:05 .....            7            7  baddate.txt\n"
              "2024-13-02 03:04:05 .....            7            7  month13.txt\n"
              "2024-01-02 03:04:05 .....          1x2            7  badsize.txt\n"
              "2024-01-02 03:04:05 .....                         7  nosize.txt\n"
              "2024-01-02 03:04:05 D....            0            0  folder\n"
              "2024-01-02 03:04:05 .....            9            9  sub/dir/last.txt\n"
            + kRule + "2024-01-02 03:04:05                 16           16  2 files\nEOF\n");
    auto zip = Zip(P(QStringLiteral("fake.zip")));
    ASSERT_EQ(zip->List(eZipOutput::File), 0);
    EXPECT_EQ(Members(*zip), (QStringList{QStringLiteral("good.txt:7"), QStringLiteral("sub/dir|last.txt:9")}));
    SYSTEMTIME time;
    ASSERT_TRUE(FileTimeToSystemTime(UInt64ToFileTime(zip->GetEntry(0).modified), time));
    EXPECT_EQ((std::vector<int>{time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond}),
              (std::vector<int>{2024, 1, 2, 3, 4, 5}));
    const std::vector<sEntry> notable = log.Notable();
    ASSERT_EQ(notable.size(), 6u);
    for (const sEntry& e : notable) {
        EXPECT_EQ(e.description, QStringLiteral("Unreadable listing line skipped!"));
        EXPECT_EQ(e.level, eLogLevel::Warning);
    }
    EXPECT_TRUE(notable[5].details.endsWith(QStringLiteral("nosize.txt")));
}

// Mode 1 writes its output file in the temporary folder and deletes it; mode
// 0 reads a pipe, and a process the tool left behind neither keeps the
// reader waiting nor outlives the call; mode 2 runs nothing.
TEST_F(ZipTest, OutputModes)
{
    const QByteArray listing = kListing + "2024-01-02 03:04:05 .....            7            7  a.txt\n" + kRule;
    StandIn("f=$(readlink /proc/$$/fd/1)\necho \"$f\" > '" + P(QStringLiteral("out.name")).toUtf8() + "'\n"
            "echo run >> '" + P(QStringLiteral("runs")).toUtf8() + "'\n"
            "sleep 300 &\necho $! > '" + P(QStringLiteral("left.pid")).toUtf8() + "'\n"
            "cat <<'EOF'\n" + listing + "EOF\n");
    auto zip = Zip(P(QStringLiteral("a.zip")));
    ASSERT_EQ(zip->List(eZipOutput::File), 0);
    EXPECT_EQ(Members(*zip), QStringList{QStringLiteral("a.txt:7")});
    const QString written = QString::fromUtf8(testutil::ReadBytes(P(QStringLiteral("out.name")).toUtf8()).trimmed());
    const QString tid = QStringLiteral("%1").arg(GetCurrentThreadId(), 8, 16, QLatin1Char('0')).toUpper();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(P(QStringLiteral("Temp")))
                                   + QStringLiteral("/ZipOutput_[0-9]+_LIST_") + tid + QStringLiteral("\\.txt$"))
                    .match(written)
                    .hasMatch())
        << written.toStdString();
    EXPECT_FALSE(QFileInfo::exists(written));
    pid_t left = pid_t(testutil::ReadBytes(P(QStringLiteral("left.pid")).toUtf8()).trimmed().toInt());
    ASSERT_GT(left, 0);
    EXPECT_TRUE(testutil::ProcessEnds(left));

    auto piped = Zip(P(QStringLiteral("a.zip")));
    ASSERT_EQ(piped->List(eZipOutput::Pipe), 0);
    EXPECT_EQ(Members(*piped), QStringList{QStringLiteral("a.txt:7")});
    EXPECT_TRUE(piped->OutputText().contains(QStringLiteral("a.txt")));
    left = pid_t(testutil::ReadBytes(P(QStringLiteral("left.pid")).toUtf8()).trimmed().toInt());
    EXPECT_TRUE(testutil::ProcessEnds(left));

    auto none = Zip(P(QStringLiteral("a.zip")));
    EXPECT_EQ(none->List(eZipOutput::None), eZipResult::NotStarted);
    EXPECT_EQ(none->GetNumEntries(), 0);
    EXPECT_EQ(testutil::ReadBytes(P(QStringLiteral("runs")).toUtf8()), "run\nrun\n");
    EXPECT_TRUE(log.Notable().empty());
}

// The output file cannot be made, or is gone when the tool has ended: the
// listing fails with the logged reason instead of passing for empty.
TEST_F(ZipTest, AnOutputFileThatFailsFailsTheListing)
{
    StandIn("rm -f \"$(readlink /proc/$$/fd/1)\"\necho ran > '" + P(QStringLiteral("ran")).toUtf8() + "'\n");
    auto zip = Zip(P(QStringLiteral("a.zip")));
    EXPECT_EQ(zip->List(eZipOutput::File), eZipResult::NotStarted);
    EXPECT_EQ(log.Descriptions(), (std::vector<QString>{QStringLiteral("Open output zip file failed!"),
                                                        QStringLiteral("File temp deletion failed!!")}));
    EXPECT_EQ(log.Notable()[1].code, ERROR_FILE_NOT_FOUND);

    // A file stands where the temporary folder should be: the tool is not run.
    log.Clear();
    QFile::remove(P(QStringLiteral("ran")));
    setup.tempFolder = P(QStringLiteral("blocked/Temp"));
    Write(QStringLiteral("blocked"), "x");
    EXPECT_EQ(Zip(P(QStringLiteral("a.zip")))->List(eZipOutput::File), eZipResult::NotStarted);
    EXPECT_EQ(log.Descriptions(), std::vector<QString>{QStringLiteral("Create output zip file failed!")});
    EXPECT_FALSE(QFileInfo::exists(P(QStringLiteral("ran"))));
}

TEST_F(ZipTest, DamagedArchivesGiveTheirCodeAndNoEntries)
{
    Write(QStringLiteral("src/a.txt"), testutil::PseudoRandomBytes(20000, 2));
    Write(QStringLiteral("src/b.txt"), testutil::PseudoRandomBytes(20000, 3));
    MakeArchive(QStringLiteral("good.zip"), QStringLiteral("src"), {QStringLiteral("a.txt"), QStringLiteral("b.txt")});
    MakeArchive(QStringLiteral("secret.7z"), QStringLiteral("src"), {QStringLiteral("a.txt")},
                {QStringLiteral("-psecret"), QStringLiteral("-mhe=on")});
    const QByteArray good = testutil::ReadBytes(P(QStringLiteral("good.zip")).toUtf8());
    // The signature of the end record, which the tool looks for first.
    QByteArray flipped = good;
    for (qsizetype i = good.size() - 22; i < good.size() - 18; ++i)
        flipped[i] = char(~flipped[i]);
    struct sCase
    {
        const char* name;
        QByteArray bytes; // empty: the file is there already
    };
    for (const sCase& c : {sCase{"empty.zip", QByteArray("")}, sCase{"cut.zip", good.left(good.size() / 2)},
                           sCase{"flipped.zip", flipped}, sCase{"secret.7z", QByteArray()}}) {
        log.Clear();
        const QString name = QString::fromLatin1(c.name);
        if (!c.bytes.isNull()) {
            ASSERT_TRUE(testutil::WriteBytes(P(name).toUtf8(), c.bytes));
        }
        auto zip = Zip(P(name));
        const int result = zip->List(eZipOutput::File);
        EXPECT_NE(result, 0) << c.name;
        EXPECT_EQ(zip->GetNumEntries(), 0) << c.name;
        const std::vector<sEntry> notable = log.Notable();
        ASSERT_EQ(notable.size(), 1u) << c.name;
        EXPECT_EQ(notable[0].description, QStringLiteral("Zip.exe Exit code error!"));
        EXPECT_EQ(notable[0].details, zip->CommandLine() + QStringLiteral("\r\nExitCode=") + QString::number(result));
    }
}

TEST_F(ZipTest, ExtractionResults)
{
    Write(QStringLiteral("src/sub/a.txt"), "alpha");
    MakeArchive(QStringLiteral("a.zip"), QStringLiteral("src"), {QStringLiteral("sub")});
    const QString archive = P(QStringLiteral("a.zip"));
    const QString out = P(QStringLiteral("Cache/out"));
    ASSERT_TRUE(QDir().mkpath(out));
    auto zip = Zip(archive);
    for (const int mode : {eZipOutput::Pipe, eZipOutput::File, eZipOutput::None}) {
        EXPECT_EQ(zip->Extract(QStringLiteral("sub/a.txt"), out, mode), 0) << mode;
        EXPECT_EQ(testutil::ReadBytes(P(QStringLiteral("Cache/out/a.txt")).toUtf8()), "alpha");
        QFile::remove(P(QStringLiteral("Cache/out/a.txt")));
    }
    EXPECT_EQ(zip->CommandLine(), realTool + QStringLiteral(" e \"") + archive
                                      + QStringLiteral("\" \"sub/a.txt\" -y -o\"") + out + QStringLiteral("\" -bd"));
    // Nothing of that name: the tool says so, and succeeds.
    EXPECT_EQ(zip->Extract(QStringLiteral("a.txt"), out, eZipOutput::File), eZipResult::NotStarted);
    EXPECT_TRUE(log.Notable().empty());

    // A tool that cannot start.
    setup.toolPath = P(QStringLiteral("no-such-tool"));
    EXPECT_EQ(Zip(archive)->Extract(QStringLiteral("sub/a.txt"), out, eZipOutput::File), eZipResult::NotStarted);
    EXPECT_EQ(Zip(archive)->List(eZipOutput::File), eZipResult::NotStarted);
    EXPECT_TRUE(log.Notable().empty());

    // Busy: exit code 2 is tried again after 200, then 400 ms, and the third
    // 2 is the result.
    StandIn("date +%s%N >> '" + P(QStringLiteral("starts")).toUtf8() + "'\nexit 2\n");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Zip(archive)->ExtractRetry(QStringLiteral("sub/a.txt"), out, eZipOutput::File), 2);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(600));
    const QList<QByteArray> starts = testutil::ReadBytes(P(QStringLiteral("starts")).toUtf8()).trimmed().split('\n');
    ASSERT_EQ(starts.size(), 3);
    EXPECT_GE(starts[1].toLongLong() - starts[0].toLongLong(), 200000000);
    EXPECT_GE(starts[2].toLongLong() - starts[1].toLongLong(), 400000000);
    const std::vector<sEntry> notable = log.Notable();
    ASSERT_EQ(notable.size(), 3u);
    EXPECT_EQ(notable[0].description, QStringLiteral("Zip.exe Exit code error!"));
    EXPECT_EQ(notable[0].details, P(QStringLiteral("bin/7zz")) + QStringLiteral(" e \"") + archive + QStringLiteral("\" \"sub/a.txt\" -y -o\"")
                                      + out + QStringLiteral("\" -bd\r\nExitCode=2"));

    // Another code is not tried again; an exit 0 that does not say so fails.
    log.Clear();
    StandIn("echo run >> '" + P(QStringLiteral("runs")).toUtf8() + "'\nexit 7\n");
    EXPECT_EQ(Zip(archive)->ExtractRetry(QStringLiteral("sub/a.txt"), out, eZipOutput::File), 7);
    EXPECT_EQ(testutil::ReadBytes(P(QStringLiteral("runs")).toUtf8()), "run\n");
    StandIn("echo 'Everything is fine'\n");
    EXPECT_EQ(Zip(archive)->Extract(QStringLiteral("sub/a.txt"), out, eZipOutput::File), eZipResult::NotStarted);
    EXPECT_EQ(Zip(archive)->Extract(QStringLiteral("sub/a.txt"), out, eZipOutput::None), 0);
}

// A copy lands only below the working folder, only as a regular file, and
// only whole; a tool that says it succeeded without making the file fails.
TEST_F(ZipTest, ExtractToWritesOnlyRegularFilesInsideTheWorkingFolder)
{
    const QByteArray tar = testutil::MakeTar({{"ok.txt", "fine"},
                                              {"../x", "climb"},
                                              {"/etc/x", "absolute"},
                                              {"link", "", '2', "/etc/passwd"},
                                              {"dir/deeper.txt", "deep"}});
    ASSERT_TRUE(testutil::WriteBytes(P(QStringLiteral("evil.tar")).toUtf8(), tar));
    auto zip = Zip(P(QStringLiteral("evil.tar")));
    ASSERT_EQ(zip->List(eZipOutput::File), 0);
    EXPECT_EQ(zip->GetNumEntries(), 5);
    const QString cache = P(QStringLiteral("Cache/c"));
    EXPECT_EQ(zip->ExtractTo(QStringLiteral("ok.txt"), cache), 0);
    EXPECT_EQ(zip->ExtractTo(QStringLiteral("dir/deeper.txt"), cache), 0);
    // Members named to climb out land in the destination all the same.
    EXPECT_EQ(zip->ExtractTo(QStringLiteral("../x"), cache), 0);
    EXPECT_EQ(testutil::ReadBytes(P(QStringLiteral("Cache/c/x")).toUtf8()), "climb");
    EXPECT_EQ(zip->ExtractTo(QStringLiteral("/etc/x"), cache), 0);
    EXPECT_EQ(testutil::ReadBytes(P(QStringLiteral("Cache/c/x")).toUtf8()), "absolute");
    EXPECT_TRUE(log.Notable().empty());
    // A link is not taken.
    EXPECT_EQ(zip->ExtractTo(QStringLiteral("link"), cache), ERROR_FILE_INVALID);
    EXPECT_EQ(log.Descriptions(), std::vector<QString>{QStringLiteral("TZip::ExtractTo failed! Not a regular file!")});
    EXPECT_EQ(testutil::FilesBelow(P(QStringLiteral("Cache"))),
              (QStringList{QStringLiteral("c/deeper.txt"), QStringLiteral("c/ok.txt"), QStringLiteral("c/x")}));

    // Destinations outside the working folder, by name or through a link.
    QTemporaryDir outside;
    ASSERT_TRUE(QFile::link(outside.path(), P(QStringLiteral("Cache/away"))));
    for (const QString& destination : {outside.path(), P(QStringLiteral("Cache/../..")) + outside.path(),
                                       P(QStringLiteral("Cache/away")), P(QStringLiteral("Cache/away/deeper")),
                                       QStringLiteral("Cache/relative")}) {
        log.Clear();
        EXPECT_EQ(zip->ExtractTo(QStringLiteral("ok.txt"), destination), ERROR_ACCESS_DENIED)
            << destination.toStdString();
        EXPECT_EQ(log.Descriptions(),
                  std::vector<QString>{QStringLiteral("TZip::ExtractTo failed! Destination outside the working folder!")});
    }
    EXPECT_TRUE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());

    // The tool succeeds and makes nothing: three passes, then a failure.
    log.Clear();
    StandIn("echo run >> '" + P(QStringLiteral("runs")).toUtf8() + "'\necho 'Everything is Ok'\n");
    EXPECT_EQ(Zip(P(QStringLiteral("evil.tar")))->ExtractTo(QStringLiteral("ok.txt"), P(QStringLiteral("Cache/n"))),
              eZipResult::NotStarted);
    EXPECT_EQ(testutil::ReadBytes(P(QStringLiteral("runs")).toUtf8()), "run\nrun\nrun\n");
    EXPECT_EQ(log.Descriptions(), std::vector<QString>{QStringLiteral("TZip::ExtractTo failed! File not found!")});
    EXPECT_TRUE(QDir(P(QStringLiteral("Cache/n"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(ZipTest, ExtractionNeedsFreeSpaceOnTheCacheVolume)
{
    StandIn("echo run >> '" + P(QStringLiteral("runs")).toUtf8() + "'\necho 'Everything is Ok'\n");
    QString asked;
    std::int64_t free = 49999999;
    setup.freeSpace = [&](const QString& folder) {
        asked = folder;
        return free;
    };
    EXPECT_EQ(Zip(P(QStringLiteral("a.zip")))->Extract(QStringLiteral("a.txt"), P(QStringLiteral("Cache")), eZipOutput::File),
              eZipResult::LowSpace);
    EXPECT_EQ(asked, P(QStringLiteral("Cache")));
    EXPECT_FALSE(QFileInfo::exists(P(QStringLiteral("runs"))));
    ASSERT_EQ(log.Notable().size(), 1u);
    EXPECT_EQ(log.Notable()[0].description, QStringLiteral("TZip::Extract failed! NotEnoughMemory!"));
    EXPECT_EQ(log.Notable()[0].details, QStringLiteral("a.txt"));
    for (const std::int64_t enough : {std::int64_t(50000000), std::int64_t(-1)}) {
        free = enough;
        EXPECT_EQ(Zip(P(QStringLiteral("a.zip")))->Extract(QStringLiteral("a.txt"), P(QStringLiteral("Cache")),
                                                           eZipOutput::File),
                  0);
    }
    EXPECT_EQ(testutil::ReadBytes(P(QStringLiteral("runs")).toUtf8()), "run\nrun\n");
}

// Each run of the stand-in counts the runs going on beside it, waiting a
// little for a third one: extractions never exceed their slots, listings
// take none.
TEST_F(ZipTest, ExtractionsAtOnceAreLimitedListingsAreNot)
{
    for (const auto& [cores, count] : {std::pair{1, 1}, std::pair{2, 1}, std::pair{3, 2}, std::pair{13, 12},
                                       std::pair{16, 12}})
        EXPECT_EQ(ZipExtractSlotCount(cores), count) << cores;

    const QByteArray runs = P(QStringLiteral("running")).toUtf8();
    ASSERT_TRUE(QDir().mkpath(P(QStringLiteral("running"))));
    // Counted by the shell itself: a loaded machine starts processes slowly.
    StandIn("count() { set -- '" + runs + "'/*; n=$#; }\n"
            ": > '" + runs + "/'$$\n"
            "i=0\ncount\nwhile [ $i -lt 8 ] && [ $n -lt 3 ]; do sleep 0.1; i=$((i+1)); count; done\n"
            "echo $n >> '" + P(QStringLiteral("seen")).toUtf8() + "'\n"
            "rm '" + runs + "/'$$\necho 'Everything is Ok'\n");
    const auto maxSeen = [&] {
        int most = 0;
        for (const QByteArray& line : testutil::ReadBytes(P(QStringLiteral("seen")).toUtf8()).split('\n'))
            most = std::max(most, line.trimmed().toInt());
        QFile::remove(P(QStringLiteral("seen")));
        return most;
    };
    const auto runAtOnce = [&](bool extract) {
        std::vector<std::thread> threads;
        for (int i = 0; i < 3; ++i)
            threads.emplace_back([&, extract] {
                TZipTool zip(P(QStringLiteral("a.zip")), setup);
                if (extract) {
                    EXPECT_EQ(zip.Extract(QStringLiteral("a.txt"), P(QStringLiteral("Cache")), eZipOutput::None), 0);
                } else {
                    zip.List(eZipOutput::File);
                }
            });
        for (std::thread& t : threads)
            t.join();
    };
    for (const int count : {1, 2}) {
        TZipExtractSlots limited(count);
        setup.slots = &limited;
        runAtOnce(true);
        EXPECT_EQ(maxSeen(), count);
    }
    TZipExtractSlots one(1);
    setup.slots = &one;
    runAtOnce(false);
    EXPECT_EQ(maxSeen(), 3);
}

// A stop ends the running tool and what it started, and the call fails; a
// stop while waiting for a slot starts nothing.
TEST_F(ZipTest, AStopEndsTheTool)
{
    StandIn("sleep 300 &\necho $! > '" + P(QStringLiteral("child.pid")).toUtf8() + "'\n"
            "echo $$ > '" + P(QStringLiteral("tool.tmp")).toUtf8() + "'\nmv '" + P(QStringLiteral("tool.tmp")).toUtf8()
            + "' '" + P(QStringLiteral("tool.pid")).toUtf8() + "'\nsleep 300\n");
    for (const int mode : {eZipOutput::Pipe, eZipOutput::File}) {
        for (const bool extract : {false, true}) {
            QFile::remove(P(QStringLiteral("tool.pid")));
            std::atomic<bool> stop{false};
            int result = 0;
            std::thread worker([&] {
                TZipTool zip(P(QStringLiteral("a.zip")), setup);
                zip.SetCancel(&stop);
                result = extract ? zip.ExtractTo(QStringLiteral("a.txt"), P(QStringLiteral("Cache")))
                                 : zip.List(mode);
            });
            ASSERT_TRUE(WaitForFile(P(QStringLiteral("tool.pid"))));
            stop = true;
            worker.join();
            EXPECT_EQ(result, ERROR_CANCELLED) << mode << extract;
            for (const char* file : {"tool.pid", "child.pid"}) {
                const pid_t pid = pid_t(testutil::ReadBytes(P(QString::fromLatin1(file)).toUtf8()).trimmed().toInt());
                ASSERT_GT(pid, 0);
                EXPECT_TRUE(testutil::ProcessEnds(pid)) << file;
            }
        }
    }
    EXPECT_TRUE(QDir(P(QStringLiteral("Temp"))).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(testutil::FilesBelow(P(QStringLiteral("Cache"))).isEmpty());

    TZipExtractSlots none(1);
    ASSERT_TRUE(none.Acquire(nullptr));
    setup.slots = &none;
    std::atomic<bool> stop{true};
    QFile::remove(P(QStringLiteral("tool.pid")));
    TZipTool zip(P(QStringLiteral("a.zip")), setup);
    zip.SetCancel(&stop);
    EXPECT_EQ(zip.Extract(QStringLiteral("a.txt"), P(QStringLiteral("Cache")), eZipOutput::None), ERROR_CANCELLED);
    EXPECT_FALSE(QFileInfo::exists(P(QStringLiteral("tool.pid"))));
    none.Release();
}

} // namespace
