#include "DBLiteFixture.h"

#include <cstring>
#include <shared_mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>

#include "app/Logs.h"
#include "logread/LogReader.h"

namespace dbltest {

const DBLiteFieldDesc kFixed300[2] = {
    {{}, 2, 0x1410, 16, 1, 0},
    {{}, 1, 0x2100, 268, 0, 0},
};

const DBLiteFieldDesc kVariable300[2] = {
    {{}, 1, 0x1208, 8, 0, 0},
    {{}, 1, 0x4201, 275, 0, 0},
};

const DBLiteFieldDesc kMeta[9] = {
    {{}, 1, 0x1410, 16, 1, 0}, {{}, 1, 0x1208, 8, 0, 0},   {{}, 1, 0x4201, 100, 0, 0},
    {{}, 1, 0x4201, 100, 0, 0}, {{}, 1, 0x4201, 100, 0, 0}, {{}, 1, 0x4201, 100, 0, 0},
    {{}, 1, 0x4201, 100, 0, 0}, {{}, 1, 0x4201, 100, 0, 0}, {{}, 1, 0x4201, 100, 0, 0},
};

const DBLiteFieldDesc kSmall[2] = {
    {{}, 1, 0x1204, 4, 0, 0},
    {{}, 1, 0x1204, 4, 0, 0},
};

DBLiteFieldDesc Field(std::uint32_t type, std::uint32_t size, std::uint32_t indexKind, std::uint32_t autoIncrement)
{
    DBLiteFieldDesc field{};
    field.classWord = 1;
    field.type = type;
    field.size = size;
    field.indexKind = indexKind;
    field.autoIncrement = autoIncrement;
    return field;
}

// --- Logger ----------------------------------------------------------------------

TLogCapture::TLogCapture()
    : logs(std::make_unique<TLogs>(3, false, dir.path()))
{
    gLogs = logs.get();
}

TLogCapture::~TLogCapture()
{
    gLogs = nullptr;
}

std::vector<sLogged> TLogCapture::Entries(const QString& file) const
{
    QFile log(dir.filePath(QStringLiteral("Logs.dat")));
    std::vector<sLogged> out;
    if (!log.open(QIODevice::ReadOnly))
        return out;
    const logread::sLogRead read = logread::ReadLog(log.readAll(), false);
    for (const QString& text : read.entries) {
        const logread::sLogEntry entry = logread::ParseEntry(text);
        if (entry.file != file)
            continue;
        sLogged logged{entry.level, entry.file, entry.function, entry.description, QString()};
        const QString dump = QStringLiteral("\r\nDump: [");
        const qsizetype at = text.indexOf(dump);
        if (at >= 0) {
            const QString rest = text.mid(at + dump.size());
            if (rest.startsWith(QStringLiteral("\r\n")))
                logged.details = rest.mid(2, rest.lastIndexOf(QStringLiteral("\r\n]")) - 2);
            else
                logged.details = rest.left(rest.lastIndexOf(QStringLiteral("]\r\n")));
        }
        out.push_back(logged);
    }
    return out;
}

std::vector<QString> TLogCapture::Descriptions(const QString& file) const
{
    std::vector<QString> out;
    for (const sLogged& entry : Entries(file))
        out.push_back(entry.description);
    return out;
}

// --- Rows ------------------------------------------------------------------------

RowId PlaceRow(TDBLiteTable& table, std::uint32_t dataSize, std::uint8_t fill)
{
    TDBLiteWriteGuard writer(table);
    std::uint8_t* previous = nullptr;
    std::uint8_t* place = nullptr;
    char kind = 0;
    if (table.FindPlace(previous, place, kind, kDBLiteRowHeaderSize + dataSize) != eDBLiteResult::Ok)
        return 0;
    if (kind == 'L')
        table.Header()->iRowCount += 1;
    else
        table.LinkNewRow(previous, place);
    dblrow::SetStatus(place, kDBLiteRowNormal);
    dblrow::SetDay(place, table.DayNumber());
    dblrow::SetLockId(place, 0);
    dblrow::SetFieldsSize(place, static_cast<std::uint16_t>(dataSize));
    std::memset(place + kDBLiteRowHeaderSize, fill, dataSize);
    return table.Map().RowIdOf(place);
}

void RemoveRow(TDBLiteTable& table, RowId id)
{
    TDBLiteWriteGuard writer(table);
    table.DeleteRow(table.Map().RowAddress(id));
}

QByteArray RowHeader(TDBLiteTable& table, RowId id)
{
    std::shared_lock<TSrwLock> reader(table.RowLock());
    const std::uint8_t* row = table.Map().RowAddress(id);
    return QByteArray(reinterpret_cast<const char*>(row), kDBLiteRowHeaderSize);
}

std::vector<RowId> Chain(TDBLiteTable& table)
{
    std::shared_lock<TSrwLock> reader(table.RowLock());
    std::vector<RowId> out;
    const RowId first = table.Header()->tFirstRowID;
    if (first == 0)
        return out;
    for (std::uint8_t* row = table.Map().RowAddress(first); row != nullptr; row = table.Map().NextRow(row, true))
        out.push_back(table.Map().RowIdOf(row));
    return out;
}

// --- Raw file access -------------------------------------------------------------

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void MakeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

std::int64_t FileSize(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return st.st_size;
}

void WriteAt(const QString& path, std::uint64_t offset, const QByteArray& bytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    if (pwrite(fd, bytes.constData(), std::size_t(bytes.size()), off_t(offset)) != bytes.size()) {
        // The test's next check shows it.
    }
    ::close(fd);
}

void Write16(const QString& path, std::uint64_t offset, std::uint16_t value)
{
    WriteAt(path, offset, QByteArray(reinterpret_cast<const char*>(&value), 2));
}

void Write32(const QString& path, std::uint64_t offset, std::uint32_t value)
{
    WriteAt(path, offset, QByteArray(reinterpret_cast<const char*>(&value), 4));
}

void Write64(const QString& path, std::uint64_t offset, std::uint64_t value)
{
    WriteAt(path, offset, QByteArray(reinterpret_cast<const char*>(&value), 8));
}

std::uint64_t Read64(const QString& path, std::uint64_t offset)
{
    std::uint64_t value = 0;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return value;
    if (pread(fd, &value, 8, off_t(offset)) != 8)
        value = 0;
    ::close(fd);
    return value;
}

// --- A second process --------------------------------------------------------------

THolder::THolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    int up[2];
    int down[2];
    if (pipe(up) != 0)
        return;
    if (pipe(down) != 0) {
        ::close(up[0]);
        ::close(up[1]);
        return;
    }
    pid = fork();
    if (pid == 0) {
        // Only plain system calls between fork and _exit.
        ::close(up[0]);
        ::close(down[1]);
        const int fd = ::open(native.constData(), O_RDWR);
        const char held = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? '1' : '0';
        char c = 0;
        if (write(up[1], &held, 1) == 1 && read(down[0], &c, 1) >= 0) {
        }
        _exit(0);
    }
    ::close(up[1]);
    ::close(down[0]);
    char c = 0;
    holding = pid > 0 && read(up[0], &c, 1) == 1 && c == '1';
    ::close(up[0]);
    toChild = down[1];
}

THolder::~THolder()
{
    Release();
}

void THolder::Release()
{
    if (toChild >= 0) {
        if (write(toChild, "x", 1) != 1) {
        }
        ::close(toChild);
        toChild = -1;
    }
    if (pid > 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
    }
    holding = false;
}

} // namespace dbltest
