#include "devices/Wpd.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <thread>

#include "lib/LibGenPaths.h"
#include "media/IdCards.h"
#include "platform/FileAccess.h"
#include "platform/FileSystem.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/WinError.h"

namespace {

const QString kUnit = QStringLiteral("Wpd");
const QString kUnknownName = QStringLiteral("?/:<Unknown>");
const QString kFailed = QStringLiteral("WPD failed!");
const QString kUnrecovered = QStringLiteral("WPD unrecovered data!");

// A busy device is asked again after this wait.
constexpr int kBusySleepMs = 200;
// The transfer size when the device prefers none.
constexpr std::uint32_t kDefaultTransferSize = 10240;
// Identifiers are fetched from a device this many at a time.
constexpr std::uint32_t kBatch = 10;

// A name the device gives becomes a path component and a cache file's name:
// one that is empty, "." or "..", or holds "/" or NUL, would leave its folder.
bool IsSafeName(const QString& name)
{
    return !name.isEmpty() && name != QStringLiteral(".") && name != QStringLiteral("..") && !name.contains(u'/')
           && !name.contains(QChar(0));
}

bool IsContainer(std::int32_t type)
{
    return type == eWPD_CONTENT_TYPE::Folder || type == eWPD_CONTENT_TYPE::FunctionalObject;
}

QString Quoted(const QString& name, const QString& value)
{
    return name + u'=' + u'"' + value + u'"';
}

} // namespace

QString StripWpdPrefix(const QString& text)
{
    return text.startsWith(kWpdPathMarker) ? text.mid(1) : text;
}

QString ExtractWpdDeviceName(const QString& path)
{
    if (!IsWpdPath(path))
        return QString();
    const qsizetype separator = path.indexOf(PathDelim);
    return separator < 0 ? path.mid(1) : path.mid(1, separator - 1);
}

std::int32_t WpdContentTypeCode(const QString& guid, bool originalNameRead, const QString& originalName,
                                const TIdCardsExt* cards)
{
    static const std::pair<const QString*, std::int32_t> kTable[] = {
        {&eWpdContentGuid::Folder, eWPD_CONTENT_TYPE::Folder},
        {&eWpdContentGuid::FunctionalObject, eWPD_CONTENT_TYPE::FunctionalObject},
        {&eWpdContentGuid::Image, eWPD_CONTENT_TYPE::Image},
        {&eWpdContentGuid::Video, eWPD_CONTENT_TYPE::Video},
        {&eWpdContentGuid::Audio, eWPD_CONTENT_TYPE::Audio},
        {&eWpdContentGuid::Document, eWPD_CONTENT_TYPE::Document},
        {&eWpdContentGuid::GenericFile, eWPD_CONTENT_TYPE::GenericFile},
    };
    static const QString kType6 = QStringLiteral("{9CD20ECF-3B50-414F-A641-E473FFE45751}");
    static const QString kType7 = QStringLiteral("{D269F96A-247C-4BFF-98FB-97F3C49220E6}");
    for (const auto& [text, code] : kTable)
        if (guid == *text)
            return code;
    if (guid == kType6)
        return eWPD_CONTENT_TYPE::Type6;
    if (guid == kType7)
        return eWPD_CONTENT_TYPE::Type7;
    if (guid == eWpdContentGuid::Unspecified && originalNameRead) {
        // The kind of the name's extension (a hidden file's leading "." starts no extension).
        const qsizetype dot = originalName.lastIndexOf(u'.');
        const QString extension = dot > 0 ? originalName.mid(dot).toLower() : QString();
        const MediaKind kind =
            cards != nullptr && !extension.isEmpty() ? cards->GetFileType(extension) : MediaKind::None;
        if (kind == MediaKind::Image || kind == MediaKind::Video || kind == MediaKind::Audio)
            return std::int32_t(kind);
        return eWPD_CONTENT_TYPE::GenericFile;
    }
    return eWPD_CONTENT_TYPE::Ignored;
}

// --- The walker's folder records --------------------------------------------------------

SFolder* TWpdWalker::WalkAddFolder(const QString&, std::int16_t)
{
    return nullptr;
}

void TWpdWalker::WalkAddSubFolder(SFolder*, SFolder*) {}

void TWpdWalker::WalkAddFile(SFolder*, const WIN32_FIND_DATAW&, WpdObjectRef* source)
{
    delete source;
}

bool TWpdWalker::WalkRemoveFolderIfEmpty(SFolder*)
{
    return false;
}

// --- TWpdObject -------------------------------------------------------------------------

TWpdObject::TWpdObject(TWpdDevice* device, const QString& objectId, const QString& path)
    : usObjectID(objectId)
    , usPath(path)
    , usObjectOriginalFileName(kUnknownName)
    , usObjectName(kUnknownName)
    , device_(device)
{
}

TWpdObject::~TWpdObject()
{
    Close();
}

QString TWpdObject::Description() const
{
    return Quoted(QStringLiteral("Path"), usPath) + u' ' + Quoted(QStringLiteral("ObjectOriginalFileName"),
                                                                 usObjectOriginalFileName)
           + u' ' + Quoted(QStringLiteral("ObjectName"), usObjectName) + u' '
           + Quoted(QStringLiteral("ObjectID"), usObjectID);
}

void TWpdObject::Log(int line, const QString& function, const QString& description, int level,
                     const QString& details, int code) const
{
    device_->owner_->Log(line, function, description, level, details, code);
}

std::int32_t TWpdObject::RetryWhileBusy(const std::function<std::int32_t()>& ask, const std::atomic<bool>* cancel,
                                        const QString& function)
{
    const TWpd& wpd = *device_->owner_;
    const std::int32_t seconds = std::max(0, wpd.Setup().retryDurationOnBusy);
    const std::uint64_t deadline = wpd.Now() + std::uint64_t(seconds) * 1000;
    std::int32_t result = ask();
    while (result == eWpdResult::Busy) {
        if (wpd.Now() >= deadline) {
            Log(__LINE__, function, QStringLiteral("WPD failed! Ressource busy!"), eLogLevel::Verbose, Description(),
                -1);
            break;
        }
        wpd.Sleep(kBusySleepMs);
        if (cancel != nullptr && cancel->load())
            break;
        result = ask();
    }
    return result;
}

std::int32_t TWpdObject::Open(const std::atomic<bool>* cancel)
{
    const QString function = QStringLiteral("Open");
    // Opened again: the first opening's hold goes first.
    Close();
    device_->lock_.lock();
    content_ = device_->contentPtr_.load();
    if (content_ == nullptr) {
        Log(__LINE__, function, QStringLiteral("WPD failed! pPortableDeviceContent is NULL!"), eLogLevel::Error,
            Description(), -1);
        device_->lock_.unlock();
        return eWpdResult::Pointer;
    }
    auto values = std::make_unique<sWpdValues>();
    const std::int32_t result =
        RetryWhileBusy([&] { return content_->GetValues(usObjectID, *values); }, cancel, function);
    if (result < 0) {
        Log(__LINE__, function, kFailed, eLogLevel::Error, Description(), result);
        device_->lock_.unlock();
        return result;
    }
    values_ = std::move(values);
    open_ = true;
    RetrieveObjectNames();
    RetrieveContentType();
    RetrieveObjectSize();
    RetrieveDateModified();
    RetrieveExtraData();
    return eWpdResult::Ok;
}

void TWpdObject::Close()
{
    if (!open_)
        return;
    open_ = false;
    device_->lock_.unlock();
}

std::int32_t TWpdObject::RetrieveObjectNames()
{
    const QString function = QStringLiteral("RetrieveObjectNames");
    // A name that would leave its folder counts as not read.
    const auto take = [&](const sWpdValue<QString>& value, QString& field, std::uint8_t bit) {
        if (!value.Read())
            return;
        if (!IsSafeName(value.value)) {
            Log(__LINE__, function, QStringLiteral("WPD unsafe object name skipped!"), eLogLevel::Warning,
                Description() + QStringLiteral(" Name=\"") + QString(value.value).replace(QChar(0), u'?') + u'"',
                -1);
            return;
        }
        field = value.value;
        namesRead |= bit;
    };
    take(values_->name, usObjectName, 2);
    take(values_->originalFileName, usObjectOriginalFileName, 1);
    if (namesRead != 0)
        return eWpdResult::Ok;
    const std::int32_t first = values_->name.Read() ? eWpdResult::Fail : values_->name.result;
    Log(__LINE__, function, QStringLiteral("WPD unrecovered ObjectNames!"), eLogLevel::Warning, Description(), first);
    return first;
}

std::int32_t TWpdObject::RetrieveContentType()
{
    if (!values_->contentType.Read()) {
        eContentType = eWPD_CONTENT_TYPE::Unread;
        Log(__LINE__, QStringLiteral("RetrieveContentType"), kUnrecovered, eLogLevel::Verbose, Description(),
            values_->contentType.result);
        return values_->contentType.result;
    }
    usContentType = values_->contentType.value;
    eContentType = WpdContentTypeCode(usContentType, (namesRead & 1) != 0, usObjectOriginalFileName,
                                      device_->owner_->Setup().cards);
    return eWpdResult::Ok;
}

std::int32_t TWpdObject::RetrieveObjectSize()
{
    if (!values_->size.Read()) {
        Log(__LINE__, QStringLiteral("RetrieveObjectSize"), kUnrecovered, eLogLevel::Verbose, Description(),
            values_->size.result);
        return values_->size.result;
    }
    iObjectSize = values_->size.value;
    return eWpdResult::Ok;
}

std::int32_t TWpdObject::RetrieveDateModified()
{
    if (!values_->dateModified.Read()) {
        Log(__LINE__, QStringLiteral("RetrieveDateModified"), kUnrecovered, eLogLevel::Verbose, Description(),
            values_->dateModified.result);
        return values_->dateModified.result;
    }
    ftDateModified = values_->dateModified.value;
    return eWpdResult::Ok;
}

std::int32_t TWpdObject::RetrieveExtraData()
{
    const std::pair<const sWpdValue<bool>*, std::int32_t*> flags[] = {
        {&values_->hidden, &bHidden}, {&values_->canDelete, &bCanDelete}, {&values_->system, &bSystem}};
    for (const auto& [value, field] : flags) {
        if (!value->Read()) {
            Log(__LINE__, QStringLiteral("RetrieveExtraData"), kUnrecovered, eLogLevel::Verbose, Description(),
                value->result);
            return value->result;
        }
        *field = value->value ? 1 : 0;
    }
    return eWpdResult::Ok;
}

QString TWpdObject::GetName() const
{
    if ((namesRead & 1) != 0)
        return usObjectOriginalFileName;
    if ((namesRead & 2) != 0)
        return usObjectName;
    return QString();
}

QString TWpdObject::GetDeviceName() const
{
    return device_->DeviceName;
}

std::int32_t TWpdObject::Copy(const QString& destination, const std::atomic<bool>* cancel)
{
    const QString function = QStringLiteral("Copy");
    const auto cancelled = [cancel] { return cancel != nullptr && cancel->load(); };
    std::int32_t result = eWpdResult::Ok;
    std::int64_t total = 0;
    if (const qsizetype slash = destination.lastIndexOf(u'/'); slash > 0)
        CreateFolderPath(destination.left(slash), kFolderModeUser);
    TFileHandle file(OpenFileEx(destination, GENERIC_WRITE, 0, CREATE_ALWAYS));
    if (!file.IsOpen()) {
        Log(__LINE__, function, QStringLiteral("WPD failed! Cannot create file:"), eLogLevel::Error, destination, -1);
        result = eWpdResult::InvalidHandle;
    } else if (content_ == nullptr) {
        Log(__LINE__, function, QStringLiteral("WPD failed! pPortableDeviceContent is NULL!"), eLogLevel::Error,
            Description(), -1);
        result = eWpdResult::Pointer;
    } else {
        std::unique_ptr<IWpdStream> stream;
        std::uint32_t optimal = 0;
        result = RetryWhileBusy([&] { return content_->GetStream(usObjectID, stream, optimal); }, cancel, function);
        if (result < 0) {
            Log(__LINE__, function, kFailed, eLogLevel::Error, Description(), result);
        } else {
            const std::uint32_t size = optimal != 0 ? optimal : kDefaultTransferSize;
            std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[size]);
            if (!buffer) {
                Log(__LINE__, function, QStringLiteral("WPD failed! NULL buffer"), eLogLevel::Error, Description(),
                    ERROR_NOT_ENOUGH_MEMORY);
                result = eWpdResult::Fail;
            } else {
                // The device's bytes are checked before they are written: a
                // device that sends more than the object's size, or a disk
                // that takes less than it is given, fails the copy.
                bool beyondSize = false;
                int writeError = 0;
                const std::int32_t read = stream->Read(buffer.get(), size, [&](std::uint32_t bytes) {
                    total += bytes;
                    if (iObjectSize >= 0 && total > iObjectSize) {
                        beyondSize = true;
                        return false;
                    }
                    if (!WriteAll(file.Get(), buffer.get(), bytes)) {
                        writeError = SetLastErrorFromErrno();
                        return false;
                    }
                    return !cancelled();
                });
                if (writeError != 0) {
                    Log(__LINE__, function, QStringLiteral("WPD failed! Cannot write file:"), eLogLevel::Error,
                        destination, writeError);
                    result = eWpdResult::Fail;
                } else if (beyondSize) {
                    result = eWpdResult::Fail;
                } else if (read < 0 && read != eWpdResult::Abort) {
                    Log(__LINE__, function, kFailed, eLogLevel::Error, Description(), read);
                    result = read;
                }
            }
        }
    }
    if (file.IsOpen() && !file.Close() && result >= 0) {
        const int error = SetLastErrorFromErrno();
        Log(__LINE__, function, QStringLiteral("WPD failed! Cannot write file:"), eLogLevel::Error, destination, error);
        result = eWpdResult::Fail;
    }
    if (total != iObjectSize) {
        Log(__LINE__, function,
            QStringLiteral("WPD failed! All bytes not read! (") + QString::number(total) + u'/'
                + QString::number(iObjectSize) + u')',
            eLogLevel::Error, Description(), -1);
        result = eWpdResult::Fail;
    }
    // A cancelled copy is no copy, even when its last piece came in.
    if (cancelled() && result >= 0)
        result = eWpdResult::Abort;
    if (result < 0)
        DeleteFileW(destination);
    return result;
}

// --- TWpdDevice -------------------------------------------------------------------------

TWpdDevice::TWpdDevice(TWpd* owner, const QString& deviceId, const QString& name)
    : DeviceName(name), DeviceID(deviceId), owner_(owner)
{
}

TWpdDevice::~TWpdDevice() = default;

void TWpdDevice::Log(int line, const QString& function, const QString& description, int level,
                     const QString& details, int code) const
{
    owner_->Log(line, function, description, level, details, code);
}

std::int32_t TWpdDevice::Open()
{
    const std::lock_guard<std::mutex> guard(openLock_);
    if (content_)
        return eWpdResult::Ok;
    const std::shared_ptr<IWpdManager>& manager = owner_->Setup().manager;
    std::unique_ptr<IWpdContent> content;
    lastResult = manager ? manager->OpenDevice(DeviceID, content) : eWpdResult::Pointer;
    if (lastResult < 0 || !content) {
        if (lastResult >= 0)
            lastResult = eWpdResult::Pointer;
        Log(__LINE__, QStringLiteral("Open"), kFailed, eLogLevel::Error, Quoted(QStringLiteral("DeviceName"), DeviceName),
            lastResult);
        return lastResult;
    }
    content_ = std::move(content);
    contentPtr_.store(content_.get());
    return lastResult;
}

bool TWpdDevice::IsOpen() const
{
    return contentPtr_.load() != nullptr;
}

QString TWpdDevice::GetWpdDisplayPath(const QString& itemPath) const
{
    const std::shared_ptr<IWpdManager>& manager = owner_->Setup().manager;
    return manager ? manager->DisplayPath(DeviceID, GetPathTail(itemPath, 1)) : QString();
}

std::int32_t TWpdDevice::EnumChildren(const QString& function, const QString& objectId,
                                      std::unique_ptr<IWpdObjectEnum>& children) const
{
    IWpdContent* content = contentPtr_.load();
    const std::int32_t result = content != nullptr ? content->EnumObjects(objectId, children) : eWpdResult::Pointer;
    if (result < 0)
        Log(__LINE__, function, kFailed, eLogLevel::Error, QString(), result);
    return result;
}

void TWpdDevice::EnumerateAllContent(TWpdWalker& walker, const QString& objectId, const QString& path)
{
    walkingThread = &walker;
    SFolder* record = nullptr;
    RecursiveEnumerate(objectId, path, 0, &record);
    if (!visibleFileNames.isEmpty())
        Log(__LINE__, QStringLiteral("EnumerateAllContent"), QStringLiteral("Device visible filenames"),
            eLogLevel::Info, QStringLiteral("\r\n") + visibleFileNames, -1);
}

void TWpdDevice::RecursiveEnumerate(const QString& objectId, const QString& path, std::int16_t depth,
                                    SFolder** record)
{
    const QString function = QStringLiteral("RecursiveEnumerate");
    if (record != nullptr)
        *record = nullptr;
    TWpdWalker* walker = walkingThread;
    if (walker == nullptr)
        return;
    std::unique_ptr<IWpdObjectEnum> children;
    std::int32_t result = EnumChildren(function, objectId, children);
    if (result < 0)
        return;
    walker->WalkFolder(path);
    SFolder* own = walker->WalkRecordsFolders() ? walker->WalkAddFolder(path, depth) : nullptr;
    std::vector<QString> ids;
    WIN32_FIND_DATAW entry;
    while (result == eWpdResult::Ok && !walker->WalkTerminated()) {
        ids.clear();
        result = children->Next(kBatch, ids);
        if (result < 0) {
            Log(__LINE__, function, kFailed, eLogLevel::Error, QString(), result);
            break;
        }
        for (const QString& id : ids) {
            TWpdObject object(this, id, path);
            if (object.Open(nullptr) < 0 || object.namesRead == 0) {
                // Logged by the opening.
            } else if (IsContainer(object.eContentType)) {
                const QString name = object.GetName();
                object.Close();
                if (!walker->WalkEnters(path + PathDelim + name))
                    continue;
                walker->ReportFileInProgress(path, QString());
                SFolder* child = nullptr;
                RecursiveEnumerate(id, path + PathDelim + name, std::int16_t(depth + 1), own != nullptr ? &child : nullptr);
                if (own != nullptr && child != nullptr)
                    walker->WalkAddSubFolder(own, child);
            } else if (object.eContentType != eWPD_CONTENT_TYPE::Ignored && object.bSystem == 0) {
                // A file; a type that could not be read counts as one.
                WIN32_FILE_ATTRIBUTE_DATA attributes;
                attributes.dwFileAttributes =
                    FILE_ATTRIBUTE_NORMAL | (object.bHidden != 0 ? FILE_ATTRIBUTE_HIDDEN : 0u);
                const FILETIME time = UInt64ToFileTime(object.ftDateModified);
                attributes.ftCreationTime = time;
                attributes.ftLastAccessTime = time;
                attributes.ftLastWriteTime = time;
                attributes.nFileSizeHigh = std::uint32_t(std::uint64_t(object.iObjectSize) >> 32);
                attributes.nFileSizeLow = std::uint32_t(std::uint64_t(object.iObjectSize));
                const QString name = object.GetName();
                MakeFindData(entry, attributes, reinterpret_cast<const char16_t*>(name.utf16()));
                const QString shown = FindDataName(entry);
                if (walker->WalkVerbose())
                    visibleFileNames += object.usPath + PathDelim + shown + QStringLiteral("\r\n");
                // The device is free again while the file is admitted.
                object.Close();
                walker->WalkFile(object.usPath, entry, &object);
                if (own != nullptr)
                    walker->WalkAddFile(own, entry, new WpdObjectRef{DeviceName, object.usObjectID, object.usPath, 0});
                walker->ReportFileInProgress(object.usPath, shown);
            }
            if (walker->WalkTerminated())
                break;
        }
        walker->WalkPausePoint();
    }
    if (own != nullptr && walker->WalkRemoveFolderIfEmpty(own))
        own = nullptr;
    if (record != nullptr)
        *record = own;
}

void TWpdDevice::EnumerateObjectContent(const QString& objectId, const QString& path,
                                        std::vector<std::unique_ptr<TWpdObject>>* folders,
                                        std::vector<std::unique_ptr<TWpdObject>>* files)
{
    const QString function = QStringLiteral("EnumerateObjectContent");
    std::unique_ptr<IWpdObjectEnum> children;
    std::int32_t result = EnumChildren(function, objectId, children);
    std::vector<QString> ids;
    while (result == eWpdResult::Ok) {
        ids.clear();
        result = children->Next(kBatch, ids);
        if (result < 0) {
            Log(__LINE__, function, kFailed, eLogLevel::Error, QString(), result);
            return;
        }
        for (const QString& id : ids) {
            auto object = std::make_unique<TWpdObject>(this, id, path);
            if (object->Open(nullptr) < 0 || object->namesRead == 0)
                continue;
            if (IsContainer(object->eContentType)) {
                if (folders != nullptr)
                    folders->push_back(std::move(object));
            } else if (object->eContentType != eWPD_CONTENT_TYPE::Ignored) {
                if (files != nullptr)
                    files->push_back(std::move(object));
            }
        }
    }
}

void TWpdDevice::DetermineWpdObject(WpdObjectRef& ref, const QString& path)
{
    const QString function = QStringLiteral("DetermineWpdObject");
    ref = WpdObjectRef();
    const QString relative = GetPathTail(path, 1);
    if (relative.isEmpty())
        return;
    const QStringList components = relative.split(PathDelim);
    QString parent = kWpdDeviceObjectId;
    QString walked;
    bool found = false;
    bool isFile = false;
    std::vector<QString> ids;
    for (qsizetype k = 0; k < components.size() && !found; ++k) {
        const QString& component = components[k];
        std::unique_ptr<IWpdObjectEnum> children;
        std::int32_t result = EnumChildren(function, parent, children);
        if (result < 0)
            return;
        parent.clear();
        walked = walked.isEmpty() ? component : walked + PathDelim + component;
        bool matched = false;
        while (result == eWpdResult::Ok && !matched) {
            ids.clear();
            result = children->Next(kBatch, ids);
            if (result < 0) {
                Log(__LINE__, function, kFailed, eLogLevel::Error, QString(), result);
                break;
            }
            for (const QString& id : ids) {
                TWpdObject object(this, id, QString());
                if (object.Open(nullptr) < 0 || object.namesRead == 0 || object.GetName() != component)
                    continue;
                if (IsContainer(object.eContentType)) {
                    parent = id;
                    found = k == components.size() - 1;
                    matched = true;
                } else if (object.eContentType != eWPD_CONTENT_TYPE::Ignored) {
                    parent = id;
                    found = true;
                    isFile = true;
                    matched = true;
                }
                if (matched)
                    break;
            }
        }
        // A name that matches nothing leaves the rest of the path nowhere.
        if (!matched)
            return;
    }
    if (!found)
        return;
    ref.objectId = parent;
    ref.deviceName = DeviceName;
    ref.objectPath = isFile ? walked.left(std::max<qsizetype>(0, walked.lastIndexOf(PathDelim))) : walked;
}

// --- TWpd -------------------------------------------------------------------------------

TWpd::TWpd(sWpdSetup setup) : setup_(std::move(setup))
{
    EnumerateAllDevices();
}

TWpd::~TWpd()
{
    devices_.clear();
}

std::uint64_t TWpd::Now() const
{
    if (setup_.clock)
        return setup_.clock();
    return std::uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count());
}

void TWpd::Sleep(int milliseconds) const
{
    if (setup_.sleep)
        setup_.sleep(milliseconds);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void TWpd::Log(int line, const QString& function, const QString& description, int level, const QString& details,
               int code) const
{
    if (setup_.log != nullptr)
        setup_.log->Add(kUnit, line, function, description, level, details, code, false);
    else
        LogAdd(kUnit, line, function, description, level, details, code);
}

bool TWpd::LogWants(int level) const
{
    return setup_.log != nullptr ? setup_.log->Wants(level) : ::LogWants(level);
}

TWpdDevice* TWpd::GetDevice(int index) const
{
    return index >= 0 && index < int(devices_.size()) ? devices_[std::size_t(index)].get() : nullptr;
}

TWpdDevice* TWpd::FindDevice(const QString& name) const
{
    const QString wanted = StripWpdPrefix(name);
    for (const auto& device : devices_)
        if (device->DeviceName == wanted)
            return device.get();
    return nullptr;
}

std::int32_t TWpd::EnumerateAllDevices()
{
    const QString function = QStringLiteral("EnumerateAllDevices");
    if (!setup_.manager)
        return 0;
    QStringList ids;
    const std::int32_t listed = setup_.manager->GetDevices(ids);
    if (listed < 0) {
        Log(__LINE__, function, kFailed, eLogLevel::Error, QString(), listed);
        return 0;
    }
    for (const QString& id : ids) {
        QString name;
        std::int32_t result = setup_.manager->GetDeviceFriendlyName(id, name);
        if (result < 0) {
            Log(__LINE__, QStringLiteral("DisplayFriendlyName"), kFailed, eLogLevel::Error, id, result);
            name.clear();
        }
        if (name.isEmpty()) {
            result = setup_.manager->GetDeviceDescription(id, name);
            if (result < 0) {
                Log(__LINE__, QStringLiteral("DisplayDescription"), kFailed, eLogLevel::Error, id, result);
                name.clear();
            }
        }
        auto device = std::make_unique<TWpdDevice>(this, id, name);
        device->Open();
        std::int32_t opened;
        bool hidden;
        {
            TWpdObject top(device.get(), kWpdDeviceObjectId, QString());
            opened = top.Open(nullptr);
            hidden = top.bHidden != 0;
        }
        if (opened < 0 || hidden)
            continue;
        if (FindDevice(name) != nullptr) {
            Log(__LINE__, function,
                QStringLiteral("There is already a device with the same name. This device will not be taken into "
                               "account"),
                eLogLevel::Warning, name, -1);
            continue;
        }
        devices_.push_back(std::move(device));
    }
    return std::int32_t(ids.size());
}
