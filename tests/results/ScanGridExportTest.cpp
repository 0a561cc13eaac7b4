// The results grid's CSV export: which files are written (shown groups,
// visible and selected files), the nine values with their times read from
// the files, the quoting that keeps every name whole for a CSV reader (read
// back by Python's csv module), the exact bytes of a small export, and the
// failures, reported as such, from the creation to the last write.

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/MsgDlg.h"
#include "platform/FileNameCodec.h"
#include "platform/FileSystem.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/WinError.h"
#include "results/ScanGridExport.h"
#include "results/ScanGridFixture.h"

namespace scantest {
namespace {

// 2024-03-05 14:07:09 and 2023-01-02 03:04:05, UTC.
constexpr time_t kWriteTime = 1709647629;
constexpr time_t kAccessTime = 1672628645;

// Log entries as "description|level|details|code".
struct CodeSink : TLogSink
{
    void Add(const QString&, int, const QString& function, const QString& description, int level,
             const QString& details, int code, bool) override
    {
        if (function == QStringLiteral("ExportCSV"))
            entries.push_back(QStringLiteral("%1|%2|%3|%4").arg(description).arg(level).arg(details).arg(code));
    }
    void AddFromThread(const QString& s, int l, const QString& f, const QString& d, int level, const QString& det,
                       int c, bool defer, int) override
    {
        Add(s, l, f, d, level, det, c, defer);
    }
    std::vector<QString> entries;
};

struct sShown
{
    QString text;
    int kind;
};

class FakeSaveDialog : public IExportSaveDialog
{
public:
    bool Execute(const QString& defaultSuffix, const QString& filter, QString& chosen) override
    {
        asked.push_back(defaultSuffix + u'|' + filter);
        chosen = path;
        return accept;
    }
    bool accept = true;
    QString path;
    std::vector<QString> asked;
};

class ScanGridExportTest : public ScanGridFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.isValid());
        Make(Media());
        UseTexts();
        SetMsgDlgHandler([this](const QString& text, int kind, int, int, QComboBox*) {
            shown.push_back({text, kind});
            return mrOk;
        });
        InstallLogSink(&sink);
    }
    void TearDown() override
    {
        // Names that are not UTF-8 are beyond QDir's removal: gone by their bytes.
        for (const QByteArray& name : made)
            ::unlink((QFile::encodeName(scratch.path()) + '/' + name).constData());
        RemoveLogSink(&sink);
        SetExportWriteBlock({});
        ScanGridFixture::TearDown();
    }

    static sCriteria Media()
    {
        sCriteria criteria;
        criteria.Mode = 1;
        criteria.bImages = true;
        criteria.bVideos = true;
        criteria.bAudios = true;
        return criteria;
    }

    // A file of the scratch folder named by its bytes, with known access and
    // write times, as an item of the pool.
    TScanItem* FileItem(int kind, const QByteArray& name, std::uint64_t size)
    {
        const QByteArray path = QFile::encodeName(scratch.path()) + '/' + name;
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_GE(fd, 0) << path.toStdString();
        made.push_back(name);
        if (fd >= 0) {
            const struct timespec times[2] = {{kAccessTime, 0}, {kWriteTime, 0}};
            EXPECT_EQ(::futimens(fd, times), 0);
            ::close(fd);
        }
        return Item(kind, size, false, DecodeFileName(name), scratch.path());
    }
    TGroupItems* GroupOf(int kind, const std::vector<TScanItem*>& items)
    {
        TGroupItems* group = Pool(kind)->NewGroup(items[0], items[1]);
        for (std::size_t i = 2; i < items.size(); ++i)
            group->AddItem(items[i]);
        return group;
    }
    void SelectAll(const TGroupItems* group)
    {
        for (TScanItem* item : group->items)
            grid->SelectItem(item);
    }
    // The group's number in the export: its place among the shown groups.
    int Number(const TGroupItems* group) const
    {
        const auto at = std::find(grid->Groups->begin(), grid->Groups->end(), group);
        return at == grid->Groups->end() ? 0 : int(at - grid->Groups->begin()) + 1;
    }
    QString OutPath() const { return scratch.filePath(QStringLiteral("out.csv")); }
    static QByteArray Read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // The rows of the file as Python's csv module reads them with the
    // delimiter, every field as its bytes (surrogates back to the name's
    // bytes, as os.fsencode gives them).
    std::vector<std::vector<QByteArray>> ReadBack(const QString& path, const QString& delimiter)
    {
        static const char* const script = R"(
import csv, io, json, os, sys
data = open(sys.argv[1], 'rb').read()
if data[:2] != b'\xff\xfe':
    sys.exit(3)
text = data[2:].decode('utf-16-le', errors='surrogatepass')
rows = list(csv.reader(io.StringIO(text, newline=''), delimiter=sys.argv[2], strict=True))
print(json.dumps([[os.fsencode(field).hex() for field in row] for row in rows]))
)";
        QProcess python;
        python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(script), path, delimiter});
        EXPECT_TRUE(python.waitForFinished(60000));
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        std::vector<std::vector<QByteArray>> rows;
        for (const QJsonValue row : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
            rows.emplace_back();
            for (const QJsonValue field : row.toArray())
                rows.back().push_back(QByteArray::fromHex(field.toString().toLatin1()));
        }
        return rows;
    }
    std::vector<QString> Texts() const
    {
        std::vector<QString> texts;
        for (const sShown& s : shown)
            texts.push_back(s.text);
        return texts;
    }

    QTemporaryDir scratch;
    std::vector<QByteArray> made;
    CodeSink sink;
    std::vector<sShown> shown;
};

// Every kind of group, a group hidden by its filter, a group without a
// selected file, unselected files and a selected file deleted since (hidden
// by cbAutoHideEmptyGroups); names that break a naive CSV file.
TEST_F(ScanGridExportTest, ReadsBackWholeWithEachSeparator)
{
    autoHideEmptyGroups = true;
    Make(Media());
    const std::vector<QByteArray> oddNames = {"a,b.jpg",    "a;b.jpg",      "q\"uo\"te.jpg", "line\nfeed.jpg",
                                              "tab\tx.jpg", "<&>.jpg",      "back\\slash.jpg", "caf\xE9.jpg",
                                              "caf\xE8.jpg", "cr\r.jpg"};
    std::vector<TScanItem*> imageItems;
    for (const QByteArray& name : oddNames) {
        imageItems.push_back(FileItem(1, name, 1234));
        imageItems.back()->row.width = 1920;
        imageItems.back()->row.height = 1080;
    }
    TGroupItems* images = GroupOf(1, imageItems);
    TGroupItems* videos = GroupOf(2, {FileItem(2, "v1.mp4", 5'000'000'000ULL), FileItem(2, "v2.mp4", 7)});
    for (TScanItem* item : videos->items) {
        item->row.width = 640;
        item->row.height = 480;
        item->row.duration = 61500;
    }
    TGroupItems* audio = GroupOf(3, {FileItem(3, "s1.mp3", 10), FileItem(3, "s2.mp3", 11), FileItem(3, "s3.mp3", 12)});
    for (TScanItem* item : audio->items)
        item->row.duration = 3000;
    TGroupItems* unselected = GroupOf(1, {FileItem(1, "u1.jpg", 1), FileItem(1, "u2.jpg", 1)});
    TGroupItems* hidden = GroupOf(1, {FileItem(1, "h1.jpg", 1), FileItem(1, "h2.jpg", 1)});
    TGroupItems* files = GroupOf(0, {FileItem(0, "f1.bin", 3), FileItem(0, "f2.bin", 3), FileItem(0, "f3.bin", 3)});
    Hand(1, {images, unselected, hidden});
    Hand(2, {videos});
    Hand(3, {audio});
    Hand(0, {files});
    // The page's filter moves the group to the hidden list.
    grid->DuplicateGroups.erase(std::find(grid->DuplicateGroups.begin(), grid->DuplicateGroups.end(), hidden));
    grid->HiddenDuplicateGroups.push_back(hidden);
    grid->UpdateGridSize();
    for (const TGroupItems* group : {images, videos, hidden, files})
        SelectAll(group);
    grid->SelectItem(audio->items[0]);
    grid->SelectItem(audio->items[2]);
    // Deleted by a file job after it was selected.
    files->items[1]->display->fileState = 3;
    ASSERT_GT(Number(unselected), 0);

    // (group, item) in the order of the walk.
    std::vector<std::pair<const TGroupItems*, const TScanItem*>> expected;
    std::vector<const TGroupItems*> order(grid->Groups->begin(), grid->Groups->end());
    for (const TGroupItems* group : order)
        for (int i = 0; i < group->GetVisibleCount(); ++i)
            if (TSelectedItems::Contains(group->GetVisibleItem(i)))
                expected.emplace_back(group, group->GetVisibleItem(i));
    ASSERT_EQ(expected.size(), imageItems.size() + 2 + 2 + 2);

    main.dateFormat = 1;
    for (const auto& [field, delimiter] : {std::pair(",", ","), std::pair(";", ";"), std::pair("\\t", "\t")}) {
        SCOPED_TRACE(field);
        main.csvSeparator = QString::fromLatin1(field);
        shown.clear();
        grid->ExportCSV(OutPath());
        EXPECT_EQ(Texts(), std::vector<QString>{GetLangText(11495)});
        EXPECT_TRUE(grid->updatesEnabled());
        const auto rows = ReadBack(OutPath(), QString::fromLatin1(delimiter));
        ASSERT_EQ(rows.size(), expected.size() + 1);
        const std::vector<QByteArray> header = {"GroupId",         "Path",           "Filename",
                                                "Creation Time",   "Last Access Time", "Last Write Time",
                                                "File size (bytes)", "Dimension (pixels)", "Duration (ms)"};
        EXPECT_EQ(rows[0], header);
        for (std::size_t r = 1; r < rows.size(); ++r) {
            const auto& [group, item] = expected[r - 1];
            const auto& row = rows[r];
            ASSERT_EQ(row.size(), 9U) << r;
            EXPECT_EQ(row[0], QByteArray::number(Number(group))) << r;
            EXPECT_EQ(row[1], QFile::encodeName(scratch.path())) << r;
            QByteArray name;
            ASSERT_TRUE(EncodeFileName(*item->name, name));
            EXPECT_EQ(row[2], name) << r;
            EXPECT_EQ(row[3].size(), 19) << r;
            EXPECT_EQ(row[4], "2023/01/02 03:04:05") << r;
            EXPECT_EQ(row[5], "2024/03/05 14:07:09") << r;
            EXPECT_EQ(row[6], QByteArray::number(qulonglong(item->size))) << r;
            const int kind = group->Pool->mediaKind;
            EXPECT_EQ(row[7], kind == 1   ? QByteArray("1920 x 1080")
                              : kind == 2 ? QByteArray("640 x 480")
                                          : QByteArray())
                << r;
            EXPECT_EQ(row[8], kind == 2 ? QByteArray("61500") : kind == 3 ? QByteArray("3000") : QByteArray()) << r;
        }
    }
    // The names that are not UTF-8 came back as two different byte strings.
    EXPECT_NE(*imageItems[7]->name, *imageItems[8]->name);
    // The selection is as it was.
    EXPECT_FALSE(TSelectedItems::Contains(audio->items[1]));
    EXPECT_TRUE(TSelectedItems::Contains(files->items[1]));
}

// The exact bytes: byte-order mark, UTF-16LE, CR LF, the tails of the four
// kinds, quotes only where a field needs them, empty times for files that
// are gone, and a two-character separator.
TEST_F(ScanGridExportTest, WritesTheExactBytes)
{
    TGroupItems* images = Pool(1)->NewGroup(Item(1, 5, false, QStringLiteral("x;;y.jpg"), QStringLiteral("/gone")),
                                            Item(1, 6, false, QStringLiteral("p\"q.jpg"), QStringLiteral("/gone")));
    images->items[0]->row.width = 3;
    images->items[0]->row.height = 2;
    TGroupItems* videos = Pool(2)->NewGroup(Item(2, 7, false, QStringLiteral("v.mp4"), QStringLiteral("/gone")),
                                            Item(2, 8, false, QStringLiteral("w.mp4"), QStringLiteral("/gone")));
    videos->items[0]->row.width = 4;
    videos->items[0]->row.height = 5;
    videos->items[0]->row.duration = 9;
    TGroupItems* audio = Pool(3)->NewGroup(Item(3, 1, false, QStringLiteral("s.mp3"), QStringLiteral("/gone")),
                                           Item(3, 2, false, QStringLiteral("t.mp3"), QStringLiteral("/gone")));
    audio->items[0]->row.duration = 10;
    TGroupItems* files = Pool(0)->NewGroup(Item(0, 3, false, QStringLiteral("f"), QStringLiteral("/gone")),
                                           Item(0, 4, false, QStringLiteral("g"), QStringLiteral("/gone")));
    Hand(1, {images});
    Hand(2, {videos});
    Hand(3, {audio});
    Hand(0, {files});
    grid->SelectItem(images->items[0]);
    grid->SelectItem(images->items[1]);
    grid->SelectItem(videos->items[0]);
    grid->SelectItem(audio->items[0]);
    grid->SelectItem(files->items[0]);
    main.csvSeparator = QStringLiteral(";;");
    grid->ExportCSV(OutPath());

    const QString n[4] = {QString::number(Number(images)), QString::number(Number(videos)),
                          QString::number(Number(audio)), QString::number(Number(files))};
    const QString text =
        QStringLiteral("GroupId;;Path;;Filename;;Creation Time;;Last Access Time;;Last Write Time;;"
                       "File size (bytes);;Dimension (pixels);;Duration (ms)\r\n")
        + n[0] + QStringLiteral(";;/gone;;\"x;;y.jpg\";;;;;;;;5;;3 x 2;;\r\n") + n[0]
        + QStringLiteral(";;/gone;;\"p\"\"q.jpg\";;;;;;;;6;;0 x 0;;\r\n") + n[1]
        + QStringLiteral(";;/gone;;v.mp4;;;;;;;;7;;4 x 5;;9\r\n") + n[2]
        + QStringLiteral(";;/gone;;s.mp3;;;;;;;;1;;;;10\r\n") + n[3] + QStringLiteral(";;/gone;;f;;;;;;;;3;;;;\r\n");
    QByteArray golden("\xFF\xFE", 2);
    for (const QChar c : text) {
        golden.append(char(c.unicode() & 0xFF));
        golden.append(char(c.unicode() >> 8));
    }
    EXPECT_EQ(Read(OutPath()), golden);
}

// The date format of the main window, and a file that cannot be read now.
TEST_F(ScanGridExportTest, TimesFollowTheDateFormat)
{
    TGroupItems* group = GroupOf(0, {FileItem(0, "a", 1), FileItem(0, "b", 1)});
    Hand(0, {group});
    SelectAll(group);
    ASSERT_TRUE(QFile::remove(scratch.filePath(QStringLiteral("b"))));
    struct sCase
    {
        int format;
        QByteArray access;
        QByteArray write;
    };
    for (const sCase& c : {sCase{0, "02/01/2023 03:04:05", "05/03/2024 14:07:09"},
                           sCase{1, "2023/01/02 03:04:05", "2024/03/05 14:07:09"},
                           sCase{2, "01/02/2023 03:04:05", "03/05/2024 14:07:09"}, sCase{-1, "", ""}}) {
        SCOPED_TRACE(c.format);
        main.dateFormat = c.format;
        grid->ExportCSV(OutPath());
        const auto rows = ReadBack(OutPath(), QStringLiteral(","));
        ASSERT_EQ(rows.size(), 3U);
        EXPECT_EQ(rows[1][3].isEmpty(), c.format < 0);
        EXPECT_EQ(rows[1][4], c.access);
        EXPECT_EQ(rows[1][5], c.write);
        // The file that is gone: three empty times, the rest as stored.
        EXPECT_EQ(rows[2], (std::vector<QByteArray>{"1", QFile::encodeName(scratch.path()), "b", "", "", "", "1", "", ""}));
    }
}

// No group, or nothing selected: the header alone, and the success. An
// existing file is replaced without a question.
TEST_F(ScanGridExportTest, NothingSelectedGivesTheHeaderAlone)
{
    {
        QFile old(OutPath());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(4096, 'z'));
    }
    const QByteArray header = [] {
        QByteArray bytes("\xFF\xFE", 2);
        for (const QChar c : QStringLiteral("GroupId,Path,Filename,Creation Time,Last Access Time,Last Write Time,"
                                            "File size (bytes),Dimension (pixels),Duration (ms)\r\n")) {
            bytes.append(char(c.unicode() & 0xFF));
            bytes.append(char(c.unicode() >> 8));
        }
        return bytes;
    }();
    grid->ExportCSV(OutPath());
    EXPECT_EQ(Read(OutPath()), header);
    Hand(0, {Group(0, 3)});
    grid->ExportCSV(OutPath());
    EXPECT_EQ(Read(OutPath()), header);
    EXPECT_EQ(Texts(), (std::vector<QString>{GetLangText(11495), GetLangText(11495)}));
    ASSERT_EQ(sink.entries.size(), 4U);
    EXPECT_EQ(sink.entries[0], QStringLiteral("Begin Export|%1|%2|-1").arg(eLogLevel::Info).arg(OutPath()));
    EXPECT_EQ(sink.entries[1], QStringLiteral("End Export|%1||-1").arg(eLogLevel::Info));
}

// A file that cannot be created, and writes that fail at the first block or
// at the last: the failure is logged with its code and told as an error,
// the incomplete file is removed, and the success is never shown. A search
// that started by itself shows nothing, from the menu too.
TEST_F(ScanGridExportTest, FailuresAreReportedAsFailures)
{
    Hand(0, {Group(0, 7000)});
    grid->SelectAll();
    const QString badPath = scratch.filePath(QStringLiteral("missing/out.csv"));
    grid->ExportCSV(badPath);
    EXPECT_EQ(Texts(), std::vector<QString>{GetLangText(11288)});
    ASSERT_EQ(shown.size(), 1U);
    EXPECT_EQ(shown[0].kind, eMsgDlgKind::Error);
    EXPECT_EQ(sink.entries,
              (std::vector<QString>{QStringLiteral("Begin Export|%1|%2|-1").arg(eLogLevel::Info).arg(badPath),
                                    QStringLiteral("End Export faild!|%1|%2|%3")
                                        .arg(eLogLevel::Warning)
                                        .arg(badPath)
                                        .arg(ERROR_PATH_NOT_FOUND),
                                    QStringLiteral("End Export|%1||-1").arg(eLogLevel::Info)}));

    for (const int failAt : {1, 2}) {
        SCOPED_TRACE(failAt);
        shown.clear();
        sink.entries.clear();
        int writes = 0;
        SetExportWriteBlock([&](int fd, const void* data, std::size_t size) {
            if (++writes == failAt) {
                errno = ENOSPC;
                return false;
            }
            return WriteAll(fd, data, size);
        });
        grid->ExportCSV(OutPath());
        EXPECT_EQ(writes, failAt);
        EXPECT_EQ(Texts(), std::vector<QString>{GetLangText(11288)});
        EXPECT_FALSE(QFile::exists(OutPath()));
        EXPECT_TRUE(grid->updatesEnabled());
        ASSERT_EQ(sink.entries.size(), 3U);
        EXPECT_EQ(sink.entries[1], QStringLiteral("End Export faild!|%1|%2|%3")
                                       .arg(eLogLevel::Warning)
                                       .arg(OutPath())
                                       .arg(ERROR_DISK_FULL));
    }
    // Without the seam the same export is two blocks and succeeds.
    SetExportWriteBlock({});
    shown.clear();
    grid->ExportCSV(OutPath());
    EXPECT_EQ(Texts(), std::vector<QString>{GetLangText(11495)});
    EXPECT_GT(Read(OutPath()).size(), qsizetype(TExportFile::kBufferSize));

    automaticStart = true;
    Make(Media());
    Hand(0, {Group(0, 2)});
    shown.clear();
    auto dialog = std::make_shared<FakeSaveDialog>();
    grid->ExportSaveDialog = dialog;
    dialog->path = badPath;
    grid->miExportCSVClick();
    dialog->path = OutPath();
    grid->miExportCSVClick();
    EXPECT_TRUE(QFile::exists(OutPath()));
    EXPECT_TRUE(shown.empty());
}

// The menu's handler: the dialog's suffix and filters; a cancelled dialog
// writes and shows nothing; a relative name counts from the current folder.
TEST_F(ScanGridExportTest, TheMenuAsksForTheFile)
{
    auto dialog = std::make_shared<FakeSaveDialog>();
    grid->ExportSaveDialog = dialog;
    dialog->accept = false;
    dialog->path = OutPath();
    grid->miExportCSVClick();
    EXPECT_FALSE(QFile::exists(OutPath()));
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(sink.entries.empty());
    EXPECT_EQ(dialog->asked,
              std::vector<QString>{QStringLiteral("csv|Excel (*.csv);;Text Files (*.txt);;All Files (*)")});

    dialog->accept = true;
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(scratch.path()));
    dialog->path = QStringLiteral("relative.csv");
    grid->miExportCSVClick();
    QDir::setCurrent(before);
    EXPECT_TRUE(QFile::exists(scratch.filePath(QStringLiteral("relative.csv"))));
    EXPECT_EQ(Texts(), std::vector<QString>{GetLangText(11495)});
}

} // namespace
} // namespace scantest
