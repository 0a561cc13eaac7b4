#pragma once

// Small helpers shared by the tests: files made by the test in a temporary
// folder that goes away with the fixture, environment variables set for a
// while.

#include <cstdint>
#include <string>
#include <vector>

#include <sys/stat.h>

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
// A folder as a listing shows it: the folder itself (".") and each entry
// (hidden ones too) with its size and modification time in nanoseconds,
// "NAME SIZE SECONDS.NANOSECONDS", sorted.
QStringList FolderListing(const QByteArray& folder);
// The bytes of a path as the file-name codec makes them (empty when none).
QByteArray PathBytes(const QString& path);
// The bytes of a name printed on one line (OneLineName): "\\" a backslash,
// "\n" a line feed, "\xhh" the byte hh, "\uhhhh" the UTF-8 of U+hhhh,
// "\Uhhhhhhhh" the UTF-8 of U+hhhhhhhh, any other character its UTF-8.
QByteArray ReadOneLineName(const QByteArray& line);
// The lines of a text as a reader that knows every Unicode line end reads
// them (Python's str.splitlines()): "\r\n", and each of "\n", "\r", "\v",
// "\f", U+001C..U+001E, U+0085, U+2028 and U+2029 alone, ends a line; a
// final end opens no empty line after it.
QStringList UnicodeLines(const QString& text);
// Writes the bytes to the file (made, or emptied first) with the mode; true
// when they were written whole.
bool WriteBytes(const QByteArray& path, const QByteArray& content, unsigned mode = 0644);
// What lstat tells of the path; all zero when it cannot be read.
struct stat LstatOf(const QByteArray& path);
// The text of a symbolic link; "<no link>" for anything else.
QByteArray LinkText(const QByteArray& path);
// Removes a file, a link or a folder with everything in it, by its bytes
// (Qt's own removal loses names that are not UTF-8); read-only folders are
// opened up first. Nothing happens for a missing path.
void RemoveBytesTree(const QByteArray& path);

} // namespace testutil
