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
#include "results/ExifStringGrid.h"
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

    // The main window's page template: the left panel with its cell-size
    // slider and properties grid, the Files tab's picture and its counters
    // (in the captions' font), where the window places them.
    void BuildTemplates()
    {
        templates = std::make_unique<QFrame>();
        templates->setObjectName(QStringLiteral("pScanResultRef"));
        for (const auto& [name, place] : {std::pair{"pLeftRef", QRect(0, 0, 202, 480)},
                                          std::pair{"tbCellsSizeRef", QRect(7, 371, 187, 22)},
                                          std::pair{"sgExifRef", QRect(2, 408, 196, 70)}}) {
            auto* control = new QWidget(templates.get());
            control->setObjectName(QLatin1String(name));
            control->setGeometry(place);
        }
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
            QFont font = caption->font();
            font.setPointSize(8);
            caption->setFont(font);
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
// stands across the left panel under the cell-size slider, in the captions'
// font, on one or two lines for one reason, every line shown: the
// properties grid goes down when it needs more room. The counters stay
// where they were without it.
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
    const int exifTop = parent->findChild<TExifStringGrid*>(QStringLiteral("sgExif"))->y();

    const struct
    {
        const char* what;
        bool scanArchives;
        int pastCap;
        int unsafe;
        QString text; // empty: nothing said
        bool twoLines; // on one or two lines, the properties grid in its place
    } cases[] = {
        {"names only", true, 0, 2, QStringLiteral("Archive members left out: 2 for their names"), true},
        {"the limit only", true, 1234, 0, QStringLiteral("Archive members left out: 1 234 past the limit of 100 000"),
         true},
        {"both", true, 1234567, 1,
         QStringLiteral("Archive members left out: 1 234 567 past the limit of 100 000; 1 for their names"), false},
        {"none left out", true, 0, 0, QString(), false},
        {"archives not opened", false, 5, 5, QString(), false},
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
        // In the left panel, as wide as the slider, between it and the
        // properties grid, every line shown, clear of every other control.
        ASSERT_EQ(said->parentWidget(), page->pLeft);
        const QRect box = said->geometry();
        const QRect slider = page->tbCellsSize->geometry();
        EXPECT_EQ(box.left(), slider.left());
        EXPECT_EQ(box.width(), slider.width());
        EXPECT_GT(box.top(), slider.bottom());
        EXPECT_LT(box.bottom(), page->sgExif->geometry().top());
        EXPECT_GE(box.height(), said->heightForWidth(box.width()));
        for (const QString& word : said->text().split(u' ', Qt::SkipEmptyParts))
            EXPECT_LE(said->fontMetrics().horizontalAdvance(word), box.width()) << word.toStdString();
        for (const QWidget* other : page->pLeft->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (other != said && other != page->imLeft && !other->isHidden()) {
                EXPECT_FALSE(box.intersects(other->geometry())) << other->objectName().toStdString();
            }
        }
        EXPECT_EQ(said->font(), page->lNumFiles2Scan->font());
        EXPECT_GE(page->sgExif->y(), exifTop);
        if (c.twoLines) {
            EXPECT_LE(box.height(), 2 * said->fontMetrics().lineSpacing());
            EXPECT_EQ(page->sgExif->y(), exifTop);
        } else {
            EXPECT_GT(box.height(), 2 * said->fontMetrics().lineSpacing());
        }
    }
}

// Members of the member size limit or more, and the archives the tool could
// not list, are said with the others: the limit as the options give it.
TEST_F(ScanPageLeftOutTest, MembersPastTheSizeLimitAndDamagedArchivesAreSaid)
{
    ListArchive(3, 0);
    archives[root.path() + QStringLiteral("/tree/arch.zip")].entries.push_back(
        ListedMember(QString(), QStringLiteral("large.bin"), 1000000));
    archives[root.path() + QStringLiteral("/tree/damaged.zip")].result = 2;
    QFile damaged(root.path() + QStringLiteral("/tree/damaged.zip"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("not a zip");
    damaged.close();
    PageOfSearch(true);
    EXPECT_EQ(Plain(Find("lArchivesLeftOut")),
              QStringLiteral("Archive members left out: 3 past the limit of 100 000; 1 of 1 000 000 B or larger; "
                             "those of 1 damaged archives"));
    EXPECT_TRUE(Find("lArchivesLeftOut")->isVisible());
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
