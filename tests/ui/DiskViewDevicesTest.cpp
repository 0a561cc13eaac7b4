// The External devices heading of the source tree over devices made of
// folders: the device nodes, their folders and files, hidden folders, names
// that differ only in case, a device lost or plugged in later, and a ticked
// device folder searched.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QLocale>
#include <QTableWidget>

#include "common/EventWait.h"
#include "common/FolderPhones.h"
#include "common/LogCapture.h"
#include "common/UserFolders.h"
#include "devices/SysInfoVolumes.h"
#include "lib/LibClassStringsBank.h"
#include "lib/LibGenDateTexts.h"
#include "platform/WinTime.h"
#include "scan/GroupPool.h"
#include "scan/Scan.h"
#include "scan/ScanItem.h"
#include "scan/ScansManager.h"
#include "startup/Settings.h"
#include "ui/DiskView.h"
#include "ui/PrepareGroupPool.h"
#include "ui/TreeExFixture.h"

namespace {

using treetest::PathParts;

const auto* kUserFolders = ::testing::AddGlobalTestEnvironment(new testutil::TUserFoldersEnvironment);

QStringList Captions(const TTeDir* node)
{
    QStringList captions;
    for (int i = 0; i < node->ChildCount(); ++i)
        captions << node->GetChild(i)->GetCaption();
    return captions;
}

QStringList OwnerTexts(const TTeDir* node)
{
    QStringList texts;
    for (int i = 0; i < node->ChildCount(); ++i)
        texts << node->GetChild(i)->OwnerText;
    return texts;
}

// The disk view of a tree whose events reach it, its portable devices those
// of the test.
class DiskViewDevicesTest : public treetest::TreeExFixture
{
protected:
    DiskViewDevicesTest()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        grid.setColumnCount(3);
        grid.setRowCount(1);
        for (std::size_t i = 0; i < names.size(); ++i) {
            names[i] = std::make_unique<QLineEdit>();
            paths[i] = std::make_unique<QLineEdit>();
            boxes[i] = {names[i].get(), paths[i].get()};
        }
        gSettings.SkipHiddenDir = 0;
        CreateDeviceList();
        onEvent = [this](TTeDir* node, int event) {
            if (view != nullptr)
                view->TreeNodeEvent(node, event);
        };
    }
    ~DiskViewDevicesTest() override
    {
        onEvent = nullptr;
        view.reset();
        tree->Clear();
        DiskViewPortableDevices = nullptr;
        FreeDeviceList();
        gSettings.SkipHiddenDir = 0;
        QLocale::setDefault(QLocale::c());
    }

    // A view that finds the devices the maker makes.
    void MakeView(TWpdMaker maker)
    {
        DiskViewPortableDevices = std::move(maker);
        view = std::make_unique<TDiskView>(tree.get(), &grid, 1, true, boxes);
        view->SetCaptions();
    }
    // The main window's reload of the tree.
    void Reload()
    {
        tree->Clear();
        view->ForgetNodes();
        view->CreateRootTeDirs();
        view->SetCaptions();
    }
    // The node at the device path, the nodes on the way expanded as the
    // user opens them.
    TTeDir* Open(const QString& path)
    {
        TTeDir* node = view->Devices;
        if (!node->Layout.Expanded)
            node->ToggleExpand();
        for (const QString& part : path.split(u'/')) {
            node = node->FindChildByPath(part);
            if (node == nullptr)
                return nullptr;
            if (!node->Layout.Expanded)
                node->ToggleExpand();
        }
        return node;
    }
    void Select(TTeDir* node)
    {
        tree->SetSelected(node);
        view->TreeNodeEvent(node, eTeDirEvent::SelectionChanged);
    }
    QStringList GridNames() const
    {
        QStringList texts;
        for (int row = 1; row < grid.rowCount(); ++row)
            texts << (grid.item(row, 0) != nullptr ? grid.item(row, 0)->text() : QStringLiteral("<none>"));
        return texts;
    }
    QString Cell(int row, int column) const
    {
        return grid.item(row, column) != nullptr ? grid.item(row, column)->text() : QStringLiteral("<none>");
    }

    QTableWidget grid;
    std::array<std::unique_ptr<QLineEdit>, kCloudFolders> names;
    std::array<std::unique_ptr<QLineEdit>, kCloudFolders> paths;
    TCloudFolderBoxes boxes;
    std::unique_ptr<TDiskView> view;
};

TEST_F(DiskViewDevicesTest, DevicesShowInCaptionOrderWithTheirIdsAndJoinTheDeviceList)
{
    const testutil::TFolderPhones phones({QStringLiteral("Phone"), QStringLiteral("Camera")});
    testutil::TLogCapture log;
    MakeView(phones.Maker());

    ASSERT_NE(view->PortableDevices, nullptr);
    EXPECT_EQ(Captions(view->Devices), (QStringList{"Camera", "Phone"}));
    EXPECT_EQ(PathParts(view->Devices), (QStringList{"#Camera", "#Phone"}));
    const TWpdDevice* phone = view->PortableDevices->FindDevice(QStringLiteral("#Phone"));
    const TWpdDevice* camera = view->PortableDevices->FindDevice(QStringLiteral("#Camera"));
    ASSERT_TRUE(phone != nullptr && camera != nullptr);
    EXPECT_EQ(OwnerTexts(view->Devices), (QStringList{camera->DeviceID, phone->DeviceID}));
    for (int i = 0; i < 2; ++i) {
        const TTeDir* device = view->Devices->GetChild(i);
        EXPECT_EQ(device->Kind, tenDevicePortable);
        EXPECT_EQ(device->GetFullPath(), device->PathPart);
        // Hidden until External devices opens.
        EXPECT_FALSE(device->Visible);
    }
    view->Devices->ToggleExpand();
    EXPECT_TRUE(view->Devices->GetChild(0)->Visible);

    // One portable device each (beside the volumes of This PC), placed as
    // the device layer lists them.
    std::vector<std::pair<QStringList, int>> portable;
    for (const auto& device : *GetDeviceList()) {
        if (device->kind == 2)
            portable.emplace_back(device->paths, device->diskNumber);
    }
    EXPECT_EQ(portable, (std::vector<std::pair<QStringList, int>>{{{"#Phone"}, 0}, {{"#Camera"}, 1}}));

    const auto entries = log.EntriesOf(QStringLiteral("DiskView"));
    std::vector<std::pair<QString, QString>> steps;
    for (const auto& [entry, text] : entries) {
        if (entry.function == QStringLiteral("DevicePortable")) {
            steps.emplace_back(entry.description, entry.level);
        }
    }
    EXPECT_EQ(steps, (std::vector<std::pair<QString, QString>>{{"Begin Step", "Init"}, {"End Step", "Init"}}));
}

TEST_F(DiskViewDevicesTest, FoldersAndFilesOfADeviceListInUpperCaseOrder)
{
    const testutil::TFolderPhones phones({QStringLiteral("Camera")});
    phones.Write(QStringLiteral("Internal storage/DCIM/b.jpg"), "bbbb");
    phones.Write(QStringLiteral("Internal storage/DCIM/A.jpg"), "aa");
    phones.Write(QStringLiteral("Internal storage/DCIM/_x.jpg"), "x");
    phones.MakeFolder(QStringLiteral("Internal storage/DCIM/Sub"));
    phones.MakeFolder(QStringLiteral("Internal storage/.thumbnails"));
    phones.MakeFolder(QStringLiteral("Internal storage/Music"));
    phones.MakeFolder(QStringLiteral("Internal storage/_private"));
    phones.MakeFolder(QStringLiteral("SD card"));
    // A time the date column shows.
    const QString a = phones.Folder() + QStringLiteral("/Internal storage/DCIM/A.jpg");
    {
        QFile file(a);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::fromSecsSinceEpoch(1500000000), QFileDevice::FileModificationTime));
    }

    struct sCase
    {
        int skipHidden;
        QStringList folders;
    };
    // Upper case puts "_" after the letters; a dot folder goes with
    // SkipHiddenDir.
    const sCase cases[] = {
        {0, {".thumbnails", "DCIM", "Music", "_private"}},
        {1, {"DCIM", "Music", "_private"}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.skipHidden);
        gSettings.SkipHiddenDir = c.skipHidden;
        MakeView(phones.Maker());
        TTeDir* device = Open(QStringLiteral("#Camera"));
        ASSERT_NE(device, nullptr);
        // The device's own objects: its storages.
        EXPECT_EQ(PathParts(device), (QStringList{"Internal storage", "SD card"}));
        TTeDir* storage = Open(QStringLiteral("#Camera/Internal storage"));
        ASSERT_NE(storage, nullptr);
        EXPECT_EQ(storage->GetFullPath(), QStringLiteral("#Camera/Internal storage"));
        EXPECT_EQ(storage->OwnerText, QStringLiteral("Internal storage"));
        EXPECT_EQ(storage->Kind, tenDir);
        EXPECT_EQ(PathParts(storage), c.folders);
        TTeDir* dcim = storage->FindChildByPath(QStringLiteral("DCIM"));
        ASSERT_NE(dcim, nullptr);
        EXPECT_EQ(dcim->OwnerText, QStringLiteral("Internal storage/DCIM"));
        EXPECT_EQ(dcim->GetFullPath(), QStringLiteral("#Camera/Internal storage/DCIM"));

        // Selected: its files, no folder.
        Select(dcim);
        EXPECT_EQ(GridNames(), (QStringList{"A.jpg", "b.jpg", "_x.jpg"}));
        EXPECT_EQ(Cell(1, 1), QStringLiteral("2 B"));
        EXPECT_EQ(Cell(2, 1), QStringLiteral("4 B"));
        QString date;
        FileTimeToLocalDate(UInt64ToFileTime(kFileTimeUnixEpoch + 1500000000ULL * kFileTimePerSecond), &date, nullptr,
                            1);
        EXPECT_EQ(Cell(1, 2), date);
        // The device shows no watch: it has no folder of this computer.
        EXPECT_EQ(view->WatchCount(), 0);
        // Selecting the device itself lists its top files: none.
        Select(device);
        EXPECT_EQ(grid.rowCount(), 1);
        view.reset();
        tree->Clear();
    }
}

TEST_F(DiskViewDevicesTest, NamesThatDifferOnlyInCaseAreEachListedAndReached)
{
    const testutil::TFolderPhones phones({QStringLiteral("Camera")});
    phones.Write(QStringLiteral("Card/DCIM/upper.jpg"), "1");
    phones.Write(QStringLiteral("Card/dcim/lower.jpg"), "22");
    phones.Write(QStringLiteral("Card/Notes/IMG.txt"), "333");
    phones.Write(QStringLiteral("Card/Notes/img.txt"), "4444");
    MakeView(phones.Maker());

    TTeDir* card = Open(QStringLiteral("#Camera/Card"));
    ASSERT_NE(card, nullptr);
    // One node each, the upper-case order kept, each with its own object.
    EXPECT_EQ(PathParts(card), (QStringList{"DCIM", "dcim", "Notes"}));
    EXPECT_EQ(OwnerTexts(card), (QStringList{"Card/DCIM", "Card/dcim", "Card/Notes"}));
    struct sCase
    {
        QString path;
        QStringList files;
    };
    const sCase cases[] = {
        {"#Camera/Card/DCIM", {"upper.jpg"}},
        {"#Camera/Card/dcim", {"lower.jpg"}},
        {"#Camera/Card/Notes", {"IMG.txt", "img.txt"}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        TTeDir* node = tree->FindNodeByPath(c.path, tree->FindTopNodeForPath(c.path));
        ASSERT_NE(node, nullptr);
        Select(node);
        EXPECT_EQ(GridNames(), c.files);
    }
    // Two rows, each with its own size.
    EXPECT_EQ(Cell(1, 1), QStringLiteral("3 B"));
    EXPECT_EQ(Cell(2, 1), QStringLiteral("4 B"));
}

TEST_F(DiskViewDevicesTest, TheBusyCursorNestsAroundTheDevicesListing)
{
    const testutil::TFolderPhones phones({QStringLiteral("Camera")});
    phones.Write(QStringLiteral("Card/a.jpg"), "1");
    std::vector<Qt::CursorShape> during;
    phones.hooks->onCall = [&during](int call, const QString&) {
        if (call == eWpdCall::EnumObjects) {
            const QCursor* cursor = QGuiApplication::overrideCursor();
            during.push_back(cursor != nullptr ? cursor->shape() : Qt::ArrowCursor);
        }
    };
    MakeView(phones.Maker());
    TTeDir* device = Open(QStringLiteral("#Camera"));
    ASSERT_NE(device, nullptr);
    TTeDir* card = device->GetChild(0);
    ASSERT_NE(card, nullptr);

    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    during.clear();
    {
        const TBusyCursor outer;
        view->ListPortableFolder(card, false, true);
        // The listing's own hold ended; the outer one still holds.
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(during, std::vector<Qt::CursorShape>{Qt::WaitCursor});
    EXPECT_EQ(GridNames(), QStringList{"a.jpg"});
    EXPECT_EQ(view->ListPortableFolder(nullptr, true, true), 1);
}

TEST_F(DiskViewDevicesTest, ALostDeviceListsNothingAndTheGridKeepsItsHeader)
{
    const testutil::TFolderPhones phones({QStringLiteral("Camera")});
    phones.Write(QStringLiteral("Card/DCIM/a.jpg"), "1");
    phones.Write(QStringLiteral("Card/Music/b.mp3"), "2");
    MakeView(phones.Maker());
    TTeDir* dcim = Open(QStringLiteral("#Camera/Card/DCIM"));
    ASSERT_NE(dcim, nullptr);
    Select(dcim);
    ASSERT_EQ(GridNames(), QStringList{"a.jpg"});
    TTeDir* music = dcim->Parent->FindChildByPath(QStringLiteral("Music"));
    ASSERT_NE(music, nullptr);

    // Unplugged: every call of the device fails from now on.
    testutil::TLogCapture log;
    phones.hooks->lossAfterCalls = phones.hooks->AllCalls();
    view->ListPortableFolder(dcim, false, true);
    EXPECT_EQ(grid.rowCount(), 1);
    Select(music);
    EXPECT_EQ(grid.rowCount(), 1);
    music->ToggleExpand();
    EXPECT_EQ(music->ChildCount(), 0);
    // The device layer told why.
    EXPECT_FALSE(log.DescriptionsOf(QStringLiteral("Wpd")).empty());
}

TEST_F(DiskViewDevicesTest, ADevicePluggedInLaterShowsAfterAReloadOnly)
{
    const testutil::TFolderPhones phones({QStringLiteral("Phone"), QStringLiteral("Camera")});
    // The devices connected at the moment the list is made.
    auto plugged = std::make_shared<std::vector<sFolderDevice>>();
    plugged->push_back({QStringLiteral("Phone"), phones.Folder(QStringLiteral("Phone"))});
    MakeView([plugged] {
        sWpdSetup setup;
        setup.manager = MakeFolderWpdManager(*plugged);
        return std::make_unique<TWpd>(std::move(setup));
    });
    EXPECT_EQ(Captions(view->Devices), QStringList{"Phone"});

    plugged->push_back({QStringLiteral("Camera"), phones.Folder(QStringLiteral("Camera"))});
    // Opening the heading again lists nothing new.
    view->Devices->ToggleExpand();
    view->Devices->ToggleExpand();
    view->Devices->ToggleExpand();
    EXPECT_EQ(Captions(view->Devices), QStringList{"Phone"});
    EXPECT_EQ(view->PortableDevices->GetDeviceCount(), 1);

    Reload();
    EXPECT_EQ(Captions(view->Devices), (QStringList{"Camera", "Phone"}));
    EXPECT_EQ(view->PortableDevices->GetDeviceCount(), 2);
    // A device gone before the reload goes with it.
    plugged->erase(plugged->begin());
    Reload();
    EXPECT_EQ(Captions(view->Devices), QStringList{"Camera"});
}

TEST_F(DiskViewDevicesTest, ATickedDeviceFolderIsSearchedThroughItsObject)
{
    const testutil::TFolderPhones phones({QStringLiteral("Camera")});
    phones.Write(QStringLiteral("Card/DCIM/upper.jpg"), "1");
    phones.Write(QStringLiteral("Card/dcim/lower-1.jpg"), "22");
    phones.Write(QStringLiteral("Card/dcim/lower-2.jpg"), "333");
    MakeView(phones.Maker());

    // As a profile ticks it: the way to it opened by the tree.
    const QString path = QStringLiteral("#Camera/Card/dcim");
    ASSERT_NE(tree->CheckPath(path), nullptr);
    const sIdentifySources sources = SourcesFromTree(*tree, {}, {});
    EXPECT_EQ(sources.checkedPaths, QStringList{path});
    EXPECT_EQ(sources.wpdObjectIds.value(path), QStringLiteral("Card/dcim"));

    TStringsBank bank{true};
    sScanServices services;
    services.stringsBank = &bank;
    services.devices = GetDeviceList();
    services.wpd = phones.Maker();
    sCriteria criteria;
    criteria.CalculateConstants();
    sScanParams params;
    params.SearchId = 1;
    TScansManager scans;
    TScan* scan = scans.CreateScan(services, sources, params, criteria, false);
    ASSERT_NE(scan, nullptr);
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return scan->Status() == eSStatus::Ended; }, 20000));
    // The folder's files only, not those of its twin in another case.
    QStringList found;
    for (const auto& pool : scan->Pools()[0]->devicePools)
        for (const auto& item : pool->items)
            found << item->GetItemPathFilename();
    found.sort();
    EXPECT_EQ(found, (QStringList{path + QStringLiteral("/lower-1.jpg"), path + QStringLiteral("/lower-2.jpg")}));
    scans.CloseAll();
}

} // namespace
