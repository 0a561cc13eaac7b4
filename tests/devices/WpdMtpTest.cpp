// MTP devices through a libmtp of the test's own: a device tree in memory
// that counts the calls made to it. No test touches a USB bus.

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "common/TestUtil.h"
#include "devices/Wpd.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/MtpFunctions.h"
#include "platform/WinTime.h"

namespace {

struct sFakeObject
{
    std::uint32_t id;
    std::uint32_t parent; // 0: the storage's top
    std::uint32_t storage;
    std::string name;
    LIBMTP_filetype_t type;
    QByteArray bytes;
};

struct sFakeStorage
{
    std::uint32_t id;
    std::string description;
    std::uint16_t access; // 0 read-write
};

struct sFakeDevice
{
    std::uint32_t bus;
    std::uint8_t devnum;
    std::string manufacturer;
    std::string model;
    std::string serial;
    std::string friendly;
    bool held = false;    // another program claims it
    bool plugged = true;
    bool lost = false;    // gone from its bus while open
    std::vector<sFakeStorage> storages;
    std::vector<sFakeObject> objects;
};

sFakeDevice Device(std::uint32_t bus, std::uint8_t devnum, const char* manufacturer, const char* model,
                   const char* serial, const char* friendly)
{
    sFakeDevice device;
    device.bus = bus;
    device.devnum = devnum;
    device.manufacturer = manufacturer;
    device.model = model;
    device.serial = serial;
    device.friendly = friendly;
    return device;
}

// The fake library's state: the plain functions of the table reach it here.
struct sFakeMtp
{
    std::vector<sFakeDevice> devices;
    std::map<std::string, int> calls;
    std::map<LIBMTP_mtpdevice_t*, std::size_t> opened;
    std::uint32_t piece = 5000; // bytes a transfer hands over at a time
} gMtp;
std::recursive_mutex gMtpLock;

sFakeDevice& DeviceOf(LIBMTP_mtpdevice_t* device)
{
    return gMtp.devices[gMtp.opened.at(device)];
}

void PushError(LIBMTP_mtpdevice_t* device, LIBMTP_error_number_t number, const char* text)
{
    auto* e = static_cast<LIBMTP_error_t*>(std::calloc(1, sizeof(LIBMTP_error_t)));
    e->errornumber = number;
    e->error_text = strdup(text);
    e->next = device->errorstack;
    device->errorstack = e;
}

LIBMTP_file_t* MakeFile(const sFakeObject& o)
{
    auto* f = static_cast<LIBMTP_file_t*>(std::calloc(1, sizeof(LIBMTP_file_t)));
    f->item_id = o.id;
    f->parent_id = o.parent;
    f->storage_id = o.storage;
    f->filename = strdup(o.name.c_str());
    f->filesize = std::uint64_t(o.bytes.size());
    f->modificationdate = 1700000000;
    f->filetype = o.type;
    return f;
}

void FreeStorages(LIBMTP_mtpdevice_t* device)
{
    for (LIBMTP_devicestorage_t* s = device->storage; s != nullptr;) {
        LIBMTP_devicestorage_t* next = s->next;
        std::free(s->StorageDescription);
        std::free(s->VolumeIdentifier);
        std::free(s);
        s = next;
    }
    device->storage = nullptr;
}

void FakeClearErrorstack(LIBMTP_mtpdevice_t* device)
{
    for (LIBMTP_error_t* e = device->errorstack; e != nullptr;) {
        LIBMTP_error_t* next = e->next;
        std::free(e->error_text);
        std::free(e);
        e = next;
    }
    device->errorstack = nullptr;
}

const sMtpFunctions kFake{
    [] { ++gMtp.calls["Init"]; },
    [](LIBMTP_raw_device_t** raw, int* count) {
        const std::lock_guard<std::recursive_mutex> guard(gMtpLock);
        ++gMtp.calls["Detect_Raw_Devices"];
        std::vector<const sFakeDevice*> plugged;
        for (const sFakeDevice& d : gMtp.devices)
            if (d.plugged)
                plugged.push_back(&d);
        *count = int(plugged.size());
        *raw = nullptr;
        if (plugged.empty())
            return LIBMTP_ERROR_NO_DEVICE_ATTACHED;
        *raw = static_cast<LIBMTP_raw_device_t*>(std::calloc(plugged.size(), sizeof(LIBMTP_raw_device_t)));
        for (std::size_t i = 0; i < plugged.size(); ++i) {
            (*raw)[i].device_entry.vendor = const_cast<char*>(plugged[i]->manufacturer.c_str());
            (*raw)[i].device_entry.product = const_cast<char*>(plugged[i]->model.c_str());
            (*raw)[i].bus_location = plugged[i]->bus;
            (*raw)[i].devnum = plugged[i]->devnum;
        }
        return LIBMTP_ERROR_NONE;
    },
    [](LIBMTP_raw_device_t* raw) -> LIBMTP_mtpdevice_t* {
        const std::lock_guard<std::recursive_mutex> guard(gMtpLock);
        ++gMtp.calls["Open_Raw_Device_Uncached"];
        for (std::size_t i = 0; i < gMtp.devices.size(); ++i) {
            const sFakeDevice& d = gMtp.devices[i];
            if (d.bus != raw->bus_location || d.devnum != raw->devnum)
                continue;
            if (d.held)
                return nullptr;
            auto* device = static_cast<LIBMTP_mtpdevice_t*>(std::calloc(1, sizeof(LIBMTP_mtpdevice_t)));
            gMtp.opened[device] = i;
            return device;
        }
        return nullptr;
    },
    [](LIBMTP_mtpdevice_t* device) {
        const std::lock_guard<std::recursive_mutex> guard(gMtpLock);
        ++gMtp.calls["Release_Device"];
        FreeStorages(device);
        FakeClearErrorstack(device);
        gMtp.opened.erase(device);
        std::free(device);
    },
    [](LIBMTP_mtpdevice_t* device) { return strdup(DeviceOf(device).manufacturer.c_str()); },
    [](LIBMTP_mtpdevice_t* device) { return strdup(DeviceOf(device).model.c_str()); },
    [](LIBMTP_mtpdevice_t* device) { return strdup(DeviceOf(device).serial.c_str()); },
    [](LIBMTP_mtpdevice_t* device) -> char* {
        const std::string& name = DeviceOf(device).friendly;
        return name.empty() ? nullptr : strdup(name.c_str());
    },
    [](LIBMTP_mtpdevice_t* device, int) {
        const std::lock_guard<std::recursive_mutex> guard(gMtpLock);
        ++gMtp.calls["Get_Storage"];
        FreeStorages(device);
        LIBMTP_devicestorage_t** tail = &device->storage;
        for (const sFakeStorage& s : DeviceOf(device).storages) {
            auto* made = static_cast<LIBMTP_devicestorage_t*>(std::calloc(1, sizeof(LIBMTP_devicestorage_t)));
            made->id = s.id;
            made->AccessCapability = s.access;
            made->StorageDescription = strdup(s.description.c_str());
            *tail = made;
            tail = &made->next;
        }
        return 0;
    },
    [](LIBMTP_mtpdevice_t* device, uint32_t storage, uint32_t parent) -> LIBMTP_file_t* {
        const std::lock_guard<std::recursive_mutex> guard(gMtpLock);
        ++gMtp.calls["Get_Files_And_Folders"];
        const sFakeDevice& d = DeviceOf(device);
        if (d.lost) {
            PushError(device, LIBMTP_ERROR_NO_DEVICE_ATTACHED, "no device");
            return nullptr;
        }
        const std::uint32_t wanted = parent == LIBMTP_FILES_AND_FOLDERS_ROOT ? 0 : parent;
        LIBMTP_file_t* first = nullptr;
        LIBMTP_file_t** tail = &first;
        for (const sFakeObject& o : d.objects) {
            if (o.storage != storage || o.parent != wanted)
                continue;
            *tail = MakeFile(o);
            tail = &(*tail)->next;
        }
        return first;
    },
    [](LIBMTP_mtpdevice_t* device, uint32_t id) -> LIBMTP_file_t* {
        const std::lock_guard<std::recursive_mutex> guard(gMtpLock);
        ++gMtp.calls["Get_Filemetadata"];
        for (const sFakeObject& o : DeviceOf(device).objects)
            if (o.id == id)
                return MakeFile(o);
        PushError(device, LIBMTP_ERROR_GENERAL, "no such object");
        return nullptr;
    },
    [](LIBMTP_file_t* file) {
        std::free(file->filename);
        std::free(file);
    },
    [](LIBMTP_mtpdevice_t* device, uint32_t id, MTPDataPutFunc put, void* priv, LIBMTP_progressfunc_t,
       void const*) -> int {
        const std::lock_guard<std::recursive_mutex> guard(gMtpLock);
        ++gMtp.calls["Get_File_To_Handler"];
        const sFakeDevice& d = DeviceOf(device);
        for (const sFakeObject& o : d.objects) {
            if (o.id != id)
                continue;
            QByteArray bytes = o.bytes;
            for (qsizetype at = 0; at < bytes.size(); at += gMtp.piece) {
                if (d.lost) {
                    PushError(device, LIBMTP_ERROR_USB_LAYER, "transfer failed");
                    return -1;
                }
                const std::uint32_t n = std::uint32_t(std::min<qsizetype>(gMtp.piece, bytes.size() - at));
                std::uint32_t taken = 0;
                if (put(nullptr, priv, n, reinterpret_cast<unsigned char*>(bytes.data() + at), &taken)
                    != LIBMTP_HANDLER_RETURN_OK) {
                    PushError(device, LIBMTP_ERROR_CANCELLED, "cancelled");
                    return -1;
                }
            }
            return 0;
        }
        PushError(device, LIBMTP_ERROR_GENERAL, "no such object");
        return -1;
    },
    [](LIBMTP_mtpdevice_t* device) { return device->errorstack; },
    FakeClearErrorstack,
};

// Keeps the entries above Verbose ("description|level|details").
class TCapture : public TLogSink
{
public:
    TCapture() { InstallLogSink(this); }
    ~TCapture() { RemoveLogSink(this); }
    void Add(const QString&, int, const QString&, const QString& description, int level, const QString& details,
             int, bool) override
    {
        if (level >= eLogLevel::Verbose)
            return;
        const std::lock_guard<std::mutex> guard(lock_);
        entries.push_back(description + u'|' + QString::number(level) + u'|' + details);
    }
    void AddFromThread(const QString& source, int line, const QString& function, const QString& description,
                       int level, const QString& details, int code, bool defer, int) override
    {
        Add(source, line, function, description, level, details, code, defer);
    }
    std::vector<QString> entries;

private:
    std::mutex lock_;
};

class WpdMtpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gMtp = sFakeMtp();
        sFakeDevice phone = Device(1, 4, "Acme Corp", "Phone X", "0123", "Ann's phone");
        phone.storages = {{0x10001, "Internal storage", 0}, {0x20001, "SD card", 2}};
        phone.objects = {
            {1, 0, 0x10001, "DCIM", LIBMTP_FILETYPE_FOLDER, {}},
            {2, 1, 0x10001, "a.jpg", LIBMTP_FILETYPE_JPEG, "jpeg bytes"},
            {3, 1, 0x10001, "clip.mp4", LIBMTP_FILETYPE_MP4, testutil::PseudoRandomBytes(12345, 1)},
            {4, 0, 0x10001, "song.mp3", LIBMTP_FILETYPE_MP3, "mp3"},
            {5, 0, 0x10001, "notes.txt", LIBMTP_FILETYPE_TEXT, "text"},
            {6, 0, 0x10001, "photo.heic", LIBMTP_FILETYPE_UNKNOWN, "heic"},
            {7, 0, 0x10001, "data.bin", LIBMTP_FILETYPE_UNKNOWN, "bin"},
            {8, 0, 0x10001, ".thumbs", LIBMTP_FILETYPE_FOLDER, {}},
            {9, 0, 0x20001, "b.png", LIBMTP_FILETYPE_PNG, "png"},
        };
        gMtp.devices.push_back(phone);
        // The desktop's MTP mount holds the camera.
        sFakeDevice camera = Device(1, 5, "Cam Inc", "Cam 1", "77", "Camera");
        camera.held = true;
        gMtp.devices.push_back(camera);
        // A player without a friendly name.
        sFakeDevice player = Device(2, 3, "Tune", "Player", "", "");
        player.storages = {{0x10001, "Music", 0}};
        gMtp.devices.push_back(player);
        manager = MakeMtpWpdManager(kFake);
    }
    void TearDown() override { manager.reset(); }

    std::unique_ptr<TWpd> Make()
    {
        sWpdSetup setup;
        setup.manager = manager;
        return std::make_unique<TWpd>(std::move(setup));
    }
    int Calls(const char* name) const
    {
        const auto found = gMtp.calls.find(name);
        return found != gMtp.calls.end() ? found->second : 0;
    }

    TCapture capture;
    std::shared_ptr<IWpdManager> manager;
};

TEST_F(WpdMtpTest, EachDeviceIsClaimedOnceAndOneHeldElsewhereIsLeftOut)
{
    {
        auto first = Make();
        ASSERT_EQ(first->GetDeviceCount(), 2);
        EXPECT_EQ(first->GetDevice(0)->DeviceName, QStringLiteral("Ann's phone"));
        EXPECT_EQ(first->GetDevice(0)->DeviceID, QStringLiteral("Acme_Corp_Phone_X_0123"));
        // Without a friendly name, the model.
        EXPECT_EQ(first->GetDevice(1)->DeviceName, QStringLiteral("Player"));
        EXPECT_EQ(first->GetDevice(1)->DeviceID, QStringLiteral("Tune_Player_"));
        // The address the file manager opens.
        EXPECT_EQ(first->GetDevice(0)->GetWpdDisplayPath(QStringLiteral("#Ann's phone/Internal storage/DCIM/a.jpg")),
                  QStringLiteral("mtp://Acme_Corp_Phone_X_0123/Internal storage/DCIM/a.jpg"));
        ASSERT_EQ(capture.entries.size(), 1u);
        EXPECT_EQ(capture.entries[0],
                  QStringLiteral("MTP device held by another program (the desktop's MTP mount?): left out|2|"
                                 "Vendor=Cam Inc Product=Cam 1 Bus=1 Device=5"));
    }
    // Every list of the process shares the connections; a device unplugged
    // is released once nothing uses it.
    auto second = Make();
    EXPECT_EQ(second->GetDeviceCount(), 2);
    EXPECT_EQ(Calls("Init"), 1);
    EXPECT_EQ(Calls("Detect_Raw_Devices"), 2);
    EXPECT_EQ(Calls("Open_Raw_Device_Uncached"), 2 + 2) << "the phone and the player once, the held camera each time";
    EXPECT_EQ(Calls("Release_Device"), 0);
    gMtp.devices[0].plugged = false;
    {
        auto third = Make();
        EXPECT_EQ(third->GetDeviceCount(), 1);
    }
    EXPECT_EQ(Calls("Release_Device"), 0) << "the second list still holds the phone";
    second.reset();
    EXPECT_EQ(Calls("Release_Device"), 1);
}

TEST_F(WpdMtpTest, StoragesFoldersAndFilesWithTheirTypes)
{
    auto wpd = Make();
    TWpdDevice* phone = wpd->FindDevice(QStringLiteral("#Ann's phone"));
    ASSERT_NE(phone, nullptr);
    ASSERT_EQ(phone->Open(), 0);
    std::vector<std::unique_ptr<TWpdObject>> folders;
    std::vector<std::unique_ptr<TWpdObject>> files;
    phone->EnumerateObjectContent(kWpdDeviceObjectId, QStringLiteral("#Ann's phone"), &folders, &files);
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_TRUE(files.empty());
    EXPECT_EQ(folders[0]->GetName(), QStringLiteral("Internal storage"));
    EXPECT_EQ(folders[0]->usContentType, eWpdContentGuid::FunctionalObject);
    EXPECT_EQ(folders[1]->GetName(), QStringLiteral("SD card"));
    const QString storage = folders[0]->usObjectID;
    folders.clear();
    phone->EnumerateObjectContent(storage, QStringLiteral("#Ann's phone/Internal storage"), &folders, &files);
    struct sSeen
    {
        QString name;
        QString guid;
        std::int64_t size;
        std::int32_t hidden;
    };
    std::vector<sSeen> seen;
    for (const auto& list : {&folders, &files})
        for (const auto& o : *list)
            seen.push_back({o->GetName(), o->usContentType, o->iObjectSize, o->bHidden});
    const std::vector<std::tuple<const char*, QString, std::int64_t, std::int32_t>> expected = {
        {"DCIM", eWpdContentGuid::Folder, -1, 0},
        {".thumbs", eWpdContentGuid::Folder, -1, 1},
        {"song.mp3", eWpdContentGuid::Audio, 3, 0},
        {"notes.txt", eWpdContentGuid::Document, 4, 0},
        {"photo.heic", eWpdContentGuid::Unspecified, 4, 0},
        {"data.bin", eWpdContentGuid::Unspecified, 3, 0},
    };
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
        const auto& [name, guid, size, hidden] = expected[i];
        EXPECT_EQ(seen[i].name, QString::fromUtf8(name));
        EXPECT_EQ(seen[i].guid, guid) << name;
        EXPECT_EQ(seen[i].size, size) << name;
        EXPECT_EQ(seen[i].hidden, hidden) << name;
    }
    EXPECT_EQ(files[0]->ftDateModified, kFileTimeUnixEpoch + 1700000000ull * kFileTimePerSecond);
    EXPECT_EQ(files[0]->bCanDelete, 1);
    EXPECT_EQ(Calls("Get_Files_And_Folders"), 1);
    EXPECT_EQ(Calls("Get_Filemetadata"), 0) << "the listing gave every value";

    // The object behind a path, through the storage's description.
    WpdObjectRef ref;
    phone->DetermineWpdObject(ref, QStringLiteral("#Ann's phone/Internal storage/DCIM/clip.mp4"));
    EXPECT_FALSE(ref.objectId.isEmpty());
    EXPECT_EQ(ref.objectPath, QStringLiteral("Internal storage/DCIM"));
    // Opened again later, an object reads its own values.
    folders.clear();
    files.clear();
    TWpdObject clip(phone, ref.objectId, QStringLiteral("#Ann's phone/Internal storage/DCIM"));
    ASSERT_EQ(clip.Open(), 0);
    EXPECT_EQ(clip.GetName(), QStringLiteral("clip.mp4"));
    EXPECT_EQ(clip.usContentType, eWpdContentGuid::Video);
    EXPECT_EQ(clip.iObjectSize, 12345);
    EXPECT_EQ(Calls("Get_Filemetadata"), 1);
    TWpdObject gone(phone, QStringLiteral("O00010001.000000FF"), QString());
    EXPECT_EQ(gone.Open(), eWpdResult::FileNotFound);
}

TEST_F(WpdMtpTest, AWalkListsEachFolderOnceAndACopyIsOneTransfer)
{
    sFakeDevice& device = gMtp.devices[0];
    device.objects.clear();
    std::uint32_t id = 1;
    for (std::uint32_t folder = 0; folder < 100; ++folder) {
        const std::uint32_t folderId = id++;
        device.objects.push_back({folderId, 0, 0x10001, "d" + std::to_string(folder), LIBMTP_FILETYPE_FOLDER, {}});
        for (int file = 0; file < 10; ++file)
            device.objects.push_back({id++, folderId, 0x10001, "f" + std::to_string(file) + ".jpg",
                                      LIBMTP_FILETYPE_JPEG, QByteArray::number(folderId * 100 + std::uint32_t(file))});
    }
    auto wpd = Make();
    TWpdDevice* phone = wpd->FindDevice(QStringLiteral("Ann's phone"));
    ASSERT_EQ(phone->Open(), 0);
    struct TCount : TWpdWalker
    {
        bool WalkTerminated() const override { return false; }
        void WalkPausePoint() override {}
        bool WalkVerbose() const override { return false; }
        void ReportFileInProgress(const QString&, const QString&) override {}
        void WalkFile(const QString&, const WIN32_FIND_DATAW&, TWpdObject* object) override
        {
            ids.push_back(object->usObjectID);
        }
        void WalkFolder(const QString&) override {}
        std::vector<QString> ids;
    } walker;
    gMtp.calls.clear();
    phone->EnumerateAllContent(walker, kWpdDeviceObjectId, QStringLiteral("#Ann's phone"));
    ASSERT_EQ(walker.ids.size(), 1000u);
    EXPECT_EQ(Calls("Get_Files_And_Folders"), 2 + 100) << "each storage's top and each folder";
    EXPECT_EQ(Calls("Get_Filemetadata"), 0);
    EXPECT_EQ(Calls("Get_File_To_Handler"), 0);

    // Copies, in pieces of the transfer's own sizes.
    QTemporaryDir out;
    gMtp.piece = 7;
    device.objects[1].bytes = testutil::PseudoRandomBytes(300000, 5);
    for (const QString& objectId : {walker.ids[0], walker.ids[1], walker.ids[999]}) {
        TWpdObject object(phone, objectId, QString());
        ASSERT_EQ(object.Open(), 0);
        const QString target = out.path() + u'/' + objectId;
        EXPECT_EQ(object.Copy(target), 0);
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.size(), object.iObjectSize);
    }
    QFile first(out.path() + u'/' + walker.ids[0]);
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), device.objects[1].bytes);
    EXPECT_EQ(Calls("Get_File_To_Handler"), 3);

    // A device gone from its bus: the walk and the copy fail as gone.
    device.lost = true;
    TWpdObject object(phone, walker.ids[5], QString());
    ASSERT_EQ(object.Open(), 0);
    EXPECT_EQ(object.Copy(out.path() + QStringLiteral("/lost")), eWpdResult::Fail);
    EXPECT_FALSE(QFile::exists(out.path() + QStringLiteral("/lost")));
    TWpdObject after(phone, walker.ids[6], QString());
    EXPECT_EQ(after.Open(), eWpdResult::Gone);
}

} // namespace
