#include "platform/IniFile.h"

#include <unistd.h>

#include <QFile>
#include <QStringDecoder>

#include "platform/FileAccess.h"
#include "platform/WinError.h"

namespace {

// Code page 1252 is Latin-1 but for 0x80 to 0x9F; the five bytes it leaves
// undefined keep their Latin-1 (control) meaning, as Windows maps them.
QString FromWindows1252(const QByteArray& bytes)
{
    static const char16_t kHigh[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char c : bytes) {
        const unsigned char b = static_cast<unsigned char>(c);
        *out++ = (b >= 0x80 && b < 0xA0) ? QChar(kHigh[b - 0x80]) : QChar(b);
    }
    return text;
}

QString DecodeIniText(const QByteArray& bytes)
{
    if (bytes.startsWith("\xFF\xFE"))
        return QString(reinterpret_cast<const QChar*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    if (bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(QStringDecoder::Utf16BE);
        return decoder(bytes.mid(2));
    }
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    return utf8.hasError() ? FromWindows1252(bytes) : text;
}

QString Unquoted(const QString& value)
{
    if (value.size() >= 2) {
        const QChar q = value.front();
        if ((q == QLatin1Char('"') || q == QLatin1Char('\'')) && value.back() == q)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

TIniFile::TIniFile(const QString& name) : fileName(name)
{
    TFileHandle fd(OpenFileEx(fileName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING));
    if (!fd.IsOpen()) {
        loadError = GetLastError(); // a folder, device or pipe is refused, never waited on
        return;
    }
    QFile file;
    if (!file.open(fd.Get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        loadError = ERROR_IO_DEVICE;
        return;
    }
    fd.Release(); // the file closes it
    const QByteArray bytes = file.read(kMaxBytes);
    if (file.error() != QFileDevice::NoError) {
        loadError = ERROR_IO_DEVICE;
        return;
    }
    text = DecodeIniText(bytes);
    sSection* current = nullptr;
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        line = line.trimmed(); // also drops the CR of CR LF
        if (line.isEmpty() || line.front() == QLatin1Char(';'))
            continue;
        if (line.front() == QLatin1Char('[')) {
            const qsizetype close = line.indexOf(QLatin1Char(']'));
            const QString section = line.mid(1, close < 0 ? -1 : close - 1).trimmed().toString();
            if (Find(section)) {
                current = nullptr; // a repeated section is not read again
            } else {
                sections.append({section, {}});
                current = &sections.last();
            }
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!current || eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed().toString();
        if (key.isEmpty())
            continue;
        bool seen = false;
        for (const sEntry& e : current->entries)
            seen = seen || SameName(e.name, key);
        if (!seen)
            current->entries.append({key, Unquoted(line.mid(eq + 1).trimmed().toString())});
    }
}

const TIniFile::sSection* TIniFile::Find(const QString& section) const
{
    for (const sSection& s : sections)
        if (SameName(s.name, section))
            return &s;
    return nullptr;
}

const TIniFile::sEntry* TIniFile::Find(const QString& section, const QString& ident) const
{
    const sSection* s = Find(section);
    if (!s)
        return nullptr;
    for (const sEntry& e : s->entries)
        if (SameName(e.name, ident))
            return &e;
    return nullptr;
}

bool TIniFile::SectionExists(const QString& section) const
{
    const sSection* s = Find(section);
    return s && !s->entries.isEmpty();
}

QStringList TIniFile::ReadSection(const QString& section) const
{
    QStringList names;
    if (const sSection* s = Find(section))
        for (const sEntry& e : s->entries)
            names.append(e.name);
    return names;
}

bool TIniFile::ValueExists(const QString& section, const QString& ident) const
{
    return Find(section, ident) != nullptr;
}

QString TIniFile::ReadString(const QString& section, const QString& ident, const QString& defaultValue) const
{
    const sEntry* e = Find(section, ident);
    return e ? e->value : defaultValue;
}
