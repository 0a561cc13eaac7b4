// The grid's export menu: the save dialog with the suffix and filters of
// each format, then the results' writer of the format (ResultsExportTest
// tests what they write), with the grid's redraw back on afterwards.

#include <memory>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/MsgDlg.h"
#include "platform/LogSink.h"
#include "results/ExportTestParts.h"
#include "results/ScanGridExport.h"
#include "results/ScanGridFixture.h"

namespace scantest {
namespace {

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
        Make(MediaCriteria());
        UseTexts();
        SetMsgDlgHandler([this](const QString& text, int, int, int, QObject*) {
            shown.push_back(text);
            return mrOk;
        });
        InstallLogSink(&sink);
    }
    void TearDown() override
    {
        RemoveLogSink(&sink);
        ScanGridFixture::TearDown();
    }
    QString OutPath() const { return scratch.filePath(QStringLiteral("out.csv")); }

    QTemporaryDir scratch;
    CodeSink sink;
    std::vector<QString> shown;
};

// The menu handlers, by format.
struct sWriter
{
    void (TScanGridController::*handler)();
    const char* suffix;
    const char* filter;
};
const sWriter kWriters[] = {
    {&TScanGridController::miExportCSVClick, "csv", "Excel (*.csv);;Text Files (*.txt);;All Files (*)"},
    {&TScanGridController::miExportHTMLClick, "html", "HTML (*.html *.htm);;All Files (*)"},
    {&TScanGridController::miExportXMLClick, "xml", "XML (*.xml);;All Files (*)"},
    {&TScanGridController::miExportJSONClick, "json", "JSON (*.json);;All Files (*)"}};

// A search that started by itself shows nothing from the menu either,
// whether the file is written or cannot be created; the grid draws again
// after each.
TEST_F(ScanGridExportTest, FromTheMenuASearchThatStartedByItselfTellsNothing)
{
    const QString badPath = scratch.filePath(QStringLiteral("missing/out"));
    automaticStart = true;
    Make(MediaCriteria());
    Hand(0, {Group(0, 2)});
    shown.clear();
    auto dialog = std::make_shared<FakeSaveDialog>();
    grid->Controller().SetExportSaveDialog(dialog);
    for (const sWriter& w : kWriters) {
        SCOPED_TRACE(w.suffix);
        dialog->path = badPath;
        (grid->Controller().*w.handler)();
        EXPECT_TRUE(grid->updatesEnabled());
        dialog->path = OutPath() + u'.' + QLatin1StringView(w.suffix);
        (grid->Controller().*w.handler)();
        EXPECT_TRUE(QFile::exists(dialog->path));
        EXPECT_TRUE(grid->updatesEnabled());
    }
    EXPECT_TRUE(shown.empty());
}

// The menu's handlers: the dialog's suffix and filters; a cancelled dialog
// writes and shows nothing; a relative name counts from the current folder.
TEST_F(ScanGridExportTest, TheMenuAsksForTheFile)
{
    auto dialog = std::make_shared<FakeSaveDialog>();
    grid->Controller().SetExportSaveDialog(dialog);
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(scratch.path()));
    for (const sWriter& w : kWriters) {
        SCOPED_TRACE(w.suffix);
        const QString name = QStringLiteral("relative.") + QLatin1StringView(w.suffix);
        dialog->asked.clear();
        dialog->accept = false;
        dialog->path = name;
        (grid->Controller().*w.handler)();
        EXPECT_FALSE(QFile::exists(scratch.filePath(name)));
        EXPECT_TRUE(shown.empty());
        EXPECT_TRUE(sink.entries.empty());
        EXPECT_EQ(dialog->asked,
                  std::vector<QString>{QLatin1StringView(w.suffix) + u'|' + QLatin1StringView(w.filter)});

        dialog->accept = true;
        (grid->Controller().*w.handler)();
        EXPECT_TRUE(QFile::exists(scratch.filePath(name)));
        EXPECT_EQ(shown, std::vector<QString>{GetLangText(11495)});
        EXPECT_TRUE(grid->updatesEnabled());
        shown.clear();
        sink.entries.clear();
    }
    QDir::setCurrent(before);
}

} // namespace
} // namespace scantest
