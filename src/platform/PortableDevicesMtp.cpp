// MTP devices (phones, cameras, players on USB) through libmtp.

#include "platform/PortableDevices.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "platform/FileSystem.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/MtpFunctions.h"

namespace {

const QString kUnit = QStringLiteral("PortableDevices");

// A transfer is gathered into the caller's buffer in pieces of this size.
constexpr std::uint32_t kMtpTransferSize = 256 * 1024;

// A string of libmtp, freed.
QString TakeText(char* text)
{
    const QString value = text != nullptr ? QString::fromUtf8(text).trimmed() : QString();
    std::free(text);
    return value;
}

// A part of a device identifier as the desktop's MTP mounts write it:
// blanks and separators become "_".
QString IdPart(const QString& text)
{
    QString part = text;
    for (QChar& c : part)
        if (c.isSpace() || c == u'/' || c == u':')
            c = u'_';
    return part;
}

QString Hex8(std::uint32_t value)
{
    return QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0')).toUpper();
}

QString StorageObjectId(std::uint32_t storage)
{
    return u'S' + Hex8(storage);
}

QString FileObjectId(std::uint32_t storage, std::uint32_t handle)
{
    return u'O' + Hex8(storage) + u'.' + Hex8(handle);
}

bool ParseHex8(QStringView text, std::uint32_t& value)
{
    if (text.size() != 8)
        return false;
    bool ok = false;
    value = text.toUInt(&ok, 16);
    return ok;
}

bool ParseStorageId(const QString& id, std::uint32_t& storage)
{
    return id.size() == 9 && id.startsWith(u'S') && ParseHex8(QStringView(id).mid(1), storage);
}

bool ParseFileId(const QString& id, std::uint32_t& storage, std::uint32_t& handle)
{
    return id.size() == 18 && id.startsWith(u'O') && id.at(9) == u'.'
           && ParseHex8(QStringView(id).mid(1, 8), storage) && ParseHex8(QStringView(id).mid(10), handle);
}

QString ContentTypeOf(LIBMTP_filetype_t type)
{
    if (type == LIBMTP_FILETYPE_FOLDER)
        return eWpdContentGuid::Folder;
    if (LIBMTP_FILETYPE_IS_IMAGE(type))
        return eWpdContentGuid::Image;
    if (LIBMTP_FILETYPE_IS_VIDEO(type) || LIBMTP_FILETYPE_IS_AUDIOVIDEO(type))
        return eWpdContentGuid::Video;
    if (LIBMTP_FILETYPE_IS_AUDIO(type))
        return eWpdContentGuid::Audio;
    switch (type) {
    case LIBMTP_FILETYPE_TEXT:
    case LIBMTP_FILETYPE_HTML:
    case LIBMTP_FILETYPE_DOC:
    case LIBMTP_FILETYPE_XML:
    case LIBMTP_FILETYPE_XLS:
    case LIBMTP_FILETYPE_PPT:
    case LIBMTP_FILETYPE_MHT:
        return eWpdContentGuid::Document;
    default:
        // The file's name tells its kind.
        return eWpdContentGuid::Unspecified;
    }
}

sWpdValues ValuesOf(const LIBMTP_file_t& file, bool canDelete)
{
    sWpdValues values;
    const QString name = file.filename != nullptr ? QString::fromUtf8(file.filename) : QString();
    values.name.Set(name);
    values.originalFileName.Set(name);
    values.contentType.Set(ContentTypeOf(file.filetype));
    if (file.filetype != LIBMTP_FILETYPE_FOLDER)
        values.size.Set(std::int64_t(std::min<std::uint64_t>(file.filesize, std::uint64_t(INT64_MAX))));
    values.dateModified.Set(FileTimeToUInt64(UnixTimeToFileTime(std::int64_t(file.modificationdate), 0)));
    values.hidden.Set(name.startsWith(u'.'));
    values.canDelete.Set(canDelete);
    values.system.Set(false);
    return values;
}

// One physical device, claimed once for the process. Every libmtp call on it
// is made under its lock: libmtp is not safe across threads on one device.
struct sMtpConnection
{
    sMtpConnection(const sMtpFunctions& functions, LIBMTP_mtpdevice_t* opened) : f(functions), device(opened) {}
    ~sMtpConnection()
    {
        if (device != nullptr)
            f.Release_Device(device);
    }
    sMtpConnection(const sMtpConnection&) = delete;
    sMtpConnection& operator=(const sMtpConnection&) = delete;

    const sMtpFunctions f;
    std::mutex lock;
    LIBMTP_mtpdevice_t* device;
    std::uint32_t bus = 0;
    std::uint8_t devnum = 0;
    QString id;
    QString friendlyName;
    QString description;
    // Set once the device has gone from its bus: every call answers Gone.
    bool lost = false;
    // The values of the children of the last listings, each taken once by
    // the next look at its object: one listing per folder serves them all.
    std::unordered_map<QString, sWpdValues> listed;

    // The result of the failure libmtp recorded; the stack is emptied.
    // Under the lock.
    std::int32_t TakeError()
    {
        std::int32_t result = eWpdResult::Fail;
        for (LIBMTP_error_t* e = f.Get_Errorstack(device); e != nullptr; e = e->next) {
            if (e->errornumber == LIBMTP_ERROR_NO_DEVICE_ATTACHED || e->errornumber == LIBMTP_ERROR_USB_LAYER) {
                lost = true;
                result = eWpdResult::Gone;
                break;
            }
            if (e->errornumber == LIBMTP_ERROR_CANCELLED)
                result = eWpdResult::Abort;
            else if (e->error_text != nullptr && std::strstr(e->error_text, "usy") != nullptr)
                result = eWpdResult::Busy;
        }
        f.Clear_Errorstack(device);
        return result;
    }

    // The storage's entry in the device's list; null when it has none.
    const LIBMTP_devicestorage_t* Storage(std::uint32_t storage) const
    {
        for (const LIBMTP_devicestorage_t* s = device->storage; s != nullptr; s = s->next)
            if (s->id == storage)
                return s;
        return nullptr;
    }
    // Objects of a storage that the device lets the user change.
    bool Writable(std::uint32_t storage) const
    {
        const LIBMTP_devicestorage_t* s = Storage(storage);
        return s != nullptr && s->AccessCapability == 0;
    }
};

class TMtpObjectEnum final : public IWpdObjectEnum
{
public:
    TMtpObjectEnum(std::vector<QString> ids, std::shared_ptr<sMtpConnection> connection)
        : ids_(std::move(ids)), connection_(std::move(connection))
    {
    }
    ~TMtpObjectEnum() override
    {
        // Values never taken are dropped with their listing.
        const std::lock_guard<std::mutex> guard(connection_->lock);
        for (const QString& id : ids_)
            connection_->listed.erase(id);
    }

    std::int32_t Next(std::uint32_t count, std::vector<QString>& ids) override
    {
        std::uint32_t given = 0;
        while (given < count && next_ < ids_.size()) {
            ids.push_back(ids_[next_++]);
            ++given;
        }
        return given < count ? eWpdResult::False : eWpdResult::Ok;
    }

private:
    std::vector<QString> ids_;
    std::size_t next_ = 0;
    std::shared_ptr<sMtpConnection> connection_;
};

// What the transfer's handler gathers into the caller's buffer.
struct sMtpPut
{
    std::uint8_t* buffer;
    std::uint32_t capacity;
    std::uint32_t used;
    const TWpdReadSink* sink;
    bool stopped;
};

uint16_t PutIntoBuffer(void*, void* priv, uint32_t sendlen, unsigned char* data, uint32_t* putlen)
{
    auto& put = *static_cast<sMtpPut*>(priv);
    std::uint32_t done = 0;
    while (done < sendlen) {
        const std::uint32_t n = std::min(put.capacity - put.used, sendlen - done);
        std::memcpy(put.buffer + put.used, data + done, n);
        put.used += n;
        done += n;
        if (put.used == put.capacity) {
            put.used = 0;
            if (!(*put.sink)(put.capacity)) {
                put.stopped = true;
                *putlen = done;
                return LIBMTP_HANDLER_RETURN_CANCEL;
            }
        }
    }
    *putlen = sendlen;
    return LIBMTP_HANDLER_RETURN_OK;
}

class TMtpStream final : public IWpdStream
{
public:
    TMtpStream(std::shared_ptr<sMtpConnection> connection, std::uint32_t handle)
        : connection_(std::move(connection)), handle_(handle)
    {
    }

    std::int32_t Read(std::uint8_t* buffer, std::uint32_t capacity, const TWpdReadSink& sink) override
    {
        if (capacity == 0)
            return eWpdResult::Fail;
        sMtpConnection& c = *connection_;
        const std::lock_guard<std::mutex> guard(c.lock);
        if (c.lost)
            return eWpdResult::Gone;
        sMtpPut put{buffer, capacity, 0, &sink, false};
        // The whole object in one transfer.
        const int failed = c.f.Get_File_To_Handler(c.device, handle_, PutIntoBuffer, &put, nullptr, nullptr);
        if (put.stopped) {
            c.f.Clear_Errorstack(c.device);
            return eWpdResult::Abort;
        }
        if (failed != 0)
            return c.TakeError();
        if (put.used != 0 && !sink(put.used))
            return eWpdResult::Abort;
        return eWpdResult::Ok;
    }

private:
    std::shared_ptr<sMtpConnection> connection_;
    std::uint32_t handle_;
};

class TMtpContent final : public IWpdContent
{
public:
    explicit TMtpContent(std::shared_ptr<sMtpConnection> connection) : connection_(std::move(connection)) {}

    std::int32_t EnumObjects(const QString& parentId, std::unique_ptr<IWpdObjectEnum>& children) override
    {
        sMtpConnection& c = *connection_;
        std::vector<QString> ids;
        {
            const std::lock_guard<std::mutex> guard(c.lock);
            if (c.lost)
                return eWpdResult::Gone;
            std::uint32_t storage = 0;
            std::uint32_t parent = LIBMTP_FILES_AND_FOLDERS_ROOT;
            if (parentId == kWpdDeviceObjectId) {
                // The storages, as the device lists them now.
                c.f.Clear_Errorstack(c.device);
                c.f.Get_Storage(c.device, LIBMTP_STORAGE_SORTBY_NOTSORTED);
                if (c.device->storage == nullptr && c.f.Get_Errorstack(c.device) != nullptr)
                    return c.TakeError();
                for (const LIBMTP_devicestorage_t* s = c.device->storage; s != nullptr; s = s->next)
                    ids.push_back(StorageObjectId(s->id));
            } else if (ParseStorageId(parentId, storage) || ParseFileId(parentId, storage, parent)) {
                c.f.Clear_Errorstack(c.device);
                LIBMTP_file_t* files = c.f.Get_Files_And_Folders(c.device, storage, parent);
                if (files == nullptr && c.f.Get_Errorstack(c.device) != nullptr)
                    return c.TakeError();
                const bool writable = c.Writable(storage);
                while (files != nullptr) {
                    LIBMTP_file_t* next = files->next;
                    const QString id = FileObjectId(storage, files->item_id);
                    c.listed[id] = ValuesOf(*files, writable);
                    ids.push_back(id);
                    c.f.destroy_file_t(files);
                    files = next;
                }
            } else {
                return eWpdResult::FileNotFound;
            }
        }
        children = std::make_unique<TMtpObjectEnum>(std::move(ids), connection_);
        return eWpdResult::Ok;
    }

    std::int32_t GetValues(const QString& objectId, sWpdValues& values) override
    {
        sMtpConnection& c = *connection_;
        const std::lock_guard<std::mutex> guard(c.lock);
        if (c.lost)
            return eWpdResult::Gone;
        values = sWpdValues();
        std::uint32_t storage = 0;
        std::uint32_t handle = 0;
        if (objectId == kWpdDeviceObjectId) {
            values.name.Set(c.friendlyName.isEmpty() ? c.description : c.friendlyName);
            values.contentType.Set(eWpdContentGuid::FunctionalObject);
            values.hidden.Set(false);
            values.canDelete.Set(false);
            values.system.Set(false);
            return eWpdResult::Ok;
        }
        if (ParseStorageId(objectId, storage)) {
            const LIBMTP_devicestorage_t* s = c.Storage(storage);
            if (s == nullptr)
                return eWpdResult::FileNotFound;
            QString name = s->StorageDescription != nullptr ? QString::fromUtf8(s->StorageDescription) : QString();
            if (name.isEmpty() && s->VolumeIdentifier != nullptr)
                name = QString::fromUtf8(s->VolumeIdentifier);
            if (name.isEmpty())
                name = QStringLiteral("Storage ") + Hex8(storage);
            values.name.Set(name);
            values.contentType.Set(eWpdContentGuid::FunctionalObject);
            values.hidden.Set(false);
            values.canDelete.Set(false);
            values.system.Set(false);
            return eWpdResult::Ok;
        }
        if (!ParseFileId(objectId, storage, handle))
            return eWpdResult::FileNotFound;
        if (const auto found = c.listed.find(objectId); found != c.listed.end()) {
            values = std::move(found->second);
            c.listed.erase(found);
            return eWpdResult::Ok;
        }
        c.f.Clear_Errorstack(c.device);
        LIBMTP_file_t* file = c.f.Get_Filemetadata(c.device, handle);
        if (file == nullptr) {
            const std::int32_t error = c.TakeError();
            return error == eWpdResult::Fail ? eWpdResult::FileNotFound : error;
        }
        values = ValuesOf(*file, c.Writable(storage));
        c.f.destroy_file_t(file);
        return eWpdResult::Ok;
    }

    std::int32_t GetStream(const QString& objectId, std::unique_ptr<IWpdStream>& stream,
                           std::uint32_t& optimalSize) override
    {
        std::uint32_t storage = 0;
        std::uint32_t handle = 0;
        if (!ParseFileId(objectId, storage, handle))
            return eWpdResult::FileNotFound;
        {
            const std::lock_guard<std::mutex> guard(connection_->lock);
            if (connection_->lost)
                return eWpdResult::Gone;
        }
        stream = std::make_unique<TMtpStream>(connection_, handle);
        optimalSize = kMtpTransferSize;
        return eWpdResult::Ok;
    }

private:
    std::shared_ptr<sMtpConnection> connection_;
};

class TMtpManager final : public IWpdManager
{
public:
    explicit TMtpManager(const sMtpFunctions& functions) : f_(functions) {}

    std::int32_t GetDevices(QStringList& deviceIds) override
    {
        const std::lock_guard<std::mutex> guard(lock_);
        if (!initialised_) {
            f_.Init();
            initialised_ = true;
        }
        LIBMTP_raw_device_t* raw = nullptr;
        int count = 0;
        const LIBMTP_error_number_t detected = f_.Detect_Raw_Devices(&raw, &count);
        if (detected != LIBMTP_ERROR_NONE && detected != LIBMTP_ERROR_NO_DEVICE_ATTACHED) {
            std::free(raw);
            LogAdd(kUnit, __LINE__, QStringLiteral("GetDevices"), QStringLiteral("MTP devices cannot be detected!"),
                   eLogLevel::Warning, QString(), int(detected));
            return eWpdResult::Fail;
        }
        if (detected == LIBMTP_ERROR_NO_DEVICE_ATTACHED || raw == nullptr)
            count = 0;
        std::vector<std::shared_ptr<sMtpConnection>> kept;
        for (int i = 0; i < count; ++i) {
            LIBMTP_raw_device_t& device = raw[i];
            const auto same = std::find_if(connections_.begin(), connections_.end(), [&](const auto& c) {
                return !c->lost && c->bus == device.bus_location && c->devnum == device.devnum;
            });
            if (same != connections_.end()) {
                kept.push_back(*same);
                continue;
            }
            if (auto opened = Open(device, kept))
                kept.push_back(std::move(opened));
        }
        std::free(raw);
        // A device gone from its bus is forgotten; contents still open keep
        // their connection until they go.
        connections_ = std::move(kept);
        deviceIds.clear();
        for (const auto& c : connections_)
            deviceIds.push_back(c->id);
        return eWpdResult::Ok;
    }

    std::int32_t GetDeviceFriendlyName(const QString& deviceId, QString& name) override
    {
        const std::shared_ptr<sMtpConnection> c = Find(deviceId);
        if (!c)
            return eWpdResult::Gone;
        name = c->friendlyName;
        return eWpdResult::Ok;
    }

    std::int32_t GetDeviceDescription(const QString& deviceId, QString& description) override
    {
        const std::shared_ptr<sMtpConnection> c = Find(deviceId);
        if (!c)
            return eWpdResult::Gone;
        description = c->description;
        return eWpdResult::Ok;
    }

    std::int32_t OpenDevice(const QString& deviceId, std::unique_ptr<IWpdContent>& content) override
    {
        std::shared_ptr<sMtpConnection> c = Find(deviceId);
        if (!c)
            return eWpdResult::Gone;
        content = std::make_unique<TMtpContent>(std::move(c));
        return eWpdResult::Ok;
    }

    QString DisplayPath(const QString& deviceId, const QString& pathInDevice) const override
    {
        const QString device = QStringLiteral("mtp://") + deviceId + u'/';
        return pathInDevice.isEmpty() ? device : device + pathInDevice;
    }

private:
    // Claims the device; null when another program holds it.
    std::shared_ptr<sMtpConnection> Open(LIBMTP_raw_device_t& raw,
                                         const std::vector<std::shared_ptr<sMtpConnection>>& others)
    {
        const QString where = QStringLiteral("Vendor=") + QString::fromUtf8(raw.device_entry.vendor != nullptr ? raw.device_entry.vendor : "")
                              + QStringLiteral(" Product=")
                              + QString::fromUtf8(raw.device_entry.product != nullptr ? raw.device_entry.product : "")
                              + QStringLiteral(" Bus=") + QString::number(raw.bus_location)
                              + QStringLiteral(" Device=") + QString::number(raw.devnum);
        LIBMTP_mtpdevice_t* device = f_.Open_Raw_Device_Uncached(&raw);
        if (device == nullptr) {
            // The desktop's MTP mount claims a phone as it is plugged in; the
            // user reaches its files through that mount.
            LogAdd(kUnit, __LINE__, QStringLiteral("GetDevices"),
                   QStringLiteral("MTP device held by another program (the desktop's MTP mount?): left out"),
                   eLogLevel::Warning, where);
            return nullptr;
        }
        auto c = std::make_shared<sMtpConnection>(f_, device);
        c->bus = raw.bus_location;
        c->devnum = raw.devnum;
        const QString manufacturer = TakeText(f_.Get_Manufacturername(device));
        const QString model = TakeText(f_.Get_Modelname(device));
        const QString serial = TakeText(f_.Get_Serialnumber(device));
        c->friendlyName = TakeText(f_.Get_Friendlyname(device));
        c->description = model.isEmpty() ? manufacturer : model;
        c->id = IdPart(manufacturer) + u'_' + IdPart(model) + u'_' + IdPart(serial);
        // Two devices without serial numbers keep apart by their places.
        const auto taken = [&](const QString& id) {
            const auto same = [&](const auto& o) { return o->id == id; };
            return std::any_of(others.begin(), others.end(), same)
                   || std::any_of(connections_.begin(), connections_.end(), same);
        };
        if (taken(c->id))
            c->id += QStringLiteral("_%1-%2").arg(raw.bus_location).arg(raw.devnum);
        f_.Get_Storage(device, LIBMTP_STORAGE_SORTBY_NOTSORTED);
        f_.Clear_Errorstack(device);
        return c;
    }

    std::shared_ptr<sMtpConnection> Find(const QString& deviceId)
    {
        const std::lock_guard<std::mutex> guard(lock_);
        for (const auto& c : connections_)
            if (c->id == deviceId)
                return c;
        return nullptr;
    }

    const sMtpFunctions f_;
    std::mutex lock_;
    bool initialised_ = false;
    std::vector<std::shared_ptr<sMtpConnection>> connections_;
};

} // namespace

const sMtpFunctions& LibMtpFunctions()
{
    static const sMtpFunctions functions{
        LIBMTP_Init,
        LIBMTP_Detect_Raw_Devices,
        LIBMTP_Open_Raw_Device_Uncached,
        LIBMTP_Release_Device,
        LIBMTP_Get_Manufacturername,
        LIBMTP_Get_Modelname,
        LIBMTP_Get_Serialnumber,
        LIBMTP_Get_Friendlyname,
        LIBMTP_Get_Storage,
        LIBMTP_Get_Files_And_Folders,
        LIBMTP_Get_Filemetadata,
        LIBMTP_destroy_file_t,
        LIBMTP_Get_File_To_Handler,
        LIBMTP_Get_Errorstack,
        LIBMTP_Clear_Errorstack,
    };
    return functions;
}

std::shared_ptr<IWpdManager> MakeMtpWpdManager(const sMtpFunctions& functions)
{
    return std::make_shared<TMtpManager>(functions);
}

std::shared_ptr<IWpdManager> MtpWpdManager()
{
    static const std::shared_ptr<IWpdManager> manager = MakeMtpWpdManager(LibMtpFunctions());
    return manager;
}
