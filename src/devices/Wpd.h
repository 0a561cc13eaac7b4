#pragma once

// Portable devices: phones, cameras and players that have no file system on
// the machine, reached through the platform's portable-device service
// (platform/PortableDevices.h: MTP devices, or folders that stand for
// devices). TWpd lists the devices, TWpdDevice opens one and walks its tree
// of objects, TWpdObject opens one object, reads the values a search needs
// and copies its content into a local file.
//
// A portable-device path is "#" + the device's name + "/" + the folder names
// from the device's top + "/" + the file name, every name an object's
// display name: "#Phone/Internal storage/DCIM/a.jpg".
//
// Results are HRESULT values (eWpdResult); every failure is logged (source
// file "Wpd", mostly "WPD failed!" with the result as the code) and
// returned, nothing raises.
//
// Thread safety: a TWpd is built on one thread and then read by many (the
// device walks and the analysis workers of a search). Every use of a
// device's content by an object happens inside the object's opening: an
// open TWpdObject holds its device's lock, which is re-entrant for the
// thread that holds it, so a device serves the objects of one thread at a
// time. An object is closed on the thread that opened it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <QString>

#include "platform/PortableDevices.h"

class TIdCardsExt;
class TLogSink;
class TWpd;
class TWpdDevice;
class TWpdObject;
struct SFolder;
struct WIN32_FIND_DATAW;

// The text after a leading "#" (the text unchanged without one).
QString StripWpdPrefix(const QString& text);
// The device name of a portable-device path: the text between "#" and the
// first "/" (to the end without one); empty for any other path.
QString ExtractWpdDeviceName(const QString& path);

// Content types of objects, from their content-type GUID.
namespace eWPD_CONTENT_TYPE {
enum : std::int32_t {
    Unread = -1,
    Image = 1,
    Video = 2,
    Audio = 3,
    Document = 4,
    GenericFile = 5,
    Type6 = 6,
    Type7 = 7,
    Folder = 8,
    FunctionalObject = 9,
    Ignored = 10, // the walks leave it out
};
}

// The code of a content-type GUID, exactly as compared, in the program's
// order (folder and functional object first). An unspecified type takes
// the media kind of the original file name (image, video, audio, else a
// generic file) when that name was read (cards may be null: no kind), and
// is ignored otherwise, as is every GUID the program does not know.
std::int32_t WpdContentTypeCode(const QString& guid, bool originalNameRead, const QString& originalName,
                                const TIdCardsExt* cards);

// The object behind a portable-device item: its device's name, its
// identifier, and the folder it was listed under. Copy state: 0 no analysis
// copy yet, 1 current, 255 copying failed.
struct WpdObjectRef
{
    QString deviceName;
    QString objectId;
    QString objectPath;
    std::uint8_t flag = 0;
};

// What a device walk reports to, on the walking thread: the file
// identification's thread of the device.
class TWpdWalker
{
public:
    virtual ~TWpdWalker() = default;
    // Asked to stop: the walk returns at its next object.
    virtual bool WalkTerminated() const = 0;
    // After each batch: waits while a pause is asked.
    virtual void WalkPausePoint() = 0;
    // The names the walk sees are wanted in the log (Verbose logging).
    virtual bool WalkVerbose() const = 0;
    virtual void ReportFileInProgress(const QString& folder, const QString& name) = 0;
    // A file object, closed, its values in the entry (size all bits set
    // when the device gives none); the object stays the walk's.
    virtual void WalkFile(const QString& folder, const WIN32_FIND_DATAW& entry, TWpdObject* object) = 0;
    // A folder was listed.
    virtual void WalkFolder(const QString& folder) = 0;
    // Whether the walk goes into the sub-folder of that path.
    virtual bool WalkEnters(const QString& folder) const
    {
        (void)folder;
        return true;
    }

    // The duplicate-folder search's records of the walked folders, when the
    // search has one (else none is made). Its own lock guards each call.
    virtual bool WalkRecordsFolders() const { return false; }
    // A new record of the folder, depth below the walked root.
    virtual SFolder* WalkAddFolder(const QString& path, std::int16_t depth);
    // A walked sub-folder's record joins its parent, whose size grows by its own.
    virtual void WalkAddSubFolder(SFolder* parent, SFolder* child);
    // A file of the folder, with its object reference (taken over).
    virtual void WalkAddFile(SFolder* folder, const WIN32_FIND_DATAW& entry, WpdObjectRef* source);
    // A record with neither files nor sub-folders is freed: true.
    virtual bool WalkRemoveFolderIfEmpty(SFolder* folder);
};

// One object of a device: constructed closed, opened to read its values,
// closed again by Close or its destruction. The fields are the object's
// values as last read.
class TWpdObject
{
public:
    // path: the portable-device path of the folder the object was listed
    // under (may be empty).
    TWpdObject(TWpdDevice* device, const QString& objectId, const QString& path);
    ~TWpdObject();
    TWpdObject(const TWpdObject&) = delete;
    TWpdObject& operator=(const TWpdObject&) = delete;

    // Takes the device's lock and reads every value: 0, and the object is
    // open (its lock held until Close). A busy device is asked again every
    // 200 ms for the device list's retry duration, or until cancel (may be
    // null) is set. Negative: not open, the values as they were.
    std::int32_t Open(const std::atomic<bool>* cancel = nullptr);
    // Releases the device's lock once; nothing for an object not open.
    void Close();
    bool IsOpen() const { return open_; }

    // The original file name when it was read, else the name when that was,
    // else empty: the object's display name.
    QString GetName() const;
    QString GetDeviceName() const;
    // "Path=Q...Q ObjectOriginalFileName=..." as the log details show an object.
    QString Description() const;

    // Copies the open object's content into destination (its folders made):
    // 0 when the whole content was written. A copy that fails, ends short,
    // holds more than the object's size, or is cancelled (cancel may be
    // null) deletes what it wrote.
    std::int32_t Copy(const QString& destination, const std::atomic<bool>* cancel = nullptr);

    const QString usObjectID;
    const QString usPath;
    // Bit 0: usObjectOriginalFileName was read; bit 1: usObjectName was.
    std::uint8_t namesRead = 0;
    QString usObjectOriginalFileName;
    QString usObjectName;
    QString usContentType;
    std::int64_t iObjectSize = -1;
    std::uint64_t ftDateModified = 0; // FILETIME
    std::int32_t bHidden = 0;
    std::int32_t bCanDelete = 0;
    std::int32_t bSystem = 0;
    std::int32_t eContentType = eWPD_CONTENT_TYPE::Unread;

private:
    std::int32_t RetrieveObjectNames();
    std::int32_t RetrieveContentType();
    std::int32_t RetrieveObjectSize();
    std::int32_t RetrieveDateModified();
    std::int32_t RetrieveExtraData();
    // Calls ask until it answers other than Busy, sleeping 200 ms between,
    // until the retry duration has passed or cancel is set (Busy then).
    std::int32_t RetryWhileBusy(const std::function<std::int32_t()>& ask, const std::atomic<bool>* cancel,
                                const QString& function);
    void Log(int line, const QString& function, const QString& description, int level, const QString& details,
             int code) const;

    TWpdDevice* device_;
    IWpdContent* content_ = nullptr; // the device's, copied at the opening
    std::unique_ptr<sWpdValues> values_;
    bool open_ = false;
};

// One device of the list.
class TWpdDevice
{
public:
    TWpdDevice(TWpd* owner, const QString& deviceId, const QString& name);
    ~TWpdDevice();
    TWpdDevice(const TWpdDevice&) = delete;
    TWpdDevice& operator=(const TWpdDevice&) = delete;

    // Opens the device once: 0, or the failure (logged). A second call
    // answers 0 at once when the first succeeded.
    std::int32_t Open();
    bool IsOpen() const;
    // The item at the portable-device path as the desktop's file manager
    // opens it.
    QString GetWpdDisplayPath(const QString& itemPath) const;

    // Walks every object below the object (its portable-device path given),
    // handing each file to the walker, depth first in the device's order;
    // logs the visible file names gathered so far ("Device visible
    // filenames", Info) when there are some.
    void EnumerateAllContent(TWpdWalker& walker, const QString& objectId, const QString& path);
    // The walk of one folder, its record of the duplicate-folder search
    // (when the walker keeps them) in record: null when there is none or it
    // was removed empty.
    void RecursiveEnumerate(const QString& objectId, const QString& path, std::int16_t depth, SFolder** record);
    // The children of the object, open (the caller frees them): containers
    // to folders, the others (system objects too) to files; either list may
    // be null (its objects are freed).
    void EnumerateObjectContent(const QString& objectId, const QString& path,
                                std::vector<std::unique_ptr<TWpdObject>>* folders,
                                std::vector<std::unique_ptr<TWpdObject>>* files);
    // The object at the portable-device path ("#" + device + "/" + names):
    // its identifier, the device's name and the path of its folder inside
    // the device (a folder's own path); ref stays empty when a name matches
    // nothing or the path names the device alone.
    void DetermineWpdObject(WpdObjectRef& ref, const QString& path);

    const QString DeviceName;
    const QString DeviceID;
    // The result of the last step of Open.
    std::int32_t lastResult = 0;
    // The walk's thread (set by EnumerateAllContent).
    TWpdWalker* walkingThread = nullptr;
    // "folder/name\r\n" of every file walked while Verbose is logged.
    QString visibleFileNames;

private:
    friend class TWpdObject;

    // EnumObjects of the open device; a failure is logged.
    std::int32_t EnumChildren(const QString& function, const QString& objectId,
                              std::unique_ptr<IWpdObjectEnum>& children) const;
    void Log(int line, const QString& function, const QString& description, int level, const QString& details,
             int code) const;

    TWpd* owner_;
    // Held by every open object of the device.
    std::recursive_mutex lock_;
    std::mutex openLock_;
    std::unique_ptr<IWpdContent> content_;
    // content_ once the device is open, read by objects of any thread.
    std::atomic<IWpdContent*> contentPtr_{nullptr};
};

// What a TWpd needs from outside.
struct sWpdSetup
{
    // The devices; null: none.
    std::shared_ptr<IWpdManager> manager;
    // Null: the program's sink.
    TLogSink* log = nullptr;
    // The media kinds of objects of unspecified type; null: none known.
    const TIdCardsExt* cards = nullptr;
    // How long a busy device is asked again (seconds).
    std::int32_t retryDurationOnBusy = 2;
    // A monotonic millisecond clock and the wait between two questions to a
    // busy device; empty: the steady clock, a real sleep.
    std::function<std::uint64_t()> clock;
    std::function<void(int milliseconds)> sleep;
};

// The portable devices of the machine, listed when it is made, opened,
// closed when it goes.
class TWpd
{
public:
    explicit TWpd(sWpdSetup setup);
    ~TWpd();
    TWpd(const TWpd&) = delete;
    TWpd& operator=(const TWpd&) = delete;

    // Null when the index is not below the count.
    TWpdDevice* GetDevice(int index) const;
    int GetDeviceCount() const { return int(devices_.size()); }
    // The first device whose name is the text without its leading "#",
    // exactly; null when none.
    TWpdDevice* FindDevice(const QString& name) const;

    const sWpdSetup& Setup() const { return setup_; }
    std::uint64_t Now() const;
    void Sleep(int milliseconds) const;
    void Log(int line, const QString& function, const QString& description, int level, const QString& details,
             int code) const;
    bool LogWants(int level) const;

private:
    // Lists and opens the devices: the number the system reported (not the
    // number kept). A device that fails to open, whose top object cannot be
    // read or is hidden is left out silently; a second device of one name
    // is left out with a warning.
    std::int32_t EnumerateAllDevices();

    sWpdSetup setup_;
    std::vector<std::unique_ptr<TWpdDevice>> devices_;
};

// Makes the portable devices of a search.
using TWpdMaker = std::function<std::unique_ptr<TWpd>()>;
