#pragma once

// Small helpers shared by the tests: files made by the test in a temporary
// folder that goes away with the fixture, environment variables set for a
// while.

#include <cstdint>
#include <string>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testutil {

// Writes bytes to dir/name and returns the full path.
QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes);

// Deterministic pseudo-random bytes (xorshift), the same for the same seed.
QByteArray PseudoRandomBytes(std::size_t count, std::uint64_t seed);

// Sets an environment variable for the object's lifetime, then restores it
// (unset again when it was unset).
class TScopedEnv
{
public:
    TScopedEnv(const char* name, const QByteArray& value);
    ~TScopedEnv();
    TScopedEnv(const TScopedEnv&) = delete;
    TScopedEnv& operator=(const TScopedEnv&) = delete;

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

// Files named by their bytes, as the system has them (names that are not
// UTF-8 included): the whole content, or "<missing>" when it cannot be read;
// the entries of a folder but "." and "..", sorted.
QByteArray ReadBytes(const QByteArray& path);
// The files below root (all depths, hidden ones too) relative to it, sorted.
QStringList FilesBelow(const QString& root);
std::vector<QByteArray> FolderEntries(const QByteArray& folder);

} // namespace testutil
