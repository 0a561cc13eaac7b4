#include "common/TestUtil.h"

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include "platform/SystemPath.h"

namespace testutil {

QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    file.write(bytes);
    return path;
}

QByteArray PseudoRandomBytes(std::size_t count, std::uint64_t seed)
{
    QByteArray out(static_cast<qsizetype>(count), Qt::Uninitialized);
    std::uint64_t x = seed * 0x9E3779B97F4A7C15ULL + 1;
    for (std::size_t i = 0; i < count; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        out[static_cast<qsizetype>(i)] = static_cast<char>(x >> 24);
    }
    return out;
}

TScopedEnv::TScopedEnv(const char* name, const QByteArray& value)
    : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name))
{
    qputenv(name, value);
}

TScopedEnv::~TScopedEnv()
{
    if (had_)
        qputenv(name_, old_);
    else
        qunsetenv(name_);
}

QByteArray ReadBytes(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "<missing>";
    QByteArray bytes;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, n);
    ::close(fd);
    return bytes;
}

std::vector<QByteArray> FolderEntries(const QByteArray& folder)
{
    std::vector<QByteArray> names;
    DIR* dir = ::opendir(folder.constData());
    if (dir == nullptr)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

QStringList FilesBelow(const QString& root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next().mid(root.size() + 1));
    files.sort();
    return files;
}

QStringList FolderListing(const QByteArray& folder)
{
    std::vector<QByteArray> names = FolderEntries(folder);
    names.insert(names.begin(), QByteArray("."));
    QStringList listing;
    for (const QByteArray& name : names) {
        const struct stat st = LstatOf(folder + '/' + name);
        listing << QStringLiteral("%1 %2 %3.%4")
                       .arg(QString::fromUtf8(name))
                       .arg(st.st_size)
                       .arg(st.st_mtim.tv_sec)
                       .arg(st.st_mtim.tv_nsec);
    }
    return listing;
}

QByteArray PathBytes(const QString& path)
{
    QByteArray bytes;
    EncodePath(path, bytes);
    return bytes;
}

QByteArray ReadOneLineName(const QByteArray& line)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] != '\\' || i + 1 == line.size()) {
            bytes.append(line[i]);
        } else if (line[i + 1] == 'n') {
            bytes.append('\n');
            ++i;
        } else if (line[i + 1] == 'x' && i + 3 < line.size()) {
            bytes.append(char(line.mid(i + 2, 2).toInt(nullptr, 16)));
            i += 3;
        } else if (line[i + 1] == 'u' && i + 5 < line.size()) {
            bytes.append(QString(QChar(char16_t(line.mid(i + 2, 4).toUInt(nullptr, 16)))).toUtf8());
            i += 5;
        } else if (line[i + 1] == 'U' && i + 9 < line.size()) {
            const char32_t c = char32_t(line.mid(i + 2, 8).toUInt(nullptr, 16));
            bytes.append(QString::fromUcs4(&c, 1).toUtf8());
            i += 9;
        } else {
            bytes.append(line[++i]);
        }
    }
    return bytes;
}

QStringList UnicodeLines(const QString& text)
{
    const auto ends = [](char16_t u) {
        return u == u'\n' || u == u'\r' || u == 0x0B || u == 0x0C || (u >= 0x1C && u <= 0x1E) || u == 0x85
               || u == 0x2028 || u == 0x2029;
    };
    QStringList lines;
    qsizetype begin = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!ends(text[i].unicode()))
            continue;
        lines << text.mid(begin, i - begin);
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        begin = i + 1;
    }
    if (begin < text.size())
        lines << text.mid(begin);
    return lines;
}

bool WriteBytes(const QByteArray& path, const QByteArray& content, unsigned mode)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode_t(mode));
    if (fd < 0)
        return false;
    const bool written = ::write(fd, content.constData(), std::size_t(content.size())) == content.size();
    return ::close(fd) == 0 && written;
}

struct stat LstatOf(const QByteArray& path)
{
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        st = {};
    return st;
}

QByteArray LinkText(const QByteArray& path)
{
    char buffer[4096];
    const ssize_t n = ::readlink(path.constData(), buffer, sizeof buffer);
    return n < 0 ? QByteArray("<no link>") : QByteArray(buffer, n);
}

void RemoveBytesTree(const QByteArray& path)
{
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return;
    if (!S_ISDIR(st.st_mode)) {
        ::unlink(path.constData());
        return;
    }
    ::chmod(path.constData(), 0700);
    for (const QByteArray& name : FolderEntries(path))
        RemoveBytesTree(path + '/' + name);
    ::rmdir(path.constData());
}

} // namespace testutil
