#pragma once

// Shared helpers of the cache-database tests: column descriptions of known row
// sizes, a logger in a temporary folder whose entries are read back, rows
// placed the way the row operations place them, and raw access to the bytes
// of a table file for building damaged files.

#include <cstdint>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include "dblite/DBLite.h"

class TLogs;

namespace dbltest {

// 16-byte key and a 268-byte fixed field: rows of 300 bytes.
extern const DBLiteFieldDesc kFixed300[2];
// An 8-byte number and a text of 275 bytes behind a 1-byte prefix: rows of
// 25 to 300 bytes (maximum stored as -300).
extern const DBLiteFieldDesc kVariable300[2];
// 24 bytes of numbers and seven texts of 100 bytes: rows of 47 to 747 bytes.
extern const DBLiteFieldDesc kMeta[9];
// Two 4-byte numbers: rows of 24 bytes, small enough for long chains.
extern const DBLiteFieldDesc kSmall[2];

DBLiteFieldDesc Field(std::uint32_t type, std::uint32_t size, std::uint32_t indexKind = 0,
                      std::uint32_t autoIncrement = 0);

struct sLogged
{
    QString level;
    QString file;
    QString function;
    QString description;
    QString details;
};

// A plain-text logger at the widest mask, installed as gLogs for its lifetime.
class TLogCapture
{
public:
    TLogCapture();
    ~TLogCapture();
    // The entries of one source file, in the order written.
    std::vector<sLogged> Entries(const QString& file = QStringLiteral("DBLite")) const;
    std::vector<QString> Descriptions(const QString& file = QStringLiteral("DBLite")) const;

private:
    QTemporaryDir dir;
    std::unique_ptr<TLogs> logs;
};

// Places a row of dataSize bytes as an insertion does, under the table's
// exclusive lock; the data bytes are filled with fill. Returns its RowId, or
// 0 when the row was refused.
RowId PlaceRow(TDBLiteTable& table, std::uint32_t dataSize, std::uint8_t fill = 0xA5);
// Deletes the row at id under the table's exclusive lock.
void RemoveRow(TDBLiteTable& table, RowId id);
// A copy of the row header at id (16 bytes) read through the calling thread's window.
QByteArray RowHeader(TDBLiteTable& table, RowId id);

// The RowIds of the chain, walked through the calling thread's windows.
std::vector<RowId> Chain(TDBLiteTable& table);

QByteArray ReadAll(const QString& path);
void MakeFile(const QString& path, const QByteArray& bytes);
std::int64_t FileSize(const QString& path);
void WriteAt(const QString& path, std::uint64_t offset, const QByteArray& bytes);
void Write16(const QString& path, std::uint64_t offset, std::uint16_t value);
void Write32(const QString& path, std::uint64_t offset, std::uint32_t value);
void Write64(const QString& path, std::uint64_t offset, std::uint64_t value);
std::uint64_t Read64(const QString& path, std::uint64_t offset);

// A child process that holds path under the same exclusive lock a table
// takes, until Release. The child does nothing else.
class THolder
{
public:
    explicit THolder(const QString& path);
    ~THolder();
    bool Holding() const { return holding; }
    void Release();

private:
    int pid = -1;
    int toChild = -1;
    bool holding = false;
};

} // namespace dbltest
