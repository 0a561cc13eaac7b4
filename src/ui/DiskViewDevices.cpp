// The External devices heading of the source tree: one node a portable
// device, its folders listed from the device's objects as they are expanded
// and its files into the grid as a folder is selected.

#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include <QTableWidget>

#include "devices/SysInfoVolumes.h"
#include "devices/Wpd.h"
#include "lib/LibGenPaths.h"
#include "platform/FileNameCodec.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/WinTime.h"
#include "startup/Settings.h"
#include "ui/DiskView.h"
#include "ui/DiskViewGrid.h"
#include "ui/TreeEx.h"

TWpdMaker DiskViewPortableDevices;

namespace {

const QString kUnit = QStringLiteral("DiskView");

// Hidden until External devices is expanded, among the other devices in
// caption order.
constexpr TTeDirOptions kDeviceOptions{0, 1, 1, 1, 0, 0, 0};
// As a folder listed on expansion.
constexpr TTeDirOptions kDeviceFolderOptions{1, 0, 1, 1, 1, 0, 0};

// The device's node is the node's ancestor at this depth: the root, External
// devices, then the devices.
constexpr int kDeviceDepth = 2;

// Objects in the order of their names in upper case (code-unit order). The
// name and the object id follow in the key, so that two objects whose names
// differ only in case, or a device that gives two objects one name, are
// each listed: one would be out of reach otherwise.
using TObjectKey = std::tuple<QString, QString, QString>;

TObjectKey KeyOf(const TWpdObject& object, const QString& name)
{
    return {name.toUpper(), name, object.usObjectID};
}

} // namespace

int TDiskView::DevicePortable()
{
    const QString function = QStringLiteral("DevicePortable");
    LogAdd(kUnit, __LINE__, function, QStringLiteral("Begin Step"), eLogLevel::Init, QString());
    const int count = PortableDevices != nullptr ? PortableDevices->GetDeviceCount() : 0;
    for (int i = 0; i < count; ++i) {
        const TWpdDevice* device = PortableDevices->GetDevice(i);
        const QString path = kWpdPathMarker + device->DeviceName;
        Tree->AddNode(Devices, tenDevicePortable, DisplayFileName(device->DeviceName), path, device->DeviceID,
                      &kDeviceOptions);
        if (TDeviceList* devices = GetDeviceList())
            AddWpdToDevices(*devices, path, i);
    }
    LogAdd(kUnit, __LINE__, function, QStringLiteral("End Step"), eLogLevel::Init, QString());
    return 0;
}

int TDiskView::ListPortableFolder(TTeDir* node, bool addFolders, bool fillFiles)
{
    if (node == nullptr)
        return 1;
    // The device layer fills only the lists it is given.
    std::vector<std::unique_ptr<TWpdObject>> folderObjects;
    std::vector<std::unique_ptr<TWpdObject>> fileObjects;
    const TBusyCursor busy;

    TTeDir* deviceNode = node->AncestorAtDepth(kDeviceDepth);
    TWpdDevice* device = deviceNode != nullptr && PortableDevices != nullptr
                             ? PortableDevices->FindDevice(deviceNode->PathPart)
                             : nullptr;
    // A device that is gone or fails lists nothing: it logs its own failures.
    if (device != nullptr) {
        const QString objectId = node == deviceNode ? kWpdDeviceObjectId : node->OwnerText;
        device->EnumerateObjectContent(objectId, node->GetFullPath(), addFolders ? &folderObjects : nullptr,
                                       fillFiles ? &fileObjects : nullptr);
    }

    if (addFolders) {
        const bool skipHidden = gSettings.SkipHiddenDir.load() != 0;
        std::map<TObjectKey, const TWpdObject*> folders;
        for (const auto& object : folderObjects) {
            if (skipHidden && object->bHidden != 0)
                continue;
            folders.emplace(KeyOf(*object, object->GetName()), object.get());
        }
        for (const auto& [key, object] : folders) {
            const QString& name = std::get<1>(key);
            Tree->AddNode(node, tenDir, DisplayFileName(name), name, object->usObjectID, &kDeviceFolderOptions);
        }
    }

    if (fillFiles && FileGrid != nullptr) {
        std::map<TObjectKey, const TWpdObject*> files;
        for (const auto& object : fileObjects)
            files.emplace(KeyOf(*object, object->GetName()), object.get());
        FileGrid->setUpdatesEnabled(false);
        FileGrid->setRowCount(1);
        FileGrid->setRowCount(1 + static_cast<int>(files.size()));
        int row = 1;
        for (const auto& [key, object] : files) {
            // A value the device did not give stays empty.
            const QString size = object->iObjectSize >= 0 ? diskgrid::SizeText(std::uint64_t(object->iObjectSize))
                                                          : QString();
            const QString date = object->ftDateModified != 0
                                     ? diskgrid::DateText(UInt64ToFileTime(object->ftDateModified), DateFormat)
                                     : QString();
            diskgrid::SetFileRow(*FileGrid, row++, std::get<1>(key), size, date);
        }
        FileGrid->setUpdatesEnabled(true);
    }
    return 0;
}
