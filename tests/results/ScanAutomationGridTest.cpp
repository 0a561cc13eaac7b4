// The end-of-scan automation on a real results grid and its writers.

#include <cstdint>
#include <limits>
#include <vector>

#include <QFile>
#include <QStringDecoder>

#include <gtest/gtest.h>

#include "results/ScanGridFixture.h"
#include "results/ScanGridMenu.h"
#include "scan/ScanMessages.h"
#include "startup/CommandLine.h"

namespace scantest {
namespace {

class ScanAutomationGridTest : public ScanGridFixture
{
protected:
    // Starts the search and ends its plain files' pool, which ends it: the
    // automation runs.
    void RunToEnd()
    {
        scan->Start(false);
        Pump();
        static_cast<FakePool*>(Pool(0))->OnGroupPoolTerminated();
        Pump();
    }
};

// Sort=filesize SelectCol=all-1 Export1="out.csv" AutoClose=yes: each group's
// smallest file becomes its master, every other file is selected and written,
// and the close is posted.
TEST_F(ScanAutomationGridTest, SortSelectAllButTheMastersExportAndClose)
{
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    TCommandLineParams line;
    line.Profile = QStringLiteral("t");
    line.Sort = QStringLiteral("filesize");
    line.SelectCol = -1;
    line.Export1 = out.filePath(QStringLiteral("out.csv"));
    line.AutoClose = true;
    commandLine = &line;
    Make(sCriteria());
    Show(900, 600);
    const auto item = [this](const char* name, std::uint64_t size) {
        return Item(0, size, false, QString::fromLatin1(name));
    };
    TGroupItems* a = Pool(0)->NewGroup(item("a-big", 1000), item("a-small", 100));
    a->AddItem(item("a-mid", 500));
    TGroupItems* b = Pool(0)->NewGroup(item("b-big", 2000), item("b-small", 10));
    Hand(0, {a, b});
    RunToEnd();
    ASSERT_EQ(scan->Status(), eSStatus::Ended);

    EXPECT_TRUE(line.AutomationDone);
    EXPECT_EQ((*a)[0]->name.View(), u"a-small");
    EXPECT_EQ((*b)[0]->name.View(), u"b-small");
    QFile csv(line.Export1);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // UTF-16 with its byte-order mark: a header line, then a line per file.
    const QString text = QStringDecoder(QStringDecoder::Utf16).decode(csv.readAll());
    EXPECT_EQ(text.count(QStringLiteral("\r\n")), 4) << text.toStdString();
    for (const char* name : {"a-mid", "a-big", "b-big"})
        EXPECT_TRUE(text.contains(QLatin1String(name))) << name << "\n" << text.toStdString();
    for (const char* name : {"a-small", "b-small"})
        EXPECT_FALSE(text.contains(QLatin1String(name))) << name << "\n" << text.toStdString();
    // The page's status bar shows the selection left.
    ASSERT_FALSE(Page()->selectionTexts.empty());
    EXPECT_EQ(Page()->selectionTexts.back().first, 3);
    EXPECT_EQ(main.receiver.Count(WM_CloseMainWindow), 1u);
    commandLine = nullptr;
}

// HideFilesAll=yes Sort=filename SelectCol=all on a page whose files button
// is down: the automation works on the results and the grid shows each step
// as they tell it. The button goes up and the plain files' row leaves, the
// images' cards take the order by name with its entry checked, and the
// status bar shows the selection.
TEST_F(ScanAutomationGridTest, TheGridShowsTheFilterTheOrderAndTheSelection)
{
    TCommandLineParams line;
    line.Profile = QStringLiteral("t");
    line.HideFilesAll = true;
    line.Sort = QStringLiteral("filename");
    line.SelectCol = std::numeric_limits<std::int32_t>::max();
    commandLine = &line;
    Make(sCriteria());
    Show(900, 600);
    const auto image = [this](const char* name) { return Item(1, 50, false, QString::fromLatin1(name)); };
    TGroupItems* images = Pool(1)->NewGroup(image("c.jpg"), image("a.jpg"));
    images->AddItem(image("b.jpg"));
    Hand(0, {Group(0, 2)});
    Hand(1, {images});
    ASSERT_EQ(grid->GetGroupRowCount(), 2);
    Page()->enabled[std::size_t(eScanButton::FilterFiles)] = true;
    Page()->down[std::size_t(eScanButton::FilterFiles)] = true;
    RunToEnd();
    ASSERT_EQ(scan->Status(), eSStatus::Ended);
    ASSERT_TRUE(line.AutomationDone);

    EXPECT_FALSE(Page()->down[std::size_t(eScanButton::FilterFiles)]);
    ASSERT_EQ(grid->GetGroupRowCount(), 1);
    EXPECT_EQ(grid->GetGroupOfRow(1), images);
    std::vector<QString> cards;
    for (int col = 1; col <= 3; ++col)
        cards.push_back(grid->GetItemAt(col, 1)->name.View().toString());
    EXPECT_EQ(cards, (std::vector<QString>{QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg")}));
    EXPECT_TRUE(grid->Controller().Menu().Find("miOrderItemsByName")->isChecked());
    ASSERT_FALSE(Page()->selectionTexts.empty());
    EXPECT_EQ(Page()->selectionTexts.back().first, 3);
    commandLine = nullptr;
}

} // namespace
} // namespace scantest
