// Devices made of folders: a stand-in for a phone that the headless driver
// and the tests can build from files on disk.

#include "platform/PortableDevices.h"

#include <cerrno>
#include <utility>

#include <unistd.h>

#include "platform/FileAccess.h"
#include "platform/FileSystem.h"
#include "platform/WinError.h"

namespace {

// A device's preferred transfer size: pieces of 256 KiB keep the copy's buffer
// in the processor's cache.
constexpr std::uint32_t kFolderTransferSize = 256 * 1024;

// The folder device's stand-in for the description of a device without a
// friendly name.
QString LastComponent(const QString& folder)
{
    QString path = folder;
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// An identifier names a path inside the device's folder: relative, without
// an empty, "." or ".." part, without NUL. Anything else names no object.
bool IsInsideIdentifier(const QString& id)
{
    if (id.isEmpty() || id.contains(QChar(0)))
        return false;
    for (const QStringView part : QStringView(id).split(u'/'))
        if (part.isEmpty() || part == u"." || part == u"..")
            return false;
    return true;
}

class TFolderObjectEnum final : public IWpdObjectEnum
{
public:
    TFolderObjectEnum(std::vector<QString> ids, QString parentId, std::shared_ptr<TFolderDeviceHooks> hooks)
        : ids_(std::move(ids)), parentId_(std::move(parentId)), hooks_(std::move(hooks))
    {
    }

    std::int32_t Next(std::uint32_t count, std::vector<QString>& ids) override
    {
        if (const std::int32_t entered = hooks_->Enter(eWpdCall::Next, parentId_); entered < 0)
            return entered;
        std::uint32_t given = 0;
        while (given < count && next_ < ids_.size()) {
            ids.push_back(ids_[next_++]);
            ++given;
        }
        if (given < count)
            return eWpdResult::False;
        return hooks_->fullBatchFalse.load() ? eWpdResult::False : eWpdResult::Ok;
    }

private:
    std::vector<QString> ids_;
    std::size_t next_ = 0;
    QString parentId_;
    std::shared_ptr<TFolderDeviceHooks> hooks_;
};

class TFolderStream final : public IWpdStream
{
public:
    TFolderStream(TFileHandle file, QString objectId, std::shared_ptr<TFolderDeviceHooks> hooks)
        : file_(std::move(file)), objectId_(std::move(objectId)), hooks_(std::move(hooks))
    {
    }

    std::int32_t Read(std::uint8_t* buffer, std::uint32_t capacity, const TWpdReadSink& sink) override
    {
        std::uint64_t offset = 0;
        for (;;) {
            if (const std::int32_t entered = hooks_->Enter(eWpdCall::Read, objectId_); entered < 0)
                return entered;
            const std::uint32_t piece = hooks_->readPiece.load();
            const std::uint32_t want = piece != 0 && piece < capacity ? piece : capacity;
            ssize_t got;
            do
                got = ::pread(file_.Get(), buffer, want, off_t(offset));
            while (got < 0 && errno == EINTR);
            if (got < 0)
                return eWpdResult::Fail;
            if (got == 0)
                return eWpdResult::Ok;
            offset += std::uint64_t(got);
            if (!sink(std::uint32_t(got)))
                return eWpdResult::Abort;
        }
    }

private:
    TFileHandle file_;
    QString objectId_;
    std::shared_ptr<TFolderDeviceHooks> hooks_;
};

class TFolderContent final : public IWpdContent
{
public:
    TFolderContent(sFolderDevice device, std::shared_ptr<TFolderDeviceHooks> hooks)
        : device_(std::move(device)), hooks_(std::move(hooks))
    {
    }

    std::int32_t EnumObjects(const QString& parentId, std::unique_ptr<IWpdObjectEnum>& children) override
    {
        if (const std::int32_t entered = hooks_->Enter(eWpdCall::EnumObjects, parentId); entered < 0)
            return entered;
        const bool top = parentId == kWpdDeviceObjectId;
        QString path;
        std::uint32_t attributes = 0;
        if (!Resolve(parentId, path, attributes) || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            return eWpdResult::FileNotFound;
        std::vector<QString> ids;
        TFindFile find;
        WIN32_FIND_DATAW entry;
        if (find.First(path + QStringLiteral("/*"), entry)) {
            do {
                // Only files and folders are objects.
                if ((entry.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_SYSTEM)) != 0)
                    continue;
                const QString name = FindDataName(entry);
                // The top object's own identifier names no entry.
                if (top && name == kWpdDeviceObjectId)
                    continue;
                ids.push_back(top ? name : parentId + u'/' + name);
            } while (find.Next(entry));
        } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
            return eWpdResult::Fail;
        }
        children = std::make_unique<TFolderObjectEnum>(std::move(ids), parentId, hooks_);
        return eWpdResult::Ok;
    }

    std::int32_t GetValues(const QString& objectId, sWpdValues& values) override
    {
        if (const std::int32_t entered = hooks_->Enter(eWpdCall::GetValues, objectId); entered < 0)
            return entered;
        if (const std::int32_t busy = hooks_->TakeBusy(); busy < 0)
            return busy;
        QString path;
        std::uint32_t attributes = 0;
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!Resolve(objectId, path, attributes, &data))
            return eWpdResult::FileNotFound;
        values = sWpdValues();
        const bool top = objectId == kWpdDeviceObjectId;
        const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const bool storage = !top && folder && !objectId.contains(u'/');
        const QString name = top ? (device_.name.isEmpty() ? LastComponent(device_.folder) : device_.name)
                                 : objectId.mid(objectId.lastIndexOf(u'/') + 1);
        values.name.Set(name);
        if (!top && !storage)
            values.originalFileName.Set(name);
        values.contentType.Set(top || storage ? eWpdContentGuid::FunctionalObject
                               : folder       ? eWpdContentGuid::Folder
                                              : eWpdContentGuid::Unspecified);
        if (!folder)
            values.size.Set(std::int64_t((std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow));
        values.dateModified.Set(FileTimeToUInt64(data.ftLastWriteTime));
        values.hidden.Set(!top && name.startsWith(u'.'));
        values.canDelete.Set(!top && !storage);
        values.system.Set(false);
        const std::uint32_t failing = hooks_->failingValues.load();
        const auto fail = [failing](std::uint32_t bit, auto& value) {
            if ((failing & bit) != 0)
                value.result = eWpdResult::Fail;
        };
        fail(eWpdValueBit::Name, values.name);
        fail(eWpdValueBit::OriginalFileName, values.originalFileName);
        fail(eWpdValueBit::ContentType, values.contentType);
        fail(eWpdValueBit::Size, values.size);
        fail(eWpdValueBit::DateModified, values.dateModified);
        fail(eWpdValueBit::Hidden, values.hidden);
        fail(eWpdValueBit::CanDelete, values.canDelete);
        fail(eWpdValueBit::System, values.system);
        return hooks_->onValues ? hooks_->onValues(objectId, values) : eWpdResult::Ok;
    }

    std::int32_t GetStream(const QString& objectId, std::unique_ptr<IWpdStream>& stream,
                           std::uint32_t& optimalSize) override
    {
        if (const std::int32_t entered = hooks_->Enter(eWpdCall::GetStream, objectId); entered < 0)
            return entered;
        if (const std::int32_t busy = hooks_->TakeBusy(); busy < 0)
            return busy;
        QString path;
        std::uint32_t attributes = 0;
        if (!Resolve(objectId, path, attributes) || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return eWpdResult::FileNotFound;
        TFileHandle file(OpenFileEx(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    OPEN_EXISTING));
        if (!file.IsOpen())
            return GetLastError() == ERROR_FILE_NOT_FOUND ? eWpdResult::FileNotFound : eWpdResult::Fail;
        stream = std::make_unique<TFolderStream>(std::move(file), objectId, hooks_);
        optimalSize = kFolderTransferSize;
        return eWpdResult::Ok;
    }

private:
    // The path of the object and its attributes (not followed through links);
    // false for an identifier outside the folder, a link or a special file.
    bool Resolve(const QString& id, QString& path, std::uint32_t& attributes,
                 WIN32_FILE_ATTRIBUTE_DATA* data = nullptr) const
    {
        const bool top = id == kWpdDeviceObjectId;
        if (!top && !IsInsideIdentifier(id))
            return false;
        path = top ? device_.folder : device_.folder + u'/' + id;
        WIN32_FILE_ATTRIBUTE_DATA own;
        WIN32_FILE_ATTRIBUTE_DATA& read = data != nullptr ? *data : own;
        if (!GetFileAttributesExW(path, read))
            return false;
        attributes = read.dwFileAttributes;
        return (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_SYSTEM)) == 0;
    }

    const sFolderDevice device_;
    std::shared_ptr<TFolderDeviceHooks> hooks_;
};

class TFolderManager final : public IWpdManager
{
public:
    TFolderManager(std::vector<sFolderDevice> devices, std::shared_ptr<TFolderDeviceHooks> hooks)
        : devices_(std::move(devices)), hooks_(hooks ? std::move(hooks) : std::make_shared<TFolderDeviceHooks>())
    {
        for (sFolderDevice& device : devices_)
            while (device.folder.size() > 1 && device.folder.endsWith(u'/'))
                device.folder.chop(1);
    }

    std::int32_t GetDevices(QStringList& deviceIds) override
    {
        if (const std::int32_t entered = hooks_->Enter(eWpdCall::GetDevices, QString()); entered < 0)
            return entered;
        deviceIds.clear();
        for (std::size_t i = 0; i < devices_.size(); ++i)
            deviceIds.push_back(IdOf(i));
        return eWpdResult::Ok;
    }

    std::int32_t GetDeviceFriendlyName(const QString& deviceId, QString& name) override
    {
        const sFolderDevice* device = Find(deviceId);
        if (device == nullptr)
            return eWpdResult::Gone;
        name = device->name;
        return eWpdResult::Ok;
    }

    std::int32_t GetDeviceDescription(const QString& deviceId, QString& description) override
    {
        const sFolderDevice* device = Find(deviceId);
        if (device == nullptr)
            return eWpdResult::Gone;
        description = LastComponent(device->folder);
        return eWpdResult::Ok;
    }

    std::int32_t OpenDevice(const QString& deviceId, std::unique_ptr<IWpdContent>& content) override
    {
        if (const std::int32_t entered = hooks_->Enter(eWpdCall::OpenDevice, deviceId); entered < 0)
            return entered;
        const sFolderDevice* device = Find(deviceId);
        if (device == nullptr || !DirectoryExists(device->folder))
            return eWpdResult::Gone;
        content = std::make_unique<TFolderContent>(*device, hooks_);
        return eWpdResult::Ok;
    }

    QString DisplayPath(const QString& deviceId, const QString& pathInDevice) const override
    {
        const sFolderDevice* device = Find(deviceId);
        if (device == nullptr)
            return QString();
        return pathInDevice.isEmpty() ? device->folder : device->folder + u'/' + pathInDevice;
    }

private:
    // The folder keeps two entries of one folder apart.
    QString IdOf(std::size_t index) const { return QString::number(index) + u':' + devices_[index].folder; }
    const sFolderDevice* Find(const QString& deviceId) const
    {
        for (std::size_t i = 0; i < devices_.size(); ++i)
            if (IdOf(i) == deviceId)
                return &devices_[i];
        return nullptr;
    }

    std::vector<sFolderDevice> devices_;
    std::shared_ptr<TFolderDeviceHooks> hooks_;
};

} // namespace

std::int64_t TFolderDeviceHooks::AllCalls() const
{
    return all_.load();
}

void TFolderDeviceHooks::ResetCounts()
{
    for (auto& count : counts_)
        count.store(0);
    all_.store(0);
}

std::int32_t TFolderDeviceHooks::Enter(int call, const QString& id)
{
    if (onCall)
        onCall(call, id);
    counts_[std::size_t(call)].fetch_add(1);
    const std::int64_t made = all_.fetch_add(1);
    const std::int64_t loss = lossAfterCalls.load();
    return loss >= 0 && made >= loss ? eWpdResult::Gone : eWpdResult::Ok;
}

std::int32_t TFolderDeviceHooks::TakeBusy()
{
    std::int32_t left = busyAnswers.load();
    while (left > 0) {
        if (busyAnswers.compare_exchange_weak(left, left - 1))
            return eWpdResult::Busy;
    }
    return eWpdResult::Ok;
}

std::shared_ptr<IWpdManager> MakeFolderWpdManager(std::vector<sFolderDevice> devices,
                                                  std::shared_ptr<TFolderDeviceHooks> hooks)
{
    return std::make_shared<TFolderManager>(std::move(devices), std::move(hooks));
}
