#include "startup/CrashFiles.h"

#include <cstring>

#include <sys/stat.h>

#include <QByteArray>
#include <QtEndian>

#include "lib/LibClassPackedDate.h"
#include "lib/LibGenProgramHelpers.h"
#include "lib/LibSpec.h"
#include "lib/MD5.h"
#include "platform/Registry.h"
#include "platform/SystemPath.h"
#include "platform/WinTime.h"

TCrashFiles* gCrashFiles = nullptr;

namespace {

const QString kSizeMarker = QStringLiteral("\tSize=");

QString CrashKey()
{
    return GetRegistryKeyPath() + QStringLiteral("\\Crash");
}

QString ListKeyPath(int list)
{
    switch (list) {
    case TCrashFiles::kCrashFiles: return CrashKey() + QStringLiteral("\\CrashFiles");
    case TCrashFiles::kProcessingFiles: return CrashKey() + QStringLiteral("\\ProcessingFiles");
    default: return CrashKey() + QStringLiteral("\\BlackList");
    }
}

// The local time read as if it were UTC, in seconds since 1970.
std::uint32_t LocalStampNow()
{
    return FileTimeToUnixTime(UInt64ToFileTime(NowAsFileTime(false)));
}

std::uint32_t UtcNow()
{
    return FileTimeToUnixTime(UInt64ToFileTime(NowAsFileTime(true)));
}

// Unique per exact text: the store folds the case of value names.
QString EntryName(const QString& text)
{
    return QString::fromLatin1(MD5Digest(text.utf16(), std::size_t(text.size()) * 2));
}

void WriteEntry(TRegistry& reg, const QString& text, std::uint32_t stamp)
{
    QByteArray data(4 + text.size() * 2, Qt::Uninitialized);
    qToLittleEndian(stamp, data.data());
    std::memcpy(data.data() + 4, text.utf16(), std::size_t(text.size()) * 2);
    reg.WriteBinaryData(EntryName(text), data);
}

struct sEntry
{
    std::uint32_t stamp;
    QString text;
};

// A value of another type or shape is an error of the store, as a mistyped
// value is for the other readers.
sEntry ReadEntry(TRegistry& reg, const QString& name)
{
    const QByteArray data = reg.ReadBinaryData(name);
    if (data.size() < 4 || data.size() % 2 != 0)
        throw ERegistryException(QStringLiteral("Invalid data type for '") + name + QLatin1Char('\''));
    sEntry entry;
    entry.stamp = qFromLittleEndian<std::uint32_t>(data.constData());
    entry.text = QString(reinterpret_cast<const QChar*>(data.constData() + 4), (data.size() - 4) / 2);
    return entry;
}

// The path of an entry. A black-list entry ends with the size marker and
// the size, and so do the entries that workers make of the files they
// analyse (the item's path and size); a path may hold a tab itself, so only
// a marker followed by digits to the end is taken off.
QString EntryPath(const QString& text)
{
    const qsizetype at = text.lastIndexOf(kSizeMarker);
    if (at < 0)
        return text;
    const qsizetype digits = at + kSizeMarker.size();
    if (digits == text.size())
        return text;
    for (qsizetype i = digits; i < text.size(); ++i)
        if (text[i] < u'0' || text[i] > u'9')
            return text;
    return text.left(at);
}

// The "Crash" key with its three values (when it is new) and the list keys.
void CreateCrashKeys()
{
    TRegistry reg(KEY_ALL_ACCESS);
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (!reg.KeyExists(CrashKey())) {
        if (!reg.OpenKey(CrashKey(), true))
            throw ERegistryException(QStringLiteral("Failed to create key ") + CrashKey());
        reg.WriteInteger(QStringLiteral("CrashModeUntil"), 0);
        reg.WriteInteger(QStringLiteral("ScanRunning"), 0);
        reg.WriteString(QStringLiteral("LastScanParams"), QString());
        reg.CloseKey();
    }
    for (int list : {TCrashFiles::kCrashFiles, TCrashFiles::kProcessingFiles, TCrashFiles::kBlackList})
        if (!reg.KeyExists(ListKeyPath(list)))
            reg.CreateKey(ListKeyPath(list));
}

// Opens "Crash" for writing, creating it when missing.
void OpenCrashKeyForWriting(TRegistry& reg)
{
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (!reg.OpenKey(CrashKey(), true))
        throw ERegistryException(QStringLiteral("Failed to create key ") + CrashKey());
}

bool IsScanRunning()
{
    try {
        TRegistry reg(KEY_READ);
        reg.SetRootKey(HKEY_CURRENT_USER);
        return reg.OpenKeyReadOnly(CrashKey()) && reg.ReadInteger(QStringLiteral("ScanRunning")) != 0;
    } catch (...) {
        return false;
    }
}

std::uint32_t ReadCrashModeUntil()
{
    try {
        TRegistry reg(KEY_READ);
        reg.SetRootKey(HKEY_CURRENT_USER);
        if (!reg.OpenKeyReadOnly(CrashKey()))
            return 0;
        return std::uint32_t(reg.ReadInteger(QStringLiteral("CrashModeUntil")));
    } catch (...) {
        return 0;
    }
}

void WriteCrashModeUntil(std::uint32_t until)
{
    TRegistry reg(KEY_ALL_ACCESS);
    OpenCrashKeyForWriting(reg);
    reg.WriteInteger(QStringLiteral("CrashModeUntil"), std::int32_t(until));
}

} // namespace

TCrashFiles::TCrashFiles()
{
    stamp_ = LocalStampNow();
    CreateCrashKeys();
    ReloadLists();
    const std::uint32_t now = UtcNow();
    CrashDetected = IsScanRunning();
    if (CrashDetected) {
        CrashModeOn = true;
        WriteCrashModeUntil(now + kCrashModeSeconds);
        TRegistry reg(KEY_ALL_ACCESS);
        OpenCrashKeyForWriting(reg);
        reg.WriteInteger(QStringLiteral("ScanRunning"), 0);
    }
    if (now < ReadCrashModeUntil())
        CrashModeOn = true;
    OpenListKeys(kCrashFiles | kProcessingFiles | kBlackList);
}

TCrashFiles::~TCrashFiles() = default;

void TCrashFiles::OpenListKeys(int lists)
{
    for (int list : {kCrashFiles, kProcessingFiles, kBlackList}) {
        if ((lists & list) == 0)
            continue;
        auto reg = std::make_unique<TRegistry>(KEY_ALL_ACCESS);
        reg->SetRootKey(HKEY_CURRENT_USER);
        if (!reg->OpenKey(ListKeyPath(list), true))
            throw ERegistryException(QStringLiteral("Failed to create key ") + ListKeyPath(list));
        (list == kCrashFiles ? crashFilesReg_ : list == kProcessingFiles ? processingFilesReg_ : blackListReg_) =
            std::move(reg);
    }
}

void TCrashFiles::ReloadLists()
{
    std::lock_guard<std::mutex> update(updateLock_);
    ReloadListsLocked();
}

void TCrashFiles::ReloadListsLocked()
{
    const QString crlf = QStringLiteral("\r\n");
    std::set<QString> skipSet;
    QString full;
    QString brief;
    struct sList
    {
        int list;
        const char* heading;
        const char* rule;
    };
    const sList lists[] = {{kCrashFiles, "CrashFiles:\r\n", "==========\r\n"},
                           {kProcessingFiles, "\r\nProcessingFiles:\r\n", "===============\r\n"},
                           {kBlackList, "\r\nBlackList:\r\n", "==========\r\n"}};
    TRegistry reg(KEY_READ);
    reg.SetRootKey(HKEY_CURRENT_USER);
    for (const sList& l : lists) {
        full += QLatin1String(l.heading) + QLatin1String(l.rule);
        brief += QLatin1String(l.heading);
        reg.CloseKey();
        if (!reg.OpenKeyReadOnly(ListKeyPath(l.list)))
            continue; // reads as an empty list
        for (const QString& name : reg.GetValueNames()) {
            const sEntry entry = ReadEntry(reg, name);
            const QString path = EntryPath(entry.text);
            skipSet.insert(path);
            const QString date = UnixTimeToStr(entry.stamp, 1, true);
            const QString fileName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
            full += QChar(0x21D2) + entry.text + QLatin1Char('\t') + date + crlf;
            brief += fileName + entry.text.mid(path.size()) + QLatin1Char('\t') + date + crlf;
        }
    }
    // Swapped in whole: a damaged entry leaves the lists as they were.
    std::unique_lock<std::shared_mutex> guard(listsLock_);
    skipSet_.swap(skipSet);
    reportFull_ = full;
    reportShort_ = brief;
}

void TCrashFiles::AddCrashFile(const QString& path)
{
    std::lock_guard<std::mutex> update(updateLock_);
    {
        std::shared_lock<std::shared_mutex> keys(keysLock_);
        WriteEntry(*crashFilesReg_, path, stamp_);
    }
    std::unique_lock<std::shared_mutex> guard(listsLock_);
    skipSet_.insert(EntryPath(path));
}

void TCrashFiles::AddToBlackList(const QString& path)
{
    struct stat st {};
    QByteArray bytes;
    if (!EncodePath(path, bytes) || ::stat(bytes.constData(), &st) != 0)
        return;
    const qint64 size = S_ISREG(st.st_mode) ? qint64(st.st_size) : 0;
    std::lock_guard<std::mutex> update(updateLock_);
    {
        std::shared_lock<std::shared_mutex> keys(keysLock_);
        WriteEntry(*blackListReg_, path + kSizeMarker + QString::number(size), stamp_);
    }
    std::unique_lock<std::shared_mutex> guard(listsLock_);
    skipSet_.insert(path);
}

void TCrashFiles::AddProcessingFile(const QString& path, bool force)
{
    if (!force && !CrashModeOn)
        return;
    // The count and the stored entry change together: otherwise a worker
    // finishing with a file could delete the entry another worker has just
    // written for the same file, and a crash then would go unrecorded.
    std::lock_guard<std::mutex> guard(processingLock_);
    {
        std::shared_lock<std::shared_mutex> keys(keysLock_);
        WriteEntry(*processingFilesReg_, path, stamp_);
    }
    ++processing_[path];
}

void TCrashFiles::RemoveProcessingFile(const QString& path, bool force)
{
    Q_UNUSED(force); // what was recorded is removed, whatever the mode is now
    std::lock_guard<std::mutex> guard(processingLock_);
    const auto it = processing_.find(path);
    if (it == processing_.end())
        return;
    if (--it->second != 0)
        return; // another worker is still on this file: its entry stays
    processing_.erase(it);
    std::shared_lock<std::shared_mutex> keys(keysLock_);
    processingFilesReg_->DeleteValue(EntryName(path));
}

bool TCrashFiles::IsListed(const QString& path) const
{
    std::shared_lock<std::shared_mutex> guard(listsLock_);
    return skipSet_.count(path) != 0;
}

QString TCrashFiles::GetReport(bool reload, bool shortReport)
{
    if (reload)
        ReloadLists();
    std::shared_lock<std::shared_mutex> guard(listsLock_);
    return shortReport ? reportShort_ : reportFull_;
}

void TCrashFiles::SetScanRunning(const QString& scanParams)
{
    stamp_ = LocalStampNow();
    TRegistry reg(KEY_ALL_ACCESS);
    OpenCrashKeyForWriting(reg);
    reg.WriteInteger(QStringLiteral("ScanRunning"), 1);
    reg.WriteString(QStringLiteral("LastScanParams"), scanParams);
}

void TCrashFiles::SetCrashMode(bool on)
{
    CrashModeOn = on;
    if (!on)
        WriteCrashModeUntil(0);
}

void TCrashFiles::ClearLists(int lists)
{
    std::lock_guard<std::mutex> update(updateLock_);
    {
        std::unique_lock<std::shared_mutex> keys(keysLock_);
        {
            std::unique_lock<std::shared_mutex> guard(listsLock_);
            skipSet_.clear();
            reportFull_.clear();
            reportShort_.clear();
        }
        for (int list : {kCrashFiles, kProcessingFiles, kBlackList}) {
            if ((lists & list) == 0)
                continue;
            std::unique_ptr<TRegistry>& reg =
                list == kCrashFiles ? crashFilesReg_ : list == kProcessingFiles ? processingFilesReg_ : blackListReg_;
            reg.reset();
            TRegistry remover(KEY_ALL_ACCESS);
            remover.SetRootKey(HKEY_CURRENT_USER);
            remover.DeleteKey(ListKeyPath(list));
            CreateCrashKeys();
            OpenListKeys(list);
        }
    }
    ReloadListsLocked();
}

void ClearScanRunning()
{
    TRegistry reg(KEY_ALL_ACCESS);
    OpenCrashKeyForWriting(reg);
    reg.WriteInteger(QStringLiteral("ScanRunning"), 0);
    reg.WriteString(QStringLiteral("LastScanParams"), QString());
}

QString GetLastScanParams()
{
    try {
        TRegistry reg(KEY_READ);
        reg.SetRootKey(HKEY_CURRENT_USER);
        if (!reg.OpenKeyReadOnly(CrashKey()))
            return QString();
        return reg.ReadString(QStringLiteral("LastScanParams"));
    } catch (...) {
        return QString();
    }
}
