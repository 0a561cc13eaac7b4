// The Files tab of a result page says how many archive members its search
// left out, by reason, beside the counters and in the current language; a
// search that left none out shows nothing more.

#include <map>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "common/EventWait.h"
#include "common/ListedArchives.h"
#include "common/ScanCriteriaFixtures.h"
#include "results/ScanGridFixture.h"
#include "results/ScanPage.h"
#include "scan/ScansManager.h"

namespace scantest {
namespace {

const char* const kCounters[] = {"lNumFiles2Scan", "lNumGroupsFiles", "lNumFilesDupl",
                                 "lVolumeFilesDupl", "lVolumeRecov", "lDurationFiles"};

using testutil::ListedMember;

// The label's text with each blank that keeps a count on its line as a
// plain blank.
QString Plain(const QLabel* label)
{
    return QString(label->text()).replace(QChar(0xA0), u' ');
}

class ScanPageLeftOutTest : public ::testing::Test, protected FakeSearchSetup
{
protected:
    void SetUp() override
    {
        UseTexts();
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("tree")));
        for (const char* name : {"a.txt", "arch.zip"}) {
            QFile file(root.path() + QStringLiteral("/tree/") + QLatin1String(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("some bytes");
        }
        devices = LocalDeviceOf(root.path());
        BuildTemplates();
    }
    void TearDown() override
    {
        manager.reset();
        parent.reset();
        DropTexts();
    }

    // The Files tab of the main window's page template: its picture and
    // its counters where the window places them.
    void BuildTemplates()
    {
        templates = std::make_unique<QFrame>();
        templates->setObjectName(QStringLiteral("pScanResultRef"));
        auto* picture = new QLabel(templates.get());
        picture->setObjectName(QStringLiteral("imNumFiles2ScanRef"));
        picture->setGeometry(10, 4, 23, 30);
        int top = 3;
        for (const char* name : kCounters) {
            const int left = QLatin1String(name) == QLatin1String("lVolumeRecov") ? 45 : 48;
            auto* value = new QLabel(QStringLiteral("0"), templates.get());
            value->setObjectName(QLatin1String(name) + QStringLiteral("ValueRef"));
            value->setGeometry(left, top, 146, 22);
            auto* caption = new QLabel(QStringLiteral("Caption"), templates.get());
            caption->setObjectName(QLatin1String(name) + QStringLiteral("Ref"));
            caption->setGeometry(left, top + 18, 146, 18);
            top += 40;
        }
    }

    // A search of the tree through the test's archive listings, ended, and
    // its page, shown.
    TScanPage* PageOfSearch(bool scanArchives)
    {
        sScanServices services = TestServices();
        services.devices = &devices;
        services.zipFactory = testutil::ListedArchives(&archives);
        services.thumbnailFolder = thumbnails.path();
        sIdentifySources sources;
        sources.checkedPaths = {root.path() + QStringLiteral("/tree")};
        sScanParams params;
        params.NumMaxThread = 1;
        params.ScanArchives = scanArchives;
        params.ArchivesLikeFolder = true;
        params.ArchivesSizeMax = 1000000;
        params.ArchivesFileSizeMax = 1000000;
        manager = std::make_unique<TScansManager>();
        TScan* scan = manager->CreateScan(services, sources, params, testutil::IdenticalFilesCriteria(), false);
        EXPECT_TRUE(WaitForObservedEnd(*scan, 20000));
        parent = std::make_unique<QWidget>();
        parent->resize(700, 500);
        TScanPage* page = BuildScanPage(*scan, *templates, parent.get(), &main);
        page->SetVisible(true);
        page->pcStats->setGeometry(1, 1, 200, 260);
        parent->show();
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
        return page;
    }

    // Sizes no file of the tree has: nothing is compared or extracted.
    void ListArchive(int pastCap, int unsafe)
    {
        testutil::sListedArchive& zip = archives[root.path() + QStringLiteral("/tree/arch.zip")];
        zip.entries = {ListedMember(QString(), QStringLiteral("kept.bin"), 101)};
        for (int i = 0; i < unsafe; ++i)
            zip.entries.push_back(ListedMember(QStringLiteral("x/.."), QStringLiteral("up%1.txt").arg(i), 102 + i));
        zip.pastCap = pastCap;
    }

    QLabel* Find(const char* name) const
    {
        auto* label = parent->findChild<QLabel*>(QLatin1String(name));
        EXPECT_NE(label, nullptr) << name;
        return label;
    }

    QTemporaryDir root;
    TDeviceList devices;
    std::map<QString, testutil::sListedArchive> archives;
    std::unique_ptr<QFrame> templates;
    FakeResultsWindow main;
    std::unique_ptr<TScansManager> manager;
    std::unique_ptr<QWidget> parent;
};

// Shown only when members were left out, with a count for each reason; it
// stands inside the tab, below the picture and left of the counters, which
// stay where they were without it.
TEST_F(ScanPageLeftOutTest, TheFilesTabSaysHowManyMembersWereLeftOutAndWhy)
{
    std::map<std::string, QRect> without;
    PageOfSearch(false);
    for (const char* name : kCounters) {
        without[name] = Find(name)->geometry();
        without[std::string(name) + "Value"] = Find((std::string(name) + "Value").c_str())->geometry();
    }
    ASSERT_TRUE(Find("lArchivesLeftOut")->isHidden());
    EXPECT_TRUE(Find("lArchivesLeftOut")->text().isEmpty());

    const struct
    {
        const char* what;
        bool scanArchives;
        int pastCap;
        int unsafe;
        QString text; // empty: nothing said
    } cases[] = {
        {"names only", true, 0, 2, QStringLiteral("Archive members left out: 2 for their names")},
        {"the limit only", true, 1234, 0, QStringLiteral("Archive members left out: 1 234 past the limit of 100 000")},
        {"both", true, 1234567, 1,
         QStringLiteral("Archive members left out: 1 234 567 past the limit of 100 000; 1 for their names")},
        {"none left out", true, 0, 0, QString()},
        {"archives not opened", false, 5, 5, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ListArchive(c.pastCap, c.unsafe);
        TScanPage* page = PageOfSearch(c.scanArchives);
        QLabel* said = Find("lArchivesLeftOut");
        ASSERT_NE(said, nullptr);
        EXPECT_EQ(Plain(said), c.text);
        EXPECT_EQ(said->isVisible(), !c.text.isEmpty());
        for (const char* name : kCounters) {
            EXPECT_EQ(Find(name)->geometry(), without[name]) << name;
            const std::string value = std::string(name) + "Value";
            EXPECT_EQ(Find(value.c_str())->geometry(), without[value]) << value;
        }
        if (c.text.isEmpty())
            continue;
        // Whole inside the tab, every line shown, clear of the counters and the picture.
        const QRect box = said->geometry();
        EXPECT_TRUE(page->pStatsFiles->rect().contains(box)) << box.x() << "," << box.y() << " " << box.width()
                                                             << "x" << box.height();
        EXPECT_GE(box.height(), said->heightForWidth(box.width()));
        for (const QString& word : said->text().split(u' ', Qt::SkipEmptyParts))
            EXPECT_LE(said->fontMetrics().horizontalAdvance(word), box.width()) << word.toStdString();
        EXPECT_FALSE(box.intersects(page->imNumFiles2Scan->geometry()));
        for (const char* name : kCounters) {
            EXPECT_FALSE(box.intersects(Find(name)->geometry())) << name;
            EXPECT_FALSE(box.intersects(Find((std::string(name) + "Value").c_str())->geometry())) << name;
        }
        EXPECT_GE(said->font().pointSizeF(), 6.0);
    }
}

// A full refresh, as after a change of language, says it again in the
// language shown now.
TEST_F(ScanPageLeftOutTest, TheTextFollowsTheLanguageOnAFullRefresh)
{
    ListArchive(7, 3);
    TScanPage* page = PageOfSearch(true);
    QLabel* said = Find("lArchivesLeftOut");
    ASSERT_NE(said, nullptr);
    EXPECT_EQ(Plain(said), QStringLiteral("Archive members left out: 7 past the limit of 100 000; 3 for their names"));

    ASSERT_TRUE(lang->SetLangSource(TLang::kOnlyMsgId));
    page->RefreshPageTexts();
    EXPECT_EQ(said->text(), QStringLiteral("<18150> <18151>; <18152>"));
    EXPECT_TRUE(said->isVisible());

    ASSERT_TRUE(lang->SetLangSource(TLang::kLocalIfNotInDll));
    page->RefreshPage();
    EXPECT_TRUE(said->text().startsWith(QStringLiteral("Archive members left out: 7 ")));
}

} // namespace
} // namespace scantest
