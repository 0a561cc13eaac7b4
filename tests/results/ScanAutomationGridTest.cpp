// The end-of-scan automation on a real results grid and its writers.

#include <QFile>
#include <QStringDecoder>

#include <gtest/gtest.h>

#include "results/ScanGridFixture.h"
#include "scan/ScanMessages.h"
#include "startup/CommandLine.h"

namespace scantest {
namespace {

class ScanAutomationGridTest : public ScanGridFixture
{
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
    scan->Start(false);
    Pump();
    static_cast<FakePool*>(Pool(0))->OnGroupPoolTerminated();
    Pump();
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

} // namespace
} // namespace scantest
