// The results' exports, without any widget: which files are written (shown
// groups, visible and selected files), the nine values with their times
// read from the files, the quoting and escaping that keep every name whole
// for a reader (CSV read back by Python's csv module; HTML by xmllint and
// html5lib; XML by xmllint against the DTD kept beside the tests and by
// Python's parser; JSON by json.tool, jq and Python's json), the exact bytes
// of small exports (golden files), and the failures, reported as such, from
// the creation to the last write, in every format.

#include <algorithm>
#include <functional>
#include <map>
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
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include "app/MsgDlg.h"
#include "common/ResultsTestAccess.h"
#include "platform/FileNameCodec.h"
#include "platform/FileSystem.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/WinError.h"
#include "results/ExportTestParts.h"
#include "results/ResultsFixture.h"
#include "results/ScanResultsExport.h"

namespace scantest {
namespace {

using namespace Qt::StringLiterals;

// 2024-03-05 14:07:09 and 2023-01-02 03:04:05, UTC.
constexpr time_t kWriteTime = 1709647629;
constexpr time_t kAccessTime = 1672628645;

struct sShown
{
    QString text;
    int kind;
};

class ResultsExportTest : public ResultsFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.isValid());
        Make(MediaCriteria());
        UseTexts();
        SetMsgDlgHandler([this](const QString& text, int kind, int, int, QObject*) {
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
        ResultsFixture::TearDown();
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
            results->SelectItem(item);
    }
    // The group's number in the export: its place among the shown groups.
    int Number(const TGroupItems* group) const
    {
        const auto at = std::find(results->Groups().begin(), results->Groups().end(), group);
        return at == results->Groups().end() ? 0 : int(at - results->Groups().begin()) + 1;
    }
    QString OutPath() const { return scratch.filePath(QStringLiteral("out.csv")); }
    static QByteArray Read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // The standard output of the Python script (Debian's interpreter, whose
    // packages the tests install) run with the arguments.
    static QByteArray RunPython(const char* script, const QStringList& arguments)
    {
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     QStringList{QStringLiteral("-c"), QString::fromLatin1(script)} + arguments);
        EXPECT_TRUE(python.waitForFinished(60000));
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        return python.readAllStandardOutput();
    }
    // The exit code and the messages of a tool run over a file.
    static std::pair<int, QByteArray> RunTool(const QString& program, const QStringList& arguments)
    {
        QProcess tool;
        tool.setProcessChannelMode(QProcess::MergedChannels);
        tool.start(program, arguments);
        if (!tool.waitForFinished(60000))
            return {-1, QByteArray("did not finish")};
        return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1, tool.readAll()};
    }
    // The rows of the file as Python's csv module reads them with the
    // delimiter from the file opened as UTF-16 (strict: a lone surrogate
    // fails the read), every field as its UTF-8 bytes.
    std::vector<std::vector<QByteArray>> ReadBack(const QString& path, const QString& delimiter)
    {
        static const char* const script = R"(
import csv, json, sys
if open(sys.argv[1], 'rb').read(2) != b'\xff\xfe':
    sys.exit(3)
with open(sys.argv[1], encoding='utf-16', newline='') as f:
    rows = list(csv.reader(f, delimiter=sys.argv[2], strict=True))
print(json.dumps([[field.encode('utf-8').hex() for field in row] for row in rows]))
)";
        std::vector<std::vector<QByteArray>> rows;
        for (const QJsonValue row : QJsonDocument::fromJson(RunPython(script, {path, delimiter})).array()) {
            rows.emplace_back();
            for (const QJsonValue field : row.toArray())
                rows.back().push_back(QByteArray::fromHex(field.toString().toLatin1()));
        }
        return rows;
    }
    // The scratch tree: every kind of group, a group hidden by its filter,
    // a group without a selected file, unselected files and a selected file
    // deleted since (hidden by cbAutoHideEmptyGroups); names that break a
    // naive file of each format.
    struct sTree
    {
        std::vector<TScanItem*> imageItems;
        TGroupItems* images = nullptr;
        TGroupItems* audio = nullptr;
        TGroupItems* unselected = nullptr;
        TGroupItems* files = nullptr;
        // (group, item) exported, in the order of the walk.
        std::vector<std::pair<const TGroupItems*, const TScanItem*>> expected;
    };
    static const std::vector<QByteArray>& OddNames()
    {
        static const std::vector<QByteArray> names = {
            "a,b.jpg",     "a;b.jpg",         "q\"uo\"te.jpg", "line\nfeed.jpg", "tab\tx.jpg",
            "<&>.jpg",     "back\\slash.jpg", "caf\xE9.jpg",   "caf\xE8.jpg",    "cr\r.jpg",
            "bell\x01.jpg", "R&D.jpg",        "\xF0\x9F\x98\x80.jpg", "\xEF\xBF\xBF.jpg"};
        return names;
    }
    sTree MakeTree()
    {
        autoHideEmptyGroups = true;
        sScanParams params;
        params.SearchId = 3;
        Make(MediaCriteria(), params);
        sTree tree;
        for (const QByteArray& name : OddNames()) {
            tree.imageItems.push_back(FileItem(1, name, 1234));
            tree.imageItems.back()->EditFacts().width = 1920;
            tree.imageItems.back()->EditFacts().height = 1080;
        }
        tree.images = GroupOf(1, tree.imageItems);
        TGroupItems* videos = GroupOf(2, {FileItem(2, "v1.mp4", 5'000'000'000ULL), FileItem(2, "v2.mp4", 7)});
        for (TScanItem* item : videos->items) {
            item->EditFacts().width = 640;
            item->EditFacts().height = 480;
            item->EditFacts().duration = 61500;
        }
        tree.audio = GroupOf(3, {FileItem(3, "s1.mp3", 10), FileItem(3, "s2.mp3", 11), FileItem(3, "s3.mp3", 12)});
        for (TScanItem* item : tree.audio->items)
            item->EditFacts().duration = 3000;
        tree.unselected = GroupOf(1, {FileItem(1, "u1.jpg", 1), FileItem(1, "u2.jpg", 1)});
        TGroupItems* hidden = GroupOf(1, {FileItem(1, "h1.jpg", 1), FileItem(1, "h2.jpg", 1)});
        tree.files = GroupOf(0, {FileItem(0, "f1.bin", 3), FileItem(0, "f2.bin", 3), FileItem(0, "f3.bin", 3)});
        Hand(1, {tree.images, tree.unselected, hidden});
        Hand(2, {videos});
        Hand(3, {tree.audio});
        Hand(0, {tree.files});
        // The page's filter moves the group to the hidden list.
        TGroupList& shown = TScanResultsTestAccess::Shown(*results);
        shown.erase(std::find(shown.begin(), shown.end(), hidden));
        TScanResultsTestAccess::Hidden(*results).push_back(hidden);
        for (const TGroupItems* group : {tree.images, videos, hidden, tree.files})
            SelectAll(group);
        results->SelectItem(tree.audio->items[0]);
        results->SelectItem(tree.audio->items[2]);
        // Deleted by a file job after it was selected.
        StateOf(tree.files->items[1]).fileState = 3;
        EXPECT_GT(Number(tree.unselected), 0);

        std::vector<const TGroupItems*> order(results->Groups().begin(), results->Groups().end());
        for (const TGroupItems* group : order)
            for (int i = 0; i < States().GetVisibleCount(*group); ++i)
                if (results->SelectedItems().Contains(States().GetVisibleItem(*group, i)))
                    tree.expected.emplace_back(group, States().GetVisibleItem(*group, i));
        EXPECT_EQ(tree.expected.size(), tree.imageItems.size() + 2 + 2 + 2);
        sResultsOptions dated = results->Options();
        dated.DateFormat = 1;
        results->SetOptions(dated);
        return tree;
    }
    static QByteArray BytesOf(const QString& name)
    {
        QByteArray bytes;
        EXPECT_TRUE(EncodeFileName(name, bytes));
        return bytes;
    }
    // A name as a CSV reader gets it back: U+FFFD for a byte that is not
    // UTF-8.
    static QByteArray CsvName(const QString& name)
    {
        const QByteArray bytes = BytesOf(name);
        if (bytes == "caf\xE9.jpg" || bytes == "caf\xE8.jpg")
            return "caf\xEF\xBF\xBD.jpg";
        return bytes;
    }
    // A name as an HTML or XML reader gets it back: U+FFFD for what a
    // document cannot hold.
    static QByteArray MarkupName(const QString& name)
    {
        static const std::vector<std::pair<QByteArray, QByteArray>> replaced = {
            {"caf\xE9.jpg", "caf\xEF\xBF\xBD.jpg"},
            {"caf\xE8.jpg", "caf\xEF\xBF\xBD.jpg"},
            {"bell\x01.jpg", "bell\xEF\xBF\xBD.jpg"},
            {"\xEF\xBF\xBF.jpg", "\xEF\xBF\xBD.jpg"}};
        const QByteArray bytes = BytesOf(name);
        for (const auto& [from, to] : replaced)
            if (bytes == from)
                return to;
        return bytes;
    }
    static QByteArray Dimension(int kind)
    {
        return kind == 1 ? QByteArray("1920 x 1080") : kind == 2 ? QByteArray("640 x 480") : QByteArray();
    }
    static QByteArray Duration(int kind)
    {
        return kind == 2 ? QByteArray("61500") : kind == 3 ? QByteArray("3000") : QByteArray();
    }

    // The names of an XML export's elements or a JSON export's keys for a
    // file of the kind, in order.
    static std::vector<QString> RecordNames(int kind)
    {
        std::vector<QString> names = {u"Path"_s,          u"Filename"_s,      u"CreationTime"_s,
                                      u"LastAccessTime"_s, u"LastWriteTime"_s, u"FileSize"_s};
        if (kind == 1 || kind == 2)
            names.push_back(u"Dimension"_s);
        if (kind == 2 || kind == 3)
            names.push_back(u"Duration"_s);
        return names;
    }
    // The bytes the scripts print in hexadecimal.
    static QByteArray Unhex(const QJsonValue& hex) { return QByteArray::fromHex(hex.toString().toLatin1()); }
    // A file's [name, value] pairs as the scripts print them: the names in
    // order, and the values by name.
    static std::pair<std::vector<QString>, std::map<QString, QByteArray>> Fields(const QJsonArray& pairs)
    {
        std::pair<std::vector<QString>, std::map<QString, QByteArray>> fields;
        for (const QJsonValue pair : pairs) {
            fields.first.push_back(pair[0].toString());
            fields.second[fields.first.back()] = Unhex(pair[1]);
        }
        return fields;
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

// Every name whole, with each separator.
TEST_F(ResultsExportTest, ReadsBackWholeWithEachSeparator)
{
    const sTree tree = MakeTree();
    const auto& imageItems = tree.imageItems;
    const auto& expected = tree.expected;
    for (const auto& [field, delimiter] : {std::pair(",", ","), std::pair(";", ";"), std::pair("\\t", "\t")}) {
        SCOPED_TRACE(field);
        sResultsOptions separated = results->Options();
        separated.CsvSeparatorText = QString::fromLatin1(field);
        results->SetOptions(separated);
        shown.clear();
        results->Export(eExportFormat::CSV, OutPath());
        EXPECT_EQ(Texts(), std::vector<QString>{GetLangText(11495)});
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
            EXPECT_EQ(row[2], CsvName(item->name.ToString())) << r;
            EXPECT_EQ(row[3].size(), 19) << r;
            EXPECT_EQ(row[4], "2023/01/02 03:04:05") << r;
            EXPECT_EQ(row[5], "2024/03/05 14:07:09") << r;
            EXPECT_EQ(row[6], QByteArray::number(qulonglong(item->size))) << r;
            const int kind = group->Pool->mediaKind;
            EXPECT_EQ(row[7], Dimension(kind)) << r;
            EXPECT_EQ(row[8], Duration(kind)) << r;
        }
    }
    // The two names that are not UTF-8 are two names, though the CSV writes both
    // with U+FFFD, as a document can hold them.
    EXPECT_NE(imageItems[7]->name.ToString(), imageItems[8]->name.ToString());
    // The selection is as it was.
    EXPECT_FALSE(results->SelectedItems().Contains(tree.audio->items[1]));
    EXPECT_TRUE(results->SelectedItems().Contains(tree.files->items[1]));
}

// HTML: xmllint's HTML parser reports nothing, and html5lib finds one table:
// the header, then a row of nine cells per exported file in the colour of
// its group's number, each name in its cell as the grid shows it.
TEST_F(ResultsExportTest, HtmlReadsBackWhole)
{
    const sTree tree = MakeTree();
    const QString out = scratch.filePath(QStringLiteral("out.html"));
    results->Export(eExportFormat::HTML, out);
    EXPECT_EQ(Texts(), std::vector<QString>{GetLangText(11495)});
    const auto [code, messages] = RunTool(u"xmllint"_s, {u"--html"_s, u"--noout"_s, out});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(messages, QByteArray());

    static const char* const script = R"(
import html5lib, json, sys
doc = html5lib.parse(open(sys.argv[1], 'rb').read(), treebuilder='etree', namespaceHTMLElements=False)
hexed = lambda text: text.encode('utf-8', 'surrogatepass').hex()
tables = doc.findall('.//table')
rows = [{'class': tr.get('class'), 'cells': [hexed(''.join(cell.itertext())) for cell in tr if cell.tag in ('td', 'th')]}
        for tr in tables[0].iter('tr')] if tables else []
print(json.dumps({'tables': len(tables), 'title': hexed(doc.find('.//title').text), 'rows': rows}))
)";
    const QJsonObject page = QJsonDocument::fromJson(RunPython(script, {out})).object();
    EXPECT_EQ(page[u"tables"].toInt(), 1);
    EXPECT_EQ(Unhex(page[u"title"]), "Results 3");
    const QJsonArray rows = page[u"rows"].toArray();
    ASSERT_EQ(rows.size(), qsizetype(tree.expected.size()) + 1);
    std::vector<QByteArray> header;
    for (const QJsonValue cell : rows[0][u"cells"].toArray())
        header.push_back(Unhex(cell));
    EXPECT_EQ(header, (std::vector<QByteArray>{"GroupId", "Path", "Filename", "Creation Time", "Last Access Time",
                                               "Last Write Time", "File size (bytes)", "Dimension (pixels)",
                                               "Duration (ms)"}));
    for (qsizetype r = 1; r < rows.size(); ++r) {
        const auto& [group, item] = tree.expected[std::size_t(r - 1)];
        const QJsonArray cells = rows[r][u"cells"].toArray();
        ASSERT_EQ(cells.size(), 9) << r;
        const int number = Number(group);
        EXPECT_EQ(rows[r][u"class"].toString(), number % 2 == 1 ? u"odd" : u"even") << r;
        EXPECT_EQ(Unhex(cells[0]), QByteArray::number(number)) << r;
        EXPECT_EQ(Unhex(cells[1]), QFile::encodeName(scratch.path())) << r;
        EXPECT_EQ(Unhex(cells[2]), MarkupName(item->name.ToString())) << r;
        EXPECT_EQ(Unhex(cells[4]), "2023/01/02 03:04:05") << r;
        EXPECT_EQ(Unhex(cells[5]), "2024/03/05 14:07:09") << r;
        EXPECT_EQ(Unhex(cells[6]), QByteArray::number(qulonglong(item->size))) << r;
        const int kind = group->Pool->mediaKind;
        EXPECT_EQ(Unhex(cells[7]).trimmed(), Dimension(kind)) << r;
        EXPECT_EQ(Unhex(cells[8]).trimmed(), Duration(kind)) << r;
    }
}

// XML: valid against the DTD kept with the tests; a group only when it has
// exported files (Num counts them), each file with the elements of its kind
// and every name as the grid shows it.
TEST_F(ResultsExportTest, XmlReadsBackWhole)
{
    const sTree tree = MakeTree();
    const QString out = scratch.filePath(QStringLiteral("out.xml"));
    results->Export(eExportFormat::XML, out);
    EXPECT_EQ(Texts(), std::vector<QString>{GetLangText(11495)});
    const auto [code, messages] = RunTool(
        QStringLiteral("xmllint"),
        {u"--noout"_s, u"--dtdvalid"_s, QStringLiteral(RESULTS_TEST_DATA "/Export.dtd"), out});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(messages, QByteArray());

    static const char* const script = R"(
import json, sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
hexed = lambda text: (text or '').encode('utf-8', 'surrogatepass').hex()
print(json.dumps({'title': hexed(root.find('title').text),
                  'groups': [[g.get('GroupId'), g.get('Num'),
                              [[[child.tag, hexed(child.text)] for child in d] for d in g.findall('Duplicate')]]
                             for g in root.findall('Group')]}))
)";
    const QJsonObject document = QJsonDocument::fromJson(RunPython(script, {out})).object();
    EXPECT_EQ(Unhex(document[u"title"]), "Results 3");
    // The groups with exported files, in order, with their files.
    std::vector<std::pair<const TGroupItems*, std::vector<const TScanItem*>>> groups;
    for (const auto& [group, item] : tree.expected) {
        if (groups.empty() || groups.back().first != group)
            groups.emplace_back(group, std::vector<const TScanItem*>());
        groups.back().second.push_back(item);
    }
    const QJsonArray read = document[u"groups"].toArray();
    ASSERT_EQ(read.size(), qsizetype(groups.size()));
    for (qsizetype g = 0; g < read.size(); ++g) {
        const auto& [group, items] = groups[std::size_t(g)];
        EXPECT_EQ(read[g][0].toString(), QString::number(Number(group)));
        EXPECT_EQ(read[g][1].toString(), QString::number(items.size()));
        const QJsonArray duplicates = read[g][2].toArray();
        ASSERT_EQ(duplicates.size(), qsizetype(items.size()));
        const int kind = group->Pool->mediaKind;
        for (qsizetype i = 0; i < duplicates.size(); ++i) {
            auto [tags, values] = Fields(duplicates[i].toArray());
            EXPECT_EQ(tags, RecordNames(kind)) << g << ' ' << i;
            EXPECT_EQ(values[u"Path"_s], QFile::encodeName(scratch.path()));
            EXPECT_EQ(values[u"Filename"_s], MarkupName(items[std::size_t(i)]->name.ToString())) << g << ' ' << i;
            EXPECT_EQ(values[u"LastWriteTime"_s], "2024/03/05 14:07:09");
            EXPECT_EQ(values[u"FileSize"_s], QByteArray::number(qulonglong(items[std::size_t(i)]->size)));
            EXPECT_EQ(values[u"Dimension"_s], Dimension(kind));
            EXPECT_EQ(values[u"Duration"_s], Duration(kind));
        }
    }
}

// JSON: json.tool and jq accept it; the groups with exported files are
// there (the one without is not), each with its full count, and every name
// comes back byte for byte.
TEST_F(ResultsExportTest, JsonReadsBackWhole)
{
    const sTree tree = MakeTree();
    const QString out = scratch.filePath(QStringLiteral("out.json"));
    results->Export(eExportFormat::JSON, out);
    EXPECT_EQ(Texts(), std::vector<QString>{GetLangText(11495)});
    const auto [toolCode, toolMessages] = RunTool(QStringLiteral("/usr/bin/python3"),
                                                  {QStringLiteral("-m"), QStringLiteral("json.tool"), out});
    EXPECT_EQ(toolCode, 0) << toolMessages.toStdString();
    const auto [jqCode, jqMessages] = RunTool(u"jq"_s, {u"-e"_s, u".Export | length"_s, out});
    EXPECT_EQ(jqCode, 0) << jqMessages.toStdString();

    static const char* const script = R"(
import json, os, sys
document = json.load(open(sys.argv[1], encoding='utf-8'))
assert list(document) == ['Export']
print(json.dumps([[g['GroupId'], g['Num'], [[[key, os.fsencode(value).hex()] for key, value in d.items()]
                                           for d in g['Duplicates']]] for g in document['Export']]))
)";
    const QJsonArray read = QJsonDocument::fromJson(RunPython(script, {out})).array();
    // The groups with exported files, in order.
    std::vector<const TGroupItems*> shownGroups;
    for (const auto& [group, item] : tree.expected)
        if (shownGroups.empty() || shownGroups.back() != group)
            shownGroups.push_back(group);
    ASSERT_EQ(read.size(), qsizetype(shownGroups.size()));
    auto next = tree.expected.begin();
    for (qsizetype g = 0; g < read.size(); ++g) {
        const TGroupItems* group = shownGroups[std::size_t(g)];
        EXPECT_EQ(read[g][0].toString(), QString::number(Number(group)));
        EXPECT_EQ(read[g][1].toString(), QString::number(group->Count()));
        const int kind = group->Pool->mediaKind;
        for (const QJsonValue duplicate : read[g][2].toArray()) {
            ASSERT_NE(next, tree.expected.end());
            ASSERT_EQ(next->first, group);
            const TScanItem* item = next++->second;
            auto [keys, values] = Fields(duplicate.toArray());
            EXPECT_EQ(keys, RecordNames(kind));
            EXPECT_EQ(values[u"Path"_s], QFile::encodeName(scratch.path()));
            EXPECT_EQ(values[u"Filename"_s], BytesOf(item->name.ToString()));
            EXPECT_EQ(values[u"LastAccessTime"_s], "2023/01/02 03:04:05");
            EXPECT_EQ(values[u"FileSize"_s], QByteArray::number(qulonglong(item->size)));
            EXPECT_EQ(values[u"Dimension"_s], Dimension(kind));
            EXPECT_EQ(values[u"Duration"_s], Duration(kind));
        }
    }
    EXPECT_EQ(next, tree.expected.end());
    EXPECT_TRUE(std::find(shownGroups.begin(), shownGroups.end(), tree.unselected) == shownGroups.end());
}

// The exact bytes of each format (golden files) over groups that show the
// rules: the title of search 3; group 1 of images (names with "&", "<", a
// quote), group 2 of videos with two of five files selected and the last
// unselected, group 3 of audio (a backslash, a control character, a CR),
// group 4 without a selected file, group 5 of identical files (a name that
// is not UTF-8). Files that are gone: empty times. On a difference the
// bytes written are kept beside the test program as <golden>.actual.
TEST_F(ResultsExportTest, WritesTheGoldenBytes)
{
    sScanParams params;
    params.SearchId = 3;
    Make(MediaCriteria(), params);
    const auto item = [&](int kind, std::uint64_t size, const QString& name) {
        TScanItem* made = Item(kind, size, false, name, QStringLiteral("/gone/a&b"));
        made->EditFacts().width = std::uint16_t(size * 10);
        made->EditFacts().height = std::uint16_t(size * 5);
        made->EditFacts().duration = std::int32_t(size * 1000);
        return made;
    };
    TGroupItems* images = Pool(1)->NewGroup(item(1, 1, u"R&D.jpg"_s), item(1, 2, u"<b>\"q\".jpg"_s));
    TGroupItems* videos = Pool(2)->NewGroup(item(2, 3, u"v1.mp4"_s), item(2, 4, u"v2.mp4"_s));
    for (int i = 5; i <= 7; ++i)
        videos->AddItem(item(2, std::uint64_t(i), u"v%1.mp4"_s.arg(i - 2)));
    TGroupItems* audio = Pool(3)->NewGroup(item(3, 8, u"back\\slash.mp3"_s), item(3, 9, u"bell\u0001cr\r.mp3"_s));
    TGroupItems* none = Pool(0)->NewGroup(item(0, 10, u"n1"_s), item(0, 11, u"n2"_s));
    TGroupItems* files = Pool(0)->NewGroup(item(0, 12, DecodeFileName(QByteArray("caf\xE9"))), item(0, 13, u"f"_s));
    Hand(1, {images});
    Hand(2, {videos});
    Hand(3, {audio});
    Hand(0, {none, files});
    ASSERT_EQ((std::vector<int>{Number(images), Number(videos), Number(audio), Number(none), Number(files)}),
              (std::vector<int>{1, 2, 3, 4, 5}));
    SelectAll(images);
    results->SelectItem(videos->items[0]);
    results->SelectItem(videos->items[2]);
    SelectAll(audio);
    SelectAll(files);

    struct sFormat
    {
        eExportFormat format;
        const char* golden;
    };
    for (const sFormat& format : {sFormat{eExportFormat::HTML, "export.html"},
                                  sFormat{eExportFormat::XML, "export.xml"},
                                  sFormat{eExportFormat::JSON, "export.json"}}) {
        SCOPED_TRACE(format.golden);
        const QString out = scratch.filePath(QString::fromLatin1(format.golden));
        results->Export(format.format, out);
        const QByteArray written = Read(out);
        const QByteArray golden = Read(QStringLiteral(RESULTS_TEST_DATA "/") + QString::fromLatin1(format.golden));
        EXPECT_EQ(written, golden);
        if (written != golden) {
            QFile actual(QString::fromLatin1(format.golden) + QStringLiteral(".actual"));
            if (actual.open(QIODevice::WriteOnly))
                actual.write(written);
        }
    }
}

// A selection export holds the groups of the selected files and no other,
// in every format, each group with the files written for it: the numbers
// of the groups and their files as each format writes them. Num, where the
// format has it, keeps the meaning its readers know: the files written in
// XML, the whole group's count in JSON.
TEST_F(ResultsExportTest, OnlyTheGroupsOfSelectedFilesAreWritten)
{
    Hand(0, {Group(0, 2), Group(0, 3), Group(0, 2), Group(0, 4)});
    ASSERT_EQ(results->Groups().size(), 4u);
    // What a format says of a group: its number, its Num (-1: the format
    // has none), the files written under it and, when its Num counts the
    // whole group, that.
    struct sGroupRead
    {
        int number;
        int num;
        int files;
        bool numIsGroup = false;
    };
    using TRead = std::function<std::vector<sGroupRead>(const QString& text)>;
    // The files' lines (CSV) or rows (HTML) by the number each starts with.
    const auto byFile = [](const char* pattern) -> TRead {
        return [pattern](const QString& text) {
            std::vector<sGroupRead> read;
            QRegularExpressionMatchIterator found = QRegularExpression(QString::fromLatin1(pattern)).globalMatch(text);
            while (found.hasNext()) {
                const int number = found.next().captured(1).toInt();
                if (read.empty() || read.back().number != number)
                    read.push_back({number, -1, 0});
                ++read.back().files;
            }
            return read;
        };
    };
    struct sFormat
    {
        eExportFormat format;
        TRead read;
    };
    const sFormat formats[] = {
        {eExportFormat::CSV, byFile("(?:^|\\n)(\\d+),")},
        {eExportFormat::HTML, byFile("<tr class=\"(?:odd|even)\">\\r\\n\\t<td>(\\d+)</td>")},
        {eExportFormat::XML,
         [](const QString& text) {
             std::vector<sGroupRead> read;
             QXmlStreamReader xml(text);
             while (!xml.atEnd()) {
                 if (xml.readNext() != QXmlStreamReader::StartElement)
                     continue;
                 if (xml.name() == u"Group")
                     read.push_back({xml.attributes().value(QStringLiteral("GroupId")).toInt(),
                                     xml.attributes().value(QStringLiteral("Num")).toInt(), 0});
                 else if (xml.name() == u"Duplicate" && !read.empty())
                     ++read.back().files;
             }
             EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
             return read;
         }},
        {eExportFormat::JSON,
         [](const QString& text) {
             std::vector<sGroupRead> read;
             for (const QJsonValue group : QJsonDocument::fromJson(text.toUtf8())[u"Export"].toArray())
                 read.push_back({group[u"GroupId"].toString().toInt(), group[u"Num"].toString().toInt(),
                                 int(group[u"Duplicates"].toArray().size()), true});
             return read;
         }},
    };
    struct sCase
    {
        const char* name;
        std::vector<std::pair<int, int>> selected; // (group place, file position)
        std::vector<std::pair<int, int>> groups;   // (number, files written), in order
    };
    const sCase cases[] = {
        {"one file", {{2, 1}}, {{2, 1}}},
        {"a master and the last file of the last group", {{1, 0}, {4, 3}}, {{1, 1}, {4, 1}}},
        {"every file of a group", {{3, 0}, {3, 1}}, {{3, 2}}},
        {"two of a group of four and one of three", {{4, 1}, {2, 2}, {4, 2}}, {{2, 1}, {4, 2}}},
        {"nothing", {}, {}},
    };
    const QString out = scratch.filePath(QStringLiteral("out"));
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        results->UnselectAll();
        for (const auto& [place, position] : c.selected)
            results->SelectItem(GroupAt(place)->items[std::size_t(position)]);
        for (const sFormat& f : formats) {
            SCOPED_TRACE(int(f.format));
            ASSERT_TRUE(results->ExportSelection(f.format, out));
            QByteArray bytes = Read(out);
            const QString text = f.format == eExportFormat::CSV
                                     ? QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                                                          (bytes.size() - 2) / 2)
                                     : QString::fromUtf8(bytes);
            std::vector<std::pair<int, int>> written;
            for (const sGroupRead& group : f.read(text)) {
                written.emplace_back(group.number, group.files);
                if (group.num != -1) {
                    const int counted = group.numIsGroup ? int(GroupAt(group.number)->Count()) : group.files;
                    EXPECT_EQ(group.num, counted) << group.number;
                }
            }
            EXPECT_EQ(written, c.groups) << text.toStdString();
        }
    }
}

// What stands when nothing is exported, no shown group or shown groups
// without a selected file alike: no group at all.
TEST_F(ResultsExportTest, EmptyExports)
{
    const QString out = scratch.filePath(QStringLiteral("out"));
    const QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Export>\r\n\t<title>Results 0</title>\r\n</Export>";
    const QByteArray json = "{\t\"Export\":[\r\n\t]\r\n}";
    const QByteArray htmlEnd = "<th>Duration (ms)</th>\r\n</tr>\r\n\r\n</table>\r\n</center>\r\n</body>\r\n</html>";
    for (const int groups : {0, 2}) {
        SCOPED_TRACE(groups);
        if (groups > 0)
            Hand(0, {Group(0, 5), Group(0, 3)});
        ASSERT_EQ(results->Groups().size(), std::size_t(groups));
        results->Export(eExportFormat::XML, out);
        EXPECT_EQ(Read(out), xml);
        results->Export(eExportFormat::JSON, out);
        EXPECT_EQ(Read(out).toStdString(), json.toStdString());
        results->Export(eExportFormat::HTML, out);
        EXPECT_TRUE(Read(out).endsWith(htmlEnd));
        EXPECT_FALSE(Read(out).contains("<td>"));
    }
    EXPECT_EQ(Texts(), std::vector<QString>(6, GetLangText(11495)));
}

// The exact bytes: byte-order mark, UTF-16LE, CR LF, the tails of the four
// kinds, quotes only where a field needs them, empty times for files that
// are gone, and a two-character separator.
TEST_F(ResultsExportTest, WritesTheExactBytes)
{
    TGroupItems* images = Pool(1)->NewGroup(Item(1, 5, false, QStringLiteral("x;;y.jpg"), QStringLiteral("/gone")),
                                            Item(1, 6, false, QStringLiteral("p\"q.jpg"), QStringLiteral("/gone")));
    images->items[0]->EditFacts().width = 3;
    images->items[0]->EditFacts().height = 2;
    TGroupItems* videos = Pool(2)->NewGroup(Item(2, 7, false, QStringLiteral("v.mp4"), QStringLiteral("/gone")),
                                            Item(2, 8, false, QStringLiteral("w.mp4"), QStringLiteral("/gone")));
    videos->items[0]->EditFacts().width = 4;
    videos->items[0]->EditFacts().height = 5;
    videos->items[0]->EditFacts().duration = 9;
    TGroupItems* audio = Pool(3)->NewGroup(Item(3, 1, false, QStringLiteral("s.mp3"), QStringLiteral("/gone")),
                                           Item(3, 2, false, QStringLiteral("t.mp3"), QStringLiteral("/gone")));
    audio->items[0]->EditFacts().duration = 10;
    TGroupItems* files = Pool(0)->NewGroup(Item(0, 3, false, QStringLiteral("f"), QStringLiteral("/gone")),
                                           Item(0, 4, false, QStringLiteral("g"), QStringLiteral("/gone")));
    Hand(1, {images});
    Hand(2, {videos});
    Hand(3, {audio});
    Hand(0, {files});
    results->SelectItem(images->items[0]);
    results->SelectItem(images->items[1]);
    results->SelectItem(videos->items[0]);
    results->SelectItem(audio->items[0]);
    results->SelectItem(files->items[0]);
    sResultsOptions separated = results->Options();
    separated.CsvSeparatorText = QStringLiteral(";;");
    results->SetOptions(separated);
    results->Export(eExportFormat::CSV, OutPath());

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

// A name that a spreadsheet would take for a formula is written as text,
// behind an apostrophe; the same characters inside a name are left alone.
// The separator and the quotes still apply to the cell as written.
TEST_F(ResultsExportTest, CsvCellsThatLookLikeFormulasAreWrittenAsText)
{
    const struct
    {
        QByteArray name;
        QByteArray cell;
    } cases[] = {
        {"=1+2", "'=1+2"},
        {"+33 1 23", "'+33 1 23"},
        {"-rf", "'-rf"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tlead", "'\tlead"},
        {"\rlead", "'\rlead"},
        {"=HYPERLINK(\"x\",1),2", "'=HYPERLINK(\"x\",1),2"},
        {"a=1+2", "a=1+2"},
        {"'quoted", "'quoted"},
        {"x-1", "x-1"},
    };
    std::vector<TScanItem*> items;
    for (const auto& c : cases)
        items.push_back(FileItem(0, c.name, 1));
    TGroupItems* group = GroupOf(0, items);
    Hand(0, {group});
    SelectAll(group);
    results->Export(eExportFormat::CSV, OutPath());
    const auto rows = ReadBack(OutPath(), QStringLiteral(","));
    ASSERT_EQ(rows.size(), std::size(cases) + 1);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        ASSERT_EQ(rows[i + 1].size(), 9u) << cases[i].name.toStdString();
        EXPECT_EQ(rows[i + 1][2], cases[i].cell) << cases[i].name.toStdString();
    }
    // The folder and the numbers never get one.
    EXPECT_EQ(rows[1][1], QFile::encodeName(scratch.path()));
    EXPECT_EQ(rows[1][6], "1");
}

// The date format of the main window, and a file that cannot be read now.
TEST_F(ResultsExportTest, TimesFollowTheDateFormat)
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
        sResultsOptions dated = results->Options();
        dated.DateFormat = c.format;
        results->SetOptions(dated);
        results->Export(eExportFormat::CSV, OutPath());
        const auto rows = ReadBack(OutPath(), QStringLiteral(","));
        ASSERT_EQ(rows.size(), 3U);
        EXPECT_EQ(rows[1][3].isEmpty(), c.format < 0);
        EXPECT_EQ(rows[1][4], c.access);
        EXPECT_EQ(rows[1][5], c.write);
        // The file that is gone: three empty times, the rest as stored.
        EXPECT_EQ(rows[2], (std::vector<QByteArray>{"1", QFile::encodeName(scratch.path()), "b", "", "", "", "1", "", ""}));
    }
}

// Results with no window at all write what their own options record says:
// the date format and the separator given in it, whatever those of other
// results (a window's) say.
TEST_F(ResultsExportTest, ResultsWithoutAWindowWriteByTheirOwnOptions)
{
    TGroupItems* group = GroupOf(0, {FileItem(0, "a", 1), FileItem(0, "b", 1)});
    TScanResults own(scan.get());
    own.InsertGroups({group});
    own.SelectItem(group->items[0]);
    sResultsOptions undated = results->Options();
    undated.DateFormat = 0;
    results->SetOptions(undated);
    struct sCase
    {
        int format;
        const char* separator;
        QByteArray write;
    };
    for (const sCase& c : {sCase{2, ";", "03/05/2024 14:07:09"}, sCase{1, "|", "2024/03/05 14:07:09"}}) {
        SCOPED_TRACE(c.format);
        sResultsOptions options = own.Options();
        options.DateFormat = c.format;
        options.CsvSeparatorText = QString::fromLatin1(c.separator);
        own.SetOptions(options);
        ASSERT_TRUE(own.ExportSelection(eExportFormat::CSV, OutPath()));
        const auto rows = ReadBack(OutPath(), QString::fromLatin1(c.separator));
        ASSERT_EQ(rows.size(), 2U);
        ASSERT_EQ(rows[1].size(), 9U);
        EXPECT_EQ(rows[1][2], "a");
        EXPECT_EQ(rows[1][5], c.write);
    }
}

// No group, or nothing selected: the header alone, and the success. An
// existing file is replaced without a question.
TEST_F(ResultsExportTest, NothingSelectedGivesTheHeaderAlone)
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
    results->Export(eExportFormat::CSV, OutPath());
    EXPECT_EQ(Read(OutPath()), header);
    Hand(0, {Group(0, 3)});
    results->Export(eExportFormat::CSV, OutPath());
    EXPECT_EQ(Read(OutPath()), header);
    EXPECT_EQ(Texts(), (std::vector<QString>{GetLangText(11495), GetLangText(11495)}));
    ASSERT_EQ(sink.entries.size(), 4U);
    EXPECT_EQ(sink.entries[0], QStringLiteral("Begin Export|%1|%2|-1").arg(eLogLevel::Info).arg(OutPath()));
    EXPECT_EQ(sink.entries[1], QStringLiteral("End Export|%1||-1").arg(eLogLevel::Info));
}

// Texts longer than the output buffer go through it in parts, whatever
// their characters: pairs of surrogates (four bytes) and three-byte
// characters across the buffer's ends, as one UTF-8 text.
TEST_F(ResultsExportTest, Utf8TextsCrossTheBufferWhole)
{
    QString text = u"x"_s;
    while (text.size() < qsizetype(TExportFile::kBufferSize))
        text += u"\U0001F600\u20AC\u00E9a"_s;
    for (const int offset : {0, 1, 2, 3}) {
        SCOPED_TRACE(offset);
        TExportFile file;
        ASSERT_EQ(file.Create(OutPath()), ERROR_SUCCESS);
        const QString lead(offset, u'-');
        file.AppendUtf8(lead);
        file.AppendUtf8(text);
        file.AppendUtf8(text);
        ASSERT_TRUE(file.Finish());
        EXPECT_EQ(Read(OutPath()), (lead + text + text).toUtf8());
    }
}

// The writers, by format.
struct sWriter
{
    eExportFormat format;
    const char* suffix;
};
const sWriter kWriters[] = {
    {eExportFormat::CSV, "csv"}, {eExportFormat::HTML, "html"}, {eExportFormat::XML, "xml"}, {eExportFormat::JSON, "json"}};

// In every format: a file that cannot be created, and writes that fail at
// the first block or at the last: the failure is logged with its code and
// told as an error, the incomplete file is removed, and the success is
// never shown. (A search that started by itself shows nothing, from the
// menu too: the grid's tests.)
TEST_F(ResultsExportTest, FailuresAreReportedAsFailures)
{
    Hand(0, {Group(0, 7000)});
    results->SelectAll();
    const QString badPath = scratch.filePath(QStringLiteral("missing/out"));
    for (const sWriter& w : kWriters) {
        SCOPED_TRACE(w.suffix);
        const QString out = OutPath() + u'.' + QLatin1StringView(w.suffix);
        shown.clear();
        sink.entries.clear();
        results->Export(w.format, badPath);
        EXPECT_EQ(Texts(), std::vector<QString>{u"Impossible to create the file."_s});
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
            results->Export(w.format, out);
            EXPECT_EQ(writes, failAt);
            EXPECT_EQ(Texts(), std::vector<QString>{GetLangText(11288)});
            EXPECT_FALSE(QFile::exists(out));
            ASSERT_EQ(sink.entries.size(), 3U);
            EXPECT_EQ(sink.entries[1], QStringLiteral("End Export faild!|%1|%2|%3")
                                           .arg(eLogLevel::Warning)
                                           .arg(out)
                                           .arg(ERROR_DISK_FULL));
        }
        // Without the seam the same export is two blocks or more and succeeds.
        SetExportWriteBlock({});
        shown.clear();
        results->Export(w.format, out);
        EXPECT_EQ(Texts(), std::vector<QString>{GetLangText(11495)});
        EXPECT_GT(Read(out).size(), qsizetype(TExportFile::kBufferSize));
    }

}

// The end-of-scan automation's export runs the writer of the format and
// tells nothing, success or failure, even for a search the user started;
// the menu's writers tell again afterwards.
TEST_F(ResultsExportTest, TheAutomationsExportWritesItsFormatAndTellsNothing)
{
    Hand(0, {Group(0, 3)});
    results->SelectAll();
    const eExportFormat formats[] = {eExportFormat::CSV, eExportFormat::HTML, eExportFormat::XML,
                                     eExportFormat::JSON};
    for (std::size_t i = 0; i < std::size(formats); ++i) {
        const sWriter& w = kWriters[i];
        SCOPED_TRACE(w.suffix);
        const QString byMenu = scratch.filePath(QStringLiteral("menu.") + QLatin1StringView(w.suffix));
        const QString unattended = scratch.filePath(QStringLiteral("auto.") + QLatin1StringView(w.suffix));
        shown.clear();
        // Its outcome is what the automation hears: written whole or not,
        // and why not.
        int error = -1;
        EXPECT_TRUE(results->ExportSelection(formats[i], unattended, &error));
        EXPECT_EQ(error, -1);
        EXPECT_FALSE(results->ExportSelection(formats[i], scratch.filePath(QStringLiteral("missing/out")), &error));
        EXPECT_EQ(error, ERROR_PATH_NOT_FOUND);
        SetExportWriteBlock([](int, const void*, std::size_t) {
            errno = ENOSPC;
            return false;
        });
        EXPECT_FALSE(results->ExportSelection(formats[i], scratch.filePath(QStringLiteral("full")), &error));
        EXPECT_EQ(error, ERROR_DISK_FULL);
        SetExportWriteBlock({});
        EXPECT_TRUE(shown.empty());
        results->Export(w.format, byMenu);
        EXPECT_EQ(Texts(), std::vector<QString>{GetLangText(11495)});
        EXPECT_EQ(Read(unattended), Read(byMenu));
    }
}

} // namespace
} // namespace scantest
