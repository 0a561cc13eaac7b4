// The External devices heading on the search page, worked with the mouse:
// a device opened, a folder's files shown, a folder ticked for the search,
// and a device plugged in after the window opened shown by a reload.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <QTableWidget>
#include <QTest>

#include "common/FolderPhones.h"
#include "common/MainWindowTest.h"
#include "common/OwnTexts.h"
#include "common/UserFolders.h"
#include "widgets/PaintBox.h"
#include "ui/DiskView.h"
#include "ui/Main.h"
#include "ui/PrepareGroupPool.h"
#include "ui/TreeEx.h"
#include "ui/TreeExFixture.h"

namespace {

const auto* kUserFolders = ::testing::AddGlobalTestEnvironment(new testutil::TUserFoldersEnvironment);

class MainDevicesTest : public testutil::TMainWindowTest
{
protected:
    void SetUp() override
    {
        phones.Write(QStringLiteral("Card/DCIM/a.jpg"), "12");
        phones.Write(QStringLiteral("Card/DCIM/B.jpg"), "3");
        phones.MakeFolder(QStringLiteral("Card/Music"));
        plugged->push_back({QStringLiteral("Camera"), phones.Folder(QStringLiteral("Camera"))});
        DiskViewPortableDevices = [devices = plugged] {
            sWpdSetup setup;
            setup.manager = MakeFolderWpdManager(*devices);
            return std::make_unique<TWpd>(std::move(setup));
        };
        main = std::make_unique<TfMain>();
        texts = std::make_unique<testutil::TOwnTexts>();
        main->resize(1000, 700);
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
        main->TreeEx->Refresh(true);
    }
    void TearDown() override
    {
        texts.reset();
        main.reset();
        DiskViewPortableDevices = nullptr;
    }

    static QPoint Middle(const TTeRect& rect) { return {(rect.Left + rect.Right) / 2, (rect.Top + rect.Bottom) / 2}; }
    void Click(const TTeRect& rect)
    {
        QTest::mouseClick(main->pbDirs, Qt::LeftButton, Qt::NoModifier, Middle(rect));
    }
    QStringList Files() const
    {
        QStringList names;
        for (int row = 1; row < main->sgFiles->rowCount(); ++row)
            names << main->sgFiles->item(row, 0)->text() + u' ' + main->sgFiles->item(row, 1)->text();
        return names;
    }

    const testutil::TFolderPhones phones{{QStringLiteral("Camera"), QStringLiteral("Phone")}};
    std::shared_ptr<std::vector<sFolderDevice>> plugged = std::make_shared<std::vector<sFolderDevice>>();
    std::unique_ptr<TfMain> main;
    std::unique_ptr<testutil::TOwnTexts> texts;
};

TEST_F(MainDevicesTest, AFolderOfADeviceShowsItsFilesAndIsTickedForTheSearch)
{
    TTeDir* devices = DiskView->Devices;
    ASSERT_EQ(devices->ChildCount(), 1);
    TTeDir* camera = devices->GetChild(0);
    EXPECT_EQ(camera->GetCaption(), QStringLiteral("Camera"));

    Click(devices->Layout.ArrowRect);
    ASSERT_TRUE(camera->Visible);
    Click(camera->Layout.ArrowRect);
    ASSERT_EQ(treetest::PathParts(camera), QStringList{"Card"});
    TTeDir* card = camera->GetChild(0);
    Click(card->Layout.ArrowRect);
    ASSERT_EQ(treetest::PathParts(card), (QStringList{"DCIM", "Music"}));
    TTeDir* dcim = card->GetChild(0);

    // A click on the caption lists the folder's files, in upper-case order.
    Click(dcim->Layout.CaptionRect);
    EXPECT_EQ(main->TreeEx->GetSelected(), dcim);
    EXPECT_EQ(Files(), (QStringList{"a.jpg 2 B", "B.jpg 1 B"}));
    // Another folder without files leaves the header row.
    Click(card->GetChild(1)->Layout.CaptionRect);
    EXPECT_EQ(main->sgFiles->rowCount(), 1);

    // Ticked, the folder goes to the search with its object.
    Click(dcim->Layout.CheckRect);
    ASSERT_EQ(dcim->Layout.Check, 1);
    const sIdentifySources sources = SourcesFromTree(*main->TreeEx, {}, {});
    EXPECT_EQ(sources.checkedPaths, QStringList{"#Camera/Card/DCIM"});
    EXPECT_EQ(sources.wpdObjectIds.value(QStringLiteral("#Camera/Card/DCIM")), QStringLiteral("Card/DCIM"));
}

TEST_F(MainDevicesTest, ADevicePluggedInLaterShowsAfterTheReload)
{
    plugged->push_back({QStringLiteral("Phone"), phones.Folder(QStringLiteral("Phone"))});
    Click(DiskView->Devices->Layout.ArrowRect);
    Click(DiskView->Devices->Layout.ArrowRect);
    EXPECT_EQ(DiskView->Devices->ChildCount(), 1);

    main->miDirsReLoadTreeExClick();
    ASSERT_EQ(DiskView->Devices->ChildCount(), 2);
    EXPECT_EQ(DiskView->Devices->GetChild(0)->GetCaption(), QStringLiteral("Camera"));
    EXPECT_EQ(DiskView->Devices->GetChild(1)->GetCaption(), QStringLiteral("Phone"));
}

} // namespace
