#pragma once

// The portable-device service the program was designed around (phones,
// cameras and players that have no file system of their own on the
// machine), as a small interface of ours with two back ends: MTP devices
// through libmtp, and folders that stand in for devices (the headless
// driver and the tests). A device is a tree of objects, each known by an
// identifier and listed under its parent's; "DEVICE" is the top object, its
// children are the device's storages (functional objects), theirs its
// folders and files. Results are HRESULT values, the codes below, so the
// device layer above logs and compares them as it always has.
//
// Thread safety: a manager and the contents it opens may be used from any
// thread; each back end serialises what its device cannot do at once. An
// enumerator or a stream belongs to the thread that got it.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QString>
#include <QStringList>

namespace eWpdResult {
constexpr std::int32_t Ok = 0;
// A batch shorter than asked: the end of the children.
constexpr std::int32_t False = 1;
constexpr std::int32_t Fail = std::int32_t(0x80004005u);          // E_FAIL
constexpr std::int32_t Pointer = std::int32_t(0x80004003u);       // E_POINTER
constexpr std::int32_t Abort = std::int32_t(0x80004004u);         // E_ABORT: the caller stopped a read
constexpr std::int32_t InvalidHandle = std::int32_t(0x80070006u); // a file that cannot be created
constexpr std::int32_t FileNotFound = std::int32_t(0x80070002u);  // no object of that identifier
constexpr std::int32_t Busy = std::int32_t(0x800700AAu);          // ERROR_BUSY: try again later
constexpr std::int32_t NotFound = std::int32_t(0x80070490u);      // the object has no such value
constexpr std::int32_t Gone = std::int32_t(0x8007048Fu);          // ERROR_DEVICE_NOT_CONNECTED
} // namespace eWpdResult

// The content types of objects, GUIDs in braces as the device layer compares
// them (exactly, case included).
namespace eWpdContentGuid {
inline const QString Image = QStringLiteral("{EF2107D5-A52A-4243-A26B-62D4176D7603}");
inline const QString Video = QStringLiteral("{9261B03C-3D78-4519-85E3-02C5E1F50BB9}");
inline const QString Audio = QStringLiteral("{4AD2C85E-5E2D-45E5-8864-4F229E3C6CF0}");
inline const QString Document = QStringLiteral("{680ADF52-950A-4041-9B41-65E393648155}");
inline const QString GenericFile = QStringLiteral("{0085E0A6-8D34-45D7-BC5C-447E59C73D48}");
inline const QString Folder = QStringLiteral("{27E2E392-A111-48E0-AB0C-E17705A05F85}");
inline const QString FunctionalObject = QStringLiteral("{99ED0160-17FF-4C44-9D98-1D7A6F941921}");
// Nothing more specific: the original file name tells the kind.
inline const QString Unspecified = QStringLiteral("{28D8D31E-249C-454E-AABC-34883168E634}");
} // namespace eWpdContentGuid

// The identifier of a device's top object.
inline const QString kWpdDeviceObjectId = QStringLiteral("DEVICE");

// One value of an object: the result of reading it and, when that is not
// negative, the value. Each value of an object may fail alone.
template <typename T>
struct sWpdValue
{
    std::int32_t result = eWpdResult::NotFound;
    T value{};

    bool Read() const { return result >= 0; }
    void Set(const T& v)
    {
        result = eWpdResult::Ok;
        value = v;
    }
};

// All the values of an object that the program reads.
struct sWpdValues
{
    sWpdValue<QString> name;             // the name the device shows
    sWpdValue<QString> originalFileName; // the file's own name
    sWpdValue<QString> contentType;      // eWpdContentGuid
    sWpdValue<std::int64_t> size;
    sWpdValue<std::uint64_t> dateModified; // FILETIME, as the device gives it (no time-zone change)
    sWpdValue<bool> hidden;
    sWpdValue<bool> canDelete;
    sWpdValue<bool> system;
};

// The children of one object, handed out in batches.
class IWpdObjectEnum
{
public:
    virtual ~IWpdObjectEnum() = default;
    // Appends up to count identifiers to ids: Ok when count came, False when
    // fewer did (the last batch), negative on failure.
    virtual std::int32_t Next(std::uint32_t count, std::vector<QString>& ids) = 0;
};

// Receives the bytes of a read, held in the caller's buffer; false stops the
// read.
using TWpdReadSink = std::function<bool(std::uint32_t bytes)>;

// The content of one object, opened for reading.
class IWpdStream
{
public:
    virtual ~IWpdStream() = default;
    // Reads the content from its start to its end into buffer, at most
    // capacity bytes at a time, and hands each piece to sink as it is held
    // there. Ok at the end of the content; Abort when sink stopped the read;
    // negative when the device failed.
    virtual std::int32_t Read(std::uint8_t* buffer, std::uint32_t capacity, const TWpdReadSink& sink) = 0;
};

// One device, opened.
class IWpdContent
{
public:
    virtual ~IWpdContent() = default;
    // The children of the object: Ok with their enumerator, negative on failure.
    virtual std::int32_t EnumObjects(const QString& parentId, std::unique_ptr<IWpdObjectEnum>& children) = 0;
    // Every value of the object: Ok (each value with its own result),
    // negative when the object cannot be read at all.
    virtual std::int32_t GetValues(const QString& objectId, sWpdValues& values) = 0;
    // The object's content for reading: Ok with the stream and the transfer
    // size the device prefers (0: none), negative on failure.
    virtual std::int32_t GetStream(const QString& objectId, std::unique_ptr<IWpdStream>& stream,
                                   std::uint32_t& optimalSize) = 0;
};

// The devices of the machine.
class IWpdManager
{
public:
    virtual ~IWpdManager() = default;
    // The identifiers of the connected devices, in the system's order.
    virtual std::int32_t GetDevices(QStringList& deviceIds) = 0;
    virtual std::int32_t GetDeviceFriendlyName(const QString& deviceId, QString& name) = 0;
    virtual std::int32_t GetDeviceDescription(const QString& deviceId, QString& description) = 0;
    // Opens the device: Ok with its content, negative on failure.
    virtual std::int32_t OpenDevice(const QString& deviceId, std::unique_ptr<IWpdContent>& content) = 0;
    // Where the desktop's file manager shows the item at the "/"-separated
    // path inside the device (empty: the device itself).
    virtual QString DisplayPath(const QString& deviceId, const QString& pathInDevice) const = 0;
};

// --- MTP devices -----------------------------------------------------------------------

struct sMtpFunctions;

// The MTP devices on the USB buses, through libmtp: one connection per
// physical device, shared by every manager of the process, since libmtp
// claims a device once; the connection's own lock serialises its calls. A
// device that another program holds (the desktop's MTP mount) cannot be
// opened: it is logged and left out, its files stay reachable through that
// mount. Device identifiers are manufacturer_model_serial; a storage is the
// top object's child, an object's identifier names its storage and handle.
std::shared_ptr<IWpdManager> MtpWpdManager();
// The same over the given functions (tests give a libmtp of their own); the
// manager keeps its own connections, released when the last user of the
// manager and of its contents goes.
std::shared_ptr<IWpdManager> MakeMtpWpdManager(const sMtpFunctions& functions);

// --- Folders that stand for devices ----------------------------------------------------

// A device made of a folder: its first-level folders are its storages, every
// object's identifier is its path relative to the folder, names that begin
// with "." are hidden, links and special files (and an entry at the top
// named as the top object, "DEVICE") are not listed. Files are
// opened read-only: nothing here writes to the folder.
struct sFolderDevice
{
    QString name;   // its friendly name
    QString folder; // absolute path
};

// The calls of the interface, counted by the folder devices.
namespace eWpdCall {
enum : int { GetDevices = 0, OpenDevice, EnumObjects, Next, GetValues, GetStream, Read, Count };
}

// The values of sWpdValues, as bits of sFolderDeviceHooks::failingValues.
namespace eWpdValueBit {
enum : std::uint32_t {
    Name = 1,
    OriginalFileName = 2,
    ContentType = 4,
    Size = 8,
    DateModified = 16,
    Hidden = 32,
    CanDelete = 64,
    System = 128,
};
}

// What the tests change in the folder devices' answers, and their counts of
// calls. Shared with the manager; any thread.
class TFolderDeviceHooks
{
public:
    // The next so many answers of GetValues and GetStream are Busy.
    std::atomic<std::int32_t> busyAnswers{0};
    // These values (eWpdValueBit) fail on every object.
    std::atomic<std::uint32_t> failingValues{0};
    // A batch of all it was asked for answers False: the folder ends there.
    std::atomic<bool> fullBatchFalse{false};
    // After this many calls (any) the devices are gone: every call answers
    // Gone. Negative: never.
    std::atomic<std::int64_t> lossAfterCalls{-1};
    // Read pieces at most this big (0: the whole optimal size).
    std::atomic<std::uint32_t> readPiece{0};
    // Set while no call runs: called at the start of each call with its kind
    // and the identifier it is about (a gate may wait there), and with the
    // values each GetValues read (a test may change them); its answer is
    // the call's (Ok, or a failure).
    std::function<void(int call, const QString& id)> onCall;
    std::function<std::int32_t(const QString& objectId, sWpdValues& values)> onValues;

    std::int64_t Calls(int call) const { return counts_[std::size_t(call)].load(); }
    std::int64_t AllCalls() const;
    void ResetCounts();

    // The back end's side: counts the call and answers Gone once the device
    // is lost (else Ok).
    std::int32_t Enter(int call, const QString& id);
    // Busy when a busy answer is due (one is used up), else Ok.
    std::int32_t TakeBusy();

private:
    std::array<std::atomic<std::int64_t>, eWpdCall::Count> counts_{};
    std::atomic<std::int64_t> all_{0};
};

// The devices made of the folders, in their order; hooks may be null.
std::shared_ptr<IWpdManager> MakeFolderWpdManager(std::vector<sFolderDevice> devices,
                                                  std::shared_ptr<TFolderDeviceHooks> hooks = nullptr);
