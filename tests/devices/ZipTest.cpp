// Archives through the archive tool: listings of archives the real tool made,
// members named in every awkward way, the tool's results and failures with a
// stand-in tool first on PATH, the space and concurrency limits of
// extraction, and a stop that ends the tool.

#include "devices/Zip.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <limits>
#include <mutex>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "common/HostileArchives.h"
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
    bool Has(const QString& description) const
    {
        const std::vector<QString> all = Descriptions();
        return std::find(all.begin(), all.end(), description) != all.end();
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

// One archive gives at most kZipMaxMembers members, the first ones, whatever
// its listing's line breaks; the listing is read in pieces, and no line is
// lost or torn where one piece ends. Members left out for their names (named
// to climb out, named alike, the folder of another) take no place under the
// cap: they are kept beside it, marked.
TEST_F(ZipTest, TheMembersOfOneArchiveAreCapped)
{
    // Before the members of the table: three named to climb out, two named
    // alike, one the folder of the last line.
    const QByteArray leftOut = " printf \"2024-01-02 03:04:05 ....A            1            1  d/../u%d.bin\" b, 0;"
                               " printf \"2024-01-02 03:04:05 ....A            1            1  d/../u%d.bin\" b, 1;"
                               " printf \"2024-01-02 03:04:05 ....A            1            1  ./u%d.bin\" b, 2;"
                               " printf \"2024-01-02 03:04:05 ....A            1            1  twice.bin\" b;"
                               " printf \"2024-01-02 03:04:05 ....A            1            1  twice.bin\" b;"
                               " printf \"2024-01-02 03:04:05 ....A            1            1  f\" b;";
    const struct
    {
        const char* what;
        int members;
        const char* lineBreak;
        bool leftOut;
        int pastCap;
    } cases[] = {
        {"at the cap", kZipMaxMembers, "\\n", false, 0},
        {"past the cap, CR LF", kZipMaxMembers + 5, "\\r\\n", false, 5},
        {"past the cap, six left out for their names", kZipMaxMembers + 9, "\\n", true, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log.Clear();
        StandIn(QByteArray("awk 'BEGIN { b = \"") + c.lineBreak + "\"; printf \"7-Zip\" b b \"   Date      Time    Attr         Size   Compressed  Name\" b;"
                " r = \"------------------- ----- ------------ ------------  ------------------------\"; printf r b;"
                + (c.leftOut ? leftOut : QByteArray()) +
                " for (i = 0; i < " + QByteArray::number(c.members) + "; i++)"
                " printf \"2024-01-02 03:04:05 ....A %12d %12d  dir%d/member%d.bin\" b, i, i, i % 7, i;"
                + (c.leftOut ? QByteArray(" printf \"2024-01-02 03:04:05 ....A            1            1  f/in.bin\" b;")
                             : QByteArray())
                + " printf r b; printf \"2024-01-02 03:04:05                  0            0  files\" b }'\n");
        auto zip = Zip(P(QStringLiteral("many.7z")));
        ASSERT_EQ(zip->List(eZipOutput::File), 0);
        const int marked = c.leftOut ? 6 : 0;
        ASSERT_EQ(zip->GetNumEntries(), kZipMaxMembers + marked);
        int torn = 0;
        int names = 0;
        int member = 0;
        for (int i = 0; i < zip->GetNumEntries(); ++i) {
            const TZipEntry& e = zip->GetEntry(i);
            if (IsLeftOutForName(e)) {
                ++names;
                continue;
            }
            torn += e.size != std::uint64_t(member) || e.folder != QStringLiteral("dir%1").arg(member % 7)
                            || e.name != QStringLiteral("member%1.bin").arg(member)
                        ? 1
                        : 0;
            ++member;
        }
        EXPECT_EQ(torn, 0);
        EXPECT_EQ(names, marked);
        EXPECT_EQ(zip->MembersPastCap(), c.pastCap);
        EXPECT_EQ(zip->MembersLeftOutForNames(), 0);
        if (c.pastCap > 0) {
            ASSERT_EQ(log.Notable().size(), 1u);
            EXPECT_EQ(log.Notable()[0].description, QStringLiteral("Archive members past the cap left out!"));
            EXPECT_TRUE(log.Notable()[0].details.endsWith(
                QStringLiteral(" Members=%1 LeftOut=%2").arg(kZipMaxMembers).arg(c.pastCap)));
        } else {
            EXPECT_TRUE(log.Notable().empty());
        }
        // Extracting all of it writes every line's member.
        const sZipTotals totals = zip->Totals();
        EXPECT_EQ(totals.files, std::uint64_t(c.members + (c.leftOut ? 7 : 0)));
        EXPECT_EQ(totals.plain, !c.leftOut);
        EXPECT_EQ(totals.largest, std::uint64_t(c.members - 1));
    }
}

// A listing past its bound, written to a file (where the tool cannot
// write more) or a pipe: the archive is logged as damaged and gives no
// entries, and no output is left behind.
TEST_F(ZipTest, AListingPastItsBoundIsDamaged)
{
    StandIn("printf '7-Zip\\n\\n------------------- ----- ------------ ------------  ----\\n'\n"
            "head -c " + QByteArray::number(kZipListingMaxBytes + 4096) + " /dev/zero | tr '\\0' 'x'\n");
    for (const int mode : {int(eZipOutput::File), int(eZipOutput::Pipe)}) {
        SCOPED_TRACE(mode);
        log.Clear();
        auto zip = Zip(P(QStringLiteral("big.7z")));
        EXPECT_EQ(zip->List(mode), ERROR_FILE_TOO_LARGE);
        EXPECT_EQ(zip->GetNumEntries(), 0);
        ASSERT_EQ(log.Notable().size(), 1u);
        EXPECT_EQ(log.Notable()[0].description, QStringLiteral("Archive listing too large: archive damaged!"));
        EXPECT_EQ(log.Notable()[0].level, eLogLevel::Error);
        EXPECT_TRUE(QDir(P(QStringLiteral("Temp"))).entryList(QDir::Files).isEmpty());
    }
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

// A process that left the tool's group and kept its standard output open
// holds neither the piped listing nor the reader: the call returns with
// what the tool wrote once the tool has ended.
TEST_F(ZipTest, AProcessThatLeftTheGroupDoesNotHoldThePipe)
{
    const QByteArray listing = kListing + "2024-01-02 03:04:05 .....            7            7  a.txt\n" + kRule;
    StandIn("setsid sleep 30 &\necho $! > '" + P(QStringLiteral("left.pid")).toUtf8() + "'\n"
            "cat <<'EOF'\n" + listing + "EOF\n");
    auto zip = Zip(P(QStringLiteral("a.zip")));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(zip->List(eZipOutput::Pipe), 0);
    // Far below the 30 s the left process holds the pipe.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(Members(*zip), QStringList{QStringLiteral("a.txt:7")});
    const pid_t left = pid_t(testutil::ReadBytes(P(QStringLiteral("left.pid")).toUtf8()).trimmed().toInt());
    ASSERT_GT(left, 0);
    ::kill(left, SIGKILL);
    EXPECT_TRUE(testutil::ProcessEnds(left));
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
    // The member keeps its folders.
    for (const int mode : {eZipOutput::Pipe, eZipOutput::File, eZipOutput::None}) {
        EXPECT_EQ(zip->Extract(QStringLiteral("sub/a.txt"), out, mode), 0) << mode;
        EXPECT_EQ(testutil::ReadBytes(P(QStringLiteral("Cache/out/sub/a.txt")).toUtf8()), "alpha");
        QFile::remove(P(QStringLiteral("Cache/out/sub/a.txt")));
    }
    EXPECT_EQ(zip->CommandLine(), realTool + QStringLiteral(" x \"") + archive
                                      + QStringLiteral("\" \"sub/a.txt\" -y -o\"") + out + QStringLiteral("\" -bd"));
    // Nothing of that name: the tool says so, and succeeds.
    EXPECT_EQ(zip->Extract(QStringLiteral("a.txt"), out, eZipOutput::File), eZipResult::NotStarted);
    EXPECT_TRUE(log.Notable().empty());

    // A tool that cannot start.
    setup.toolPath = P(QStringLiteral("no-such-tool"));
    EXPECT_EQ(Zip(archive)->Extract(QStringLiteral("sub/a.txt"), out, eZipOutput::File), eZipResult::NotStarted);
    EXPECT_EQ(Zip(archive)->List(eZipOutput::File), eZipResult::NotStarted);
    EXPECT_TRUE(log.Notable().empty());

    // 2, the tool's code of a fatal error (a damaged member), is not tried again.
    StandIn("echo run >> '" + P(QStringLiteral("runs")).toUtf8() + "'\nexit 2\n");
    EXPECT_EQ(Zip(archive)->ExtractRetry(QStringLiteral("sub/a.txt"), out, eZipOutput::File), 2);
    EXPECT_EQ(testutil::ReadBytes(P(QStringLiteral("runs")).toUtf8()), "run\n");
    QFile::remove(P(QStringLiteral("runs")));
    const std::vector<sEntry> notable = log.Notable();
    ASSERT_EQ(notable.size(), 1u);
    EXPECT_EQ(notable[0].description, QStringLiteral("Zip.exe Exit code error!"));
    EXPECT_EQ(notable[0].details, P(QStringLiteral("bin/7zz")) + QStringLiteral(" x \"") + archive + QStringLiteral("\" \"sub/a.txt\" -y -o\"")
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
    // Members named to climb out are refused: no path of theirs stays in the
    // run's folder.
    EXPECT_EQ(zip->ExtractTo(QStringLiteral("../x"), cache), ERROR_INVALID_NAME);
    EXPECT_EQ(zip->ExtractTo(QStringLiteral("/etc/x"), cache), ERROR_INVALID_NAME);
    EXPECT_TRUE(log.Notable().empty());
    // A link is not taken.
    EXPECT_EQ(zip->ExtractTo(QStringLiteral("link"), cache), ERROR_FILE_INVALID);
    EXPECT_EQ(log.Descriptions(), std::vector<QString>{QStringLiteral("TZip::ExtractTo failed! Not a regular file!")});
    EXPECT_EQ(testutil::FilesBelow(P(QStringLiteral("Cache"))),
              (QStringList{QStringLiteral("c/deeper.txt"), QStringLiteral("c/ok.txt")}));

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

    // The tool succeeds and makes nothing: it knows no member of that name,
    // and running it again would change nothing.
    log.Clear();
    StandIn("echo run >> '" + P(QStringLiteral("runs")).toUtf8() + "'\necho 'Everything is Ok'\n");
    EXPECT_EQ(Zip(P(QStringLiteral("evil.tar")))->ExtractTo(QStringLiteral("ok.txt"), P(QStringLiteral("Cache/n"))),
              eZipResult::NotStarted);
    EXPECT_EQ(testutil::ReadBytes(P(QStringLiteral("runs")).toUtf8()), "run\n");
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

    // A member's listed size must fit beside the margin.
    free = 50000000 + 4096;
    for (const auto& [listed, result] : {std::pair{std::uint64_t(4097), int(eZipResult::LowSpace)},
                                         std::pair{std::uint64_t(4096), 0}}) {
        auto zip = Zip(P(QStringLiteral("a.zip")));
        zip->SetListedSize(listed);
        EXPECT_EQ(zip->Extract(QStringLiteral("a.txt"), P(QStringLiteral("Cache")), eZipOutput::File), result) << listed;
    }
    EXPECT_EQ(testutil::ReadBytes(P(QStringLiteral("runs")).toUtf8()), "run\nrun\nrun\n");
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
    // A bounded wait for a slot ends without one, and runs nothing either.
    log.Clear();
    TZipTool bounded(P(QStringLiteral("a.zip")), setup);
    bounded.SetSlotWait(50);
    EXPECT_EQ(bounded.Extract(QStringLiteral("a.txt"), P(QStringLiteral("Cache")), eZipOutput::None),
              eZipResult::NoSlot);
    EXPECT_FALSE(QFileInfo::exists(P(QStringLiteral("tool.pid"))));
    EXPECT_EQ(log.Descriptions(), std::vector<QString>{QStringLiteral("TZip::Extract failed! No extraction slot in time!")});
    none.Release();
}

// Only a start the system refused for want of a process or memory is tried
// again, after 200 and then 400 ms; whatever the tool itself ended with is
// the result at once.
TEST_F(ZipTest, OnlyAStartRefusedForWantOfResourcesIsTriedAgain)
{
    class TStarts : public TZip
    {
    public:
        explicit TStarts(std::vector<int> results) : results_(std::move(results)) {}
        int List(int) override { return 0; }
        int Extract(const QString&, const QString&, int) override
        {
            starts.push_back(std::chrono::steady_clock::now());
            return results_[std::min(starts.size(), results_.size()) - 1];
        }
        std::vector<std::chrono::steady_clock::time_point> starts;

    private:
        std::vector<int> results_;
    };
    const int busy = eZipResult::Busy;
    struct sCase
    {
        std::vector<int> results;
        int result;
        std::size_t starts;
    };
    for (const sCase& c : {sCase{{busy, busy, 0}, 0, 3}, sCase{{busy}, busy, 3}, sCase{{2}, 2, 1},
                           sCase{{busy, 2}, 2, 2}, sCase{{eZipResult::NotStarted}, eZipResult::NotStarted, 1}}) {
        TStarts zip(c.results);
        EXPECT_EQ(zip.ExtractRetry(QStringLiteral("a.txt"), P(QStringLiteral("Cache")), eZipOutput::None), c.result);
        ASSERT_EQ(zip.starts.size(), c.starts) << c.result;
        for (std::size_t i = 1; i < zip.starts.size(); ++i)
            EXPECT_GE(zip.starts[i] - zip.starts[i - 1], std::chrono::milliseconds(200 * int(i)));
    }
}

// Archives made to list less than their data holds (a gzip trailer that
// lies, xz streams whose index was rewritten): the tool writes no more than
// the listing admitted and a byte, the member fails at once (the tool runs
// once) and leaves nothing; honest ones of the same kinds extract whole.
TEST_F(ZipTest, AMemberWritesNoMoreThanItsListingAdmits)
{
    // The real tool, noting each extraction and the size of the files it leaves.
    StandIn("'" + realTool.toUtf8() + "' \"$@\"\nrc=$?\nif [ \"$1\" = x ]; then\n  echo run >> '"
            + P(QStringLiteral("runs")).toUtf8() + "'\n  for f in *; do [ -f \"$f\" ] && wc -c < \"$f\" >> '"
            + P(QStringLiteral("sizes")).toUtf8() + "'; done\nfi\nexit $rc\n");
    const QByteArray zeros(1 << 20, '\0');
    const QByteArray block = testutil::PseudoRandomBytes(256 << 10, 5);
    struct sCase
    {
        const char* name;
        QByteArray bytes;
        QByteArray content; // empty: the member fails
    };
    const sCase cases[] = {
        {"lying.gz", testutil::MakeGzip(zeros, 4096), QByteArray()},
        {"lying.xz", testutil::MakeXzStreams(block, 4, 4096), QByteArray()},
        {"honest.gz", testutil::MakeGzip(zeros, 1 << 20), zeros},
        {"honest.xz", testutil::MakeXzStreams(block, 2, 256 << 10), block + block},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        QFile::remove(P(QStringLiteral("runs")));
        QFile::remove(P(QStringLiteral("sizes")));
        const QString name = QString::fromLatin1(c.name);
        Write(name, c.bytes);
        auto zip = Zip(P(name));
        ASSERT_EQ(zip->List(eZipOutput::File), 0);
        ASSERT_EQ(zip->GetNumEntries(), 1);
        const TZipEntry member = zip->GetEntry(0);
        zip->SetListedSize(member.size);
        const QString cache = P(QStringLiteral("Cache/") + name);
        const int result = zip->ExtractTo(member.name, cache);
        EXPECT_EQ(testutil::ReadBytes(P(QStringLiteral("runs")).toUtf8()), "run\n");
        std::uint64_t largest = 0;
        for (const QByteArray& size : testutil::ReadBytes(P(QStringLiteral("sizes")).toUtf8()).split('\n'))
            largest = std::max<std::uint64_t>(largest, size.trimmed().toULongLong());
        EXPECT_LE(largest, member.size + 1);
        if (c.content.isEmpty()) {
            EXPECT_EQ(result, ERROR_FILE_TOO_LARGE);
            EXPECT_TRUE(testutil::FilesBelow(cache).isEmpty());
            EXPECT_TRUE(log.Has(QStringLiteral("TZip::ExtractTo failed! Member larger than its listing!")));
        } else {
            EXPECT_EQ(member.size, std::uint64_t(c.content.size()));
            ASSERT_EQ(result, 0);
            EXPECT_EQ(testutil::ReadBytes(testutil::PathBytes(cache + u'/' + member.name)), c.content);
        }
    }
}

// Stand-ins that end well with a file of another size than listed, write
// without end, or never end (the listing too): each run is stopped within
// its bounds, the member fails at once and nothing is left.
TEST_F(ZipTest, AToolIsStoppedAtItsBounds)
{
    setup.timeFloorMs = 300;
    const QByteArray pid = P(QStringLiteral("tool.pid")).toUtf8();
    struct sCase
    {
        const char* what;
        QByteArray script; // run in the extraction's folder
        int result;
        const char* logged;
    };
    const sCase cases[] = {
        {"short", "printf abc > a.txt\necho 'Everything is Ok'\n", ERROR_FILE_INVALID,
         "TZip::ExtractTo failed! Member smaller than its listing!"},
        {"long", "printf abcdefgh > a.txt\nexit 0\n", ERROR_FILE_TOO_LARGE,
         "TZip::ExtractTo failed! Member larger than its listing!"},
        {"endless", "exec yes > a.txt\n", ERROR_FILE_TOO_LARGE, "TZip::ExtractTo failed! Member larger than its listing!"},
        {"hung", "echo $$ > '" + pid + "'\nexec sleep 300\n", ERROR_TIMEOUT, "Zip.exe ended at its time limit!"},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        log.Clear();
        StandIn(c.script);
        auto zip = Zip(P(QStringLiteral("a.zip")));
        zip->SetListedSize(5);
        EXPECT_EQ(zip->ExtractTo(QStringLiteral("a.txt"), P(QStringLiteral("Cache"))), c.result);
        EXPECT_TRUE(log.Has(QString::fromLatin1(c.logged)));
        EXPECT_TRUE(testutil::FilesBelow(P(QStringLiteral("Cache"))).isEmpty());
    }
    EXPECT_TRUE(testutil::ProcessEnds(pid_t(testutil::ReadBytes(pid).trimmed().toInt())));

    // A listing that never ends ends at the floor (the archive has no size).
    log.Clear();
    StandIn("exec sleep 300\n");
    EXPECT_EQ(Zip(P(QStringLiteral("a.zip")))->List(eZipOutput::File), ERROR_TIMEOUT);
    ASSERT_EQ(log.Notable().size(), 1u);
    EXPECT_EQ(log.Notable()[0].description, QStringLiteral("Zip.exe ended at its time limit!"));
    EXPECT_TRUE(log.Notable()[0].details.endsWith(QStringLiteral("\r\nLimitMs=300")));
    EXPECT_TRUE(QDir(P(QStringLiteral("Temp"))).entryList(QDir::Files).isEmpty());

    // The limit grows by a millisecond a kilobyte from its floor.
    EXPECT_EQ(ZipTimeLimitMs(0), kZipTimeFloorMs);
    EXPECT_EQ(ZipTimeLimitMs(std::uint64_t(1) << 20), kZipTimeFloorMs + 1024);
    EXPECT_EQ(ZipTimeLimitMs(2047, 500), 501);
    EXPECT_EQ(ZipTimeLimitMs(~std::uint64_t(0)), std::numeric_limits<int>::max());
}

// A name the tool lists otherwise than it stores it (a line break printed
// as "_"): beside a real member of the printed name, both are ambiguous and
// neither can be given the other's copy; alone, asking for it finds
// nothing, and once is enough to know.
TEST_F(ZipTest, NamesTheListingCannotGiveBack)
{
    Write(QStringLiteral("both.tar"),
          testutil::MakeTar({{"a\nb.txt", "newline"}, {"a_b.txt", "underscore"}, {"c.txt", "other"}}));
    Write(QStringLiteral("alone.tar"), testutil::MakeTar({{"d\ne.txt", "newline"}}));
    auto both = Zip(P(QStringLiteral("both.tar")));
    ASSERT_EQ(both->List(eZipOutput::File), 0);
    QStringList listed;
    for (int i = 0; i < both->GetNumEntries(); ++i)
        listed.append(both->GetEntry(i).name + (both->GetEntry(i).ambiguous ? QStringLiteral("!") : QString()));
    EXPECT_EQ(listed, (QStringList{QStringLiteral("a_b.txt!"), QStringLiteral("a_b.txt!"), QStringLiteral("c.txt")}));

    StandIn("echo \"$1\" >> '" + P(QStringLiteral("runs")).toUtf8() + "'\nexec '" + realTool.toUtf8() + "' \"$@\"\n");
    auto alone = Zip(P(QStringLiteral("alone.tar")));
    ASSERT_EQ(alone->List(eZipOutput::File), 0);
    ASSERT_EQ(alone->GetNumEntries(), 1);
    EXPECT_EQ(alone->GetEntry(0).name, QStringLiteral("d_e.txt"));
    EXPECT_FALSE(alone->GetEntry(0).ambiguous);
    alone->SetListedSize(7);
    EXPECT_EQ(alone->ExtractTo(QStringLiteral("d_e.txt"), P(QStringLiteral("Cache/alone"))), eZipResult::NotStarted);
    EXPECT_EQ(testutil::ReadBytes(P(QStringLiteral("runs")).toUtf8()), "l\nx\n");
    EXPECT_EQ(log.Descriptions(), std::vector<QString>{QStringLiteral("TZip::ExtractTo failed! File not found!")});
}

// The copies in the cache's "ZIP" stay within the cap: the oldest make room
// for a new one; a member larger than the cap gets none.
TEST_F(ZipTest, TheCopiesStayWithinTheCap)
{
    setup.cacheCap = 10000;
    for (int i = 0; i < 4; ++i) {
        const QString name = QStringLiteral("Cache/ZIP/H/old%1").arg(i);
        Write(name, QByteArray(2000, 'o'));
        QFile file(P(name));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600 * (10 - i)),
                                     QFileDevice::FileModificationTime));
    }
    // A running extraction's folder is neither counted nor emptied.
    Write(QStringLiteral("Cache/ZIP/.zip-Ab12Cd/part"), QByteArray(5000, 'p'));
    Write(QStringLiteral("src/m.bin"), testutil::PseudoRandomBytes(3000, 6));
    MakeArchive(QStringLiteral("m.zip"), QStringLiteral("src"), {QStringLiteral("m.bin")});
    auto zip = Zip(P(QStringLiteral("m.zip")));
    zip->SetListedSize(3000);
    ASSERT_EQ(zip->ExtractTo(QStringLiteral("m.bin"), P(QStringLiteral("Cache/ZIP/M"))), 0);
    // 8,000 bytes held and 3,000 coming pass 10,000: the oldest go until
    // three quarters of the cap hold the new copy too.
    EXPECT_EQ(testutil::FilesBelow(P(QStringLiteral("Cache/ZIP"))),
              (QStringList{QStringLiteral(".zip-Ab12Cd/part"), QStringLiteral("H/old2"), QStringLiteral("H/old3"),
                           QStringLiteral("M/m.bin")}));
    EXPECT_EQ(log.Descriptions(), std::vector<QString>{QStringLiteral("Oldest archive copies deleted: the cache is full")});

    log.Clear();
    zip->SetListedSize(10001);
    EXPECT_EQ(zip->ExtractTo(QStringLiteral("m.bin"), P(QStringLiteral("Cache/ZIP/N"))), ERROR_DISK_FULL);
    EXPECT_EQ(log.Descriptions(), std::vector<QString>{QStringLiteral("TZip::ExtractTo failed! Cache full!")});
    EXPECT_FALSE(QFileInfo::exists(P(QStringLiteral("Cache/ZIP/N/m.bin"))));
}

// The private folders of extractions a killed run left directly in the
// copies' folder go at the next start; a member's folder of a like name
// stays, at any depth.
TEST_F(ZipTest, WorkFoldersOfAKilledRunGo)
{
    Write(QStringLiteral("Cache/ZIP/.zip-Ab12Cd/partial"), "x");
    Write(QStringLiteral("Cache/ZIP/.zip-Zz9Yy8/sub/partial"), "x");
    Write(QStringLiteral("Cache/ZIP/H/keep.txt"), "k");
    Write(QStringLiteral("Cache/ZIP/H/.zip-aaaaaa/m.txt"), "m");
    Write(QStringLiteral("Cache/ZIP/H/S/.zip-bbbbbb/n.txt"), "n");
    RemoveStaleZipWorkFolders(P(QStringLiteral("Cache/ZIP")));
    EXPECT_EQ(testutil::FilesBelow(P(QStringLiteral("Cache/ZIP"))),
              (QStringList{QStringLiteral("H/.zip-aaaaaa/m.txt"), QStringLiteral("H/S/.zip-bbbbbb/n.txt"),
                           QStringLiteral("H/keep.txt")}));
    EXPECT_FALSE(QFileInfo::exists(P(QStringLiteral("Cache/ZIP/.zip-Ab12Cd"))));
    EXPECT_FALSE(QFileInfo::exists(P(QStringLiteral("Cache/ZIP/.zip-Zz9Yy8"))));
}

} // namespace

// Members extracted together: one run of the tool, each member checked as
// one extracted alone is (a link is not taken, another size than listed
// fails, a name the tool does not know fails), and a member the list cannot
// name as it stands (blanks at its ends) or whose path is another member's
// folder is left to a run of its own. Nothing is written outside the destination or left in
// the work folder and the temporary folder.
TEST_F(ZipTest, MembersAreExtractedTogetherInOneRun)
{
    StandIn("echo \"$1\" >> '" + P(QStringLiteral("runs")).toUtf8() + "'\nexec '" + realTool.toUtf8() + "' \"$@\"\n");
    Write(QStringLiteral("m.tar"), testutil::MakeTar({{"a.txt", "aa"},
                                                      {"dir/b.txt", "bbb"},
                                                      {"dir/sub/we*ird -x.txt", "c"},
                                                      {"link", "", '2', "/etc/passwd"},
                                                      {"clash", "x"},
                                                      {"clash/in.txt", "y"},
                                                      {" lead.txt", "l"},
                                                      {"big.txt", "12345"},
                                                      {"short.txt", "12"}}));
    const struct
    {
        const char* path;
        std::uint64_t listed;
        int result;
    } members[] = {
        {"a.txt", 2, 0},
        {"dir/b.txt", 3, 0},
        {"dir/sub/we*ird -x.txt", 1, 0},
        {"link", 11, ERROR_FILE_INVALID},
        {"clash", 1, kZipNotTried},
        {"clash/in.txt", 1, 0},
        {" lead.txt", 1, kZipNotTried},
        {"big.txt", 2, ERROR_FILE_TOO_LARGE},
        {"short.txt", 9, ERROR_FILE_INVALID},
        {"missing.txt", 1, eZipResult::NotStarted},
    };
    std::vector<sZipMember> asked;
    for (const auto& m : members)
        asked.push_back({QString::fromUtf8(m.path), m.listed});
    std::vector<int> results;
    Zip(P(QStringLiteral("m.tar")))->ExtractMembersTo(asked, P(QStringLiteral("Cache/m")), results);
    ASSERT_EQ(results.size(), std::size(members));
    for (std::size_t i = 0; i < std::size(members); ++i)
        EXPECT_EQ(results[i], members[i].result) << members[i].path;
    EXPECT_EQ(testutil::ReadBytes(P(QStringLiteral("runs")).toUtf8()), "x\n");
    EXPECT_EQ(testutil::FilesBelow(P(QStringLiteral("Cache"))),
              (QStringList{QStringLiteral("m/a.txt"), QStringLiteral("m/clash/in.txt"), QStringLiteral("m/dir/b.txt"),
                           QStringLiteral("m/dir/sub/we*ird -x.txt")}));
    EXPECT_EQ(testutil::ReadBytes(P(QStringLiteral("Cache/m/dir/b.txt")).toUtf8()), "bbb");
    EXPECT_TRUE(QDir(P(QStringLiteral("Temp"))).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(log.Has(QStringLiteral("TZip::ExtractTo failed! Members not made as listed!")));

    // A member the tool says it failed (here its data fail their check) is
    // left to one more batch (its queue fails it if named again), the others
    // of the run are taken.
    const QByteArray damaged = testutil::PseudoRandomBytes(3000, 9);
    for (const char* name : {"a.bin", "b.bin", "c.bin"})
        Write(QStringLiteral("crc/") + QLatin1String(name), name[0] == 'b' ? damaged : testutil::PseudoRandomBytes(3000, 10));
    MakeArchive(QStringLiteral("crc.zip"), QStringLiteral("crc"),
                {QStringLiteral("a.bin"), QStringLiteral("b.bin"), QStringLiteral("c.bin")}, {QStringLiteral("-mx=0")});
    QByteArray zip = testutil::ReadBytes(P(QStringLiteral("crc.zip")).toUtf8());
    const qsizetype at = zip.indexOf(damaged.left(64));
    ASSERT_GE(at, 0);
    zip[at + 100] = char(zip[at + 100] ^ 0xFF);
    Write(QStringLiteral("crc.zip"), zip);
    QFile::remove(P(QStringLiteral("runs")));
    Zip(P(QStringLiteral("crc.zip")))
        ->ExtractMembersTo({{QStringLiteral("a.bin"), 3000}, {QStringLiteral("b.bin"), 3000}, {QStringLiteral("c.bin"), 3000}},
                           P(QStringLiteral("Cache/crc")), results);
    EXPECT_EQ(results, (std::vector<int>{0, kZipBlamed, 0}));
    EXPECT_EQ(testutil::ReadBytes(P(QStringLiteral("runs")).toUtf8()), "x\n");
    EXPECT_EQ(testutil::FilesBelow(P(QStringLiteral("Cache/crc"))), (QStringList{QStringLiteral("a.bin"), QStringLiteral("c.bin")}));
    QDir(P(QStringLiteral("Cache/crc"))).removeRecursively();

    // A run the tool fails as a whole leaves the members it named to later
    // runs of fewer members (those it could not name, to runs of their
    // own); a destination outside the working folder takes none.
    StandIn("exit 2\n");
    Zip(P(QStringLiteral("m.tar")))->ExtractMembersTo(asked, P(QStringLiteral("Cache/n")), results);
    EXPECT_GT(std::count(results.begin(), results.end(), kZipAgain), 1);
    EXPECT_EQ(std::count(results.begin(), results.end(), kZipAgain)
                  + std::count(results.begin(), results.end(), kZipNotTried),
              std::ptrdiff_t(std::size(members)));
    QTemporaryDir outside;
    Zip(P(QStringLiteral("m.tar")))->ExtractMembersTo(asked, outside.path(), results);
    EXPECT_EQ(std::count(results.begin(), results.end(), ERROR_ACCESS_DENIED), std::ptrdiff_t(std::size(members)));
    EXPECT_EQ(testutil::FilesBelow(P(QStringLiteral("Cache"))).size(), 4);
}

namespace {

// A 7z of the members in their order, named as they stand: the real tool
// adds files of plain names and renames them.
void MakeRenamed7z(const QString& tool, const QString& archive, const QString& stage,
                   const std::vector<testutil::TZipMember>& members)
{
    ASSERT_TRUE(QDir().mkpath(stage));
    QStringList plain;
    QStringList renames;
    for (std::size_t i = 0; i < members.size(); ++i) {
        plain.append(QStringLiteral("m%1").arg(i));
        renames << plain.back() << members[i].first;
        ASSERT_TRUE(testutil::WriteBytes((stage + u'/' + plain.back()).toUtf8(), members[i].second));
    }
    for (const QStringList& arguments : {QStringList{QStringLiteral("a"), archive} + plain,
                                         QStringList{QStringLiteral("rn"), archive} + renames}) {
        QProcess process;
        process.setWorkingDirectory(stage);
        process.start(tool, arguments);
        ASSERT_TRUE(process.waitForFinished(60000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAll().toStdString();
    }
}

} // namespace

// Members whose path the tool also takes for a folder (a name given below
// it, by ".." or twice), paths whose backslash the listing keeps, a first name
// that begins with a byte-order mark, in zips of Python's zipfile and in 7z
// archives the tool renamed: the listing marks the members it cannot be
// asked for alone, and a member asked for all the same, alone or in a list,
// gets its own bytes or none, never another member's.
TEST_F(ZipTest, AMemberIsTakenOnlyAtExactlyItsPath)
{
    StandIn("echo \"$@\" >> '" + P(QStringLiteral("runs")).toUtf8() + "'\nexec '" + realTool.toUtf8() + "' \"$@\"\n");
    const QByteArray r1 = testutil::PseudoRandomBytes(5000, 21);
    const QByteArray r2 = testutil::PseudoRandomBytes(5000, 22);
    const struct
    {
        const char* what;
        std::vector<testutil::TZipMember> members;
        QString asked; // with r1's bytes
        bool leftOut;
    } cases[] = {
        {"a name below it through ..", {{QStringLiteral("x.bin"), r1}, {QStringLiteral("x.bin/../x.bin"), r2}},
         QStringLiteral("x.bin"), true},
        {"a name below it twice",
         {{QStringLiteral("x.bin"), r1}, {QStringLiteral("x.bin/x.bin"), r2}, {QStringLiteral("x.bin/x.bin"), r2}},
         QStringLiteral("x.bin"), true},
        {"a backslash", {{QStringLiteral("a\\b/x.bin"), r1}, {QStringLiteral("a/b/x.bin"), r2}},
         QStringLiteral("a\\b/x.bin"), false},
        {"a byte-order mark", {{QStringLiteral("\uFEFFbom.bin"), r1}, {QStringLiteral("y.bin"), r2}},
         QStringLiteral("\uFEFFbom.bin"), false},
    };
    int made = 0;
    for (const auto& c : cases) {
        for (const char* kind : {"zip", "7z"}) {
            SCOPED_TRACE(std::string(c.what) + " in " + kind);
            const QString archive = P(QStringLiteral("h%1.").arg(made++) + QLatin1String(kind));
            if (kind[0] == 'z') {
                const QString error = testutil::MakeZip(archive, c.members);
                ASSERT_TRUE(error.isEmpty()) << error.toStdString();
            } else {
                MakeRenamed7z(realTool, archive, P(QStringLiteral("stage%1").arg(made)), c.members);
            }
            auto zip = Zip(archive);
            ASSERT_EQ(zip->List(eZipOutput::File), 0);
            int marked = 0;
            const TZipEntry* asked = nullptr;
            for (int i = 0; i < zip->GetNumEntries(); ++i) {
                const TZipEntry& e = zip->GetEntry(i);
                marked += IsLeftOutForName(e) ? 1 : 0;
                if ((e.folder.isEmpty() ? e.name : e.folder + u'/' + e.name) == c.asked && asked == nullptr)
                    asked = &e;
            }
            ASSERT_NE(asked, nullptr);
            EXPECT_EQ(IsLeftOutForName(*asked), c.leftOut);
            EXPECT_EQ(marked, c.leftOut ? int(c.members.size()) : 0);
            // Alone, and in a list.
            const QString alone = P(QStringLiteral("Cache/alone%1").arg(made));
            zip->SetListedSize(std::uint64_t(r1.size()));
            const int result = zip->ExtractTo(c.asked, alone);
            const QString copy = alone + u'/' + c.asked.mid(c.asked.lastIndexOf(u'/') + 1);
            const QString listed = P(QStringLiteral("Cache/listed%1").arg(made));
            std::vector<int> results;
            zip->ExtractMembersTo({{c.asked, std::uint64_t(r1.size())}}, listed, results);
            if (c.leftOut) {
                EXPECT_NE(result, 0);
                EXPECT_FALSE(QFileInfo::exists(copy));
                EXPECT_EQ(results, std::vector<int>{kZipNotTried});
                EXPECT_TRUE(testutil::FilesBelow(listed).isEmpty());
            } else {
                EXPECT_EQ(result, 0);
                EXPECT_EQ(testutil::ReadBytes(testutil::PathBytes(copy)), r1);
                EXPECT_EQ(results, std::vector<int>{0});
                EXPECT_EQ(testutil::ReadBytes(testutil::PathBytes(listed + u'/' + c.asked)), r1);
            }
        }
    }
    // Each extraction ran the tool once: none was tried twice.
    EXPECT_EQ(testutil::ReadBytes(P(QStringLiteral("runs")).toUtf8()).count('\n'), 3 * 2 * qsizetype(std::size(cases)));
    EXPECT_TRUE(QDir(P(QStringLiteral("Temp"))).entryList(QDir::Files).isEmpty());
}

// A zip of 40 members of 4 MiB of zeros below m/, then m of 4 MiB: asked for
// m, the tool would write them all. Alone, in a list, or in a run of the
// whole archive whose listing (here told by the test) admits m alone, the
// run is ended once it writes past m's bytes and a small margin: the cache
// folder holds no more meanwhile, what the run wrote goes and is counted,
// and m gets no copy.
TEST_F(ZipTest, ARunIsEndedOnceItWritesPastWhatItNamed)
{
    constexpr std::uint64_t kMember = 4 << 20;
    std::vector<testutil::TZipMember> members;
    for (int i = 0; i < 40; ++i)
        members.emplace_back(QStringLiteral("m/%1").arg(i, 3, 10, QLatin1Char('0')), QByteArray(kMember, '\0'));
    members.emplace_back(QStringLiteral("m"), QByteArray(kMember, '\0'));
    const QString error = testutil::MakeZip(P(QStringLiteral("m.zip")), members);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    members.clear();
    const std::uint64_t bound = ZipWriteBound(kMember, 1);
    EXPECT_LT(bound, 3 * kMember);
    sZipTotals lying;
    lying.files = 1;
    lying.bytes = kMember;
    lying.largest = kMember;
    lying.plain = true;
    const struct
    {
        const char* what;
        bool alone;
        bool whole;
    } cases[] = {{"alone", true, false}, {"in a list", false, false}, {"the whole archive", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log.Clear();
        // The peak of what the cache folder holds, looked at until the call ends.
        std::atomic<bool> ended{false};
        std::uint64_t peak = 0;
        std::thread watcher([&] {
            while (!ended.load()) {
                std::uint64_t held = 0;
                for (QDirIterator it(P(QStringLiteral("Cache")), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
                     it.hasNext();)
                    held += std::uint64_t(it.nextFileInfo().size());
                peak = std::max(peak, held);
            }
        });
        auto zip = Zip(P(QStringLiteral("m.zip")));
        int result = 0;
        if (c.alone) {
            zip->SetListedSize(kMember);
            result = zip->ExtractTo(QStringLiteral("m"), P(QStringLiteral("Cache/m")));
        } else {
            if (c.whole)
                zip->SetArchiveTotals(lying);
            std::vector<int> results;
            zip->ExtractMembersTo({{QStringLiteral("m"), kMember}}, P(QStringLiteral("Cache/m")), results);
            result = results.at(0);
        }
        ended = true;
        watcher.join();
        EXPECT_EQ(result, c.alone ? ERROR_DISK_QUOTA_EXCEEDED : kZipNotTried);
        // Far below the 164 MiB the run would write: the watch looks every
        // few milliseconds, and a loaded machine lets the tool write on a
        // while between two looks.
        EXPECT_LT(peak, bound + 8 * kMember);
        EXPECT_TRUE(testutil::FilesBelow(P(QStringLiteral("Cache"))).isEmpty());
        EXPECT_GT(zip->ExtraFiles(), 0u);
        EXPECT_TRUE(log.Has(QStringLiteral("Zip.exe ended at its bound of bytes written!")));
        EXPECT_TRUE(log.Has(QStringLiteral("Zip.exe wrote files it was not asked for!")));
    }
}

// A whole run is taken only when it wrote each member the listing gives
// once: an archive listed as plain whose "./x.bin" lands on "x.bin" gives
// none of its members, which lists then give their own bytes; a plain one
// comes out whole in one run, each member asked for with its own bytes, and
// a member not asked for is never written.
TEST_F(ZipTest, AWholeRunIsTakenOnlyWhenItWroteEachMemberOnce)
{
    StandIn("echo \"$@\" >> '" + P(QStringLiteral("runs")).toUtf8() + "'\nexec '" + realTool.toUtf8() + "' \"$@\"\n");
    const QByteArray r1 = testutil::PseudoRandomBytes(3000, 31);
    // Enough members asked for that naming them costs the tool more than
    // extracting them all.
    std::vector<testutil::TZipMember> others;
    std::vector<sZipMember> asked{{QStringLiteral("x.bin"), 3000}};
    for (int i = 0; i < 200; ++i) {
        others.emplace_back(QStringLiteral("d/m%1.bin").arg(i), QByteArray::number(i).repeated(4));
        asked.push_back({others.back().first, std::uint64_t(others.back().second.size())});
    }
    const struct
    {
        const char* what;
        std::vector<testutil::TZipMember> members;
        bool lie; // the test tells the archive plain
        const char* runs; // W a whole run, X one told to leave members out, L a list
    } cases[] = {
        {"plain", {{QStringLiteral("x.bin"), r1}}, false, "W"},
        {"members on one path",
         {{QStringLiteral("x.bin"), r1}, {QStringLiteral("./x.bin"), testutil::PseudoRandomBytes(3000, 32)}}, true, "WL"},
        // The whole run is told not to write the member nobody asked for.
        {"a member not asked for", {{QStringLiteral("x.bin"), r1}, {QStringLiteral("big.bin"), QByteArray(8 << 20, '\0')}},
         false, "X"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(P(QStringLiteral("runs")));
        const QString archive = P(QString::fromLatin1(c.what).replace(u' ', u'-') + QStringLiteral(".zip"));
        std::vector<testutil::TZipMember> members = c.members;
        members.insert(members.end(), others.begin(), others.end());
        const QString error = testutil::MakeZip(archive, members);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        auto zip = Zip(archive);
        ASSERT_EQ(zip->List(eZipOutput::File), 0);
        sZipTotals totals = zip->Totals();
        EXPECT_EQ(totals.files, members.size());
        EXPECT_EQ(totals.plain, !c.lie);
        if (c.lie) {
            // Told that the members asked for are all its files, each at
            // its own path.
            totals.paths.clear();
            for (const sZipMember& member : asked)
                totals.paths += member.innerPath.toUtf8() + '\n';
        }
        totals.plain = true;
        zip->SetArchiveTotals(totals);
        const QString destination = P(QStringLiteral("Cache/") + QFileInfo(archive).completeBaseName());
        std::vector<int> results;
        zip->ExtractMembersTo(asked, destination, results);
        EXPECT_EQ(std::count(results.begin(), results.end(), 0), std::ptrdiff_t(asked.size()));
        EXPECT_EQ(testutil::ReadBytes((destination + QStringLiteral("/x.bin")).toUtf8()), r1);
        EXPECT_EQ(testutil::ReadBytes((destination + QStringLiteral("/d/m7.bin")).toUtf8()), "7777");
        EXPECT_EQ(testutil::FilesBelow(destination).size(), asked.size());
        QString runs;
        for (const QByteArray& line : testutil::ReadBytes(P(QStringLiteral("runs")).toUtf8()).split('\n'))
            if (line.startsWith("x "))
                runs += line.contains(" -i@") ? u'L' : line.contains(" -x@") ? u'X' : u'W';
        EXPECT_EQ(runs, QString::fromLatin1(c.runs));
    }
}

// The archive's stamp from its listing: once the archive has changed, no
// run is made and nothing is taken from it, alone or in a list.
TEST_F(ZipTest, NothingIsTakenFromAnArchiveChangedSinceItsListing)
{
    StandIn("echo \"$1\" >> '" + P(QStringLiteral("runs")).toUtf8() + "'\nexec '" + realTool.toUtf8() + "' \"$@\"\n");
    Write(QStringLiteral("src/a.txt"), "alpha");
    MakeArchive(QStringLiteral("a.zip"), QStringLiteral("src"), {QStringLiteral("a.txt")});
    const sFileStamp stamp = GetFileStamp(P(QStringLiteral("a.zip")));
    ASSERT_TRUE(stamp.exists);
    auto zip = Zip(P(QStringLiteral("a.zip")));
    zip->SetArchiveStamp(stamp);
    zip->SetListedSize(5);
    ASSERT_EQ(zip->ExtractTo(QStringLiteral("a.txt"), P(QStringLiteral("Cache/before"))), 0);
    // Its bytes as they were, written again.
    Write(QStringLiteral("a.zip"), testutil::ReadBytes(P(QStringLiteral("a.zip")).toUtf8()));
    log.Clear();
    EXPECT_EQ(zip->ExtractTo(QStringLiteral("a.txt"), P(QStringLiteral("Cache/after"))), eZipResult::Changed);
    std::vector<int> results;
    zip->ExtractMembersTo({{QStringLiteral("a.txt"), 5}}, P(QStringLiteral("Cache/after")), results);
    EXPECT_EQ(results, std::vector<int>{eZipResult::Changed});
    EXPECT_EQ(testutil::FilesBelow(P(QStringLiteral("Cache"))), QStringList{QStringLiteral("before/a.txt")});
    EXPECT_EQ(testutil::ReadBytes(P(QStringLiteral("runs")).toUtf8()), "x\n");
    EXPECT_TRUE(log.Has(QStringLiteral("TZip::Extract failed! Archive changed since it was listed!")));
}
