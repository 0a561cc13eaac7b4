#include "platform/IniFile.h"

#include <QFile>
#include <QStringDecoder>

namespace {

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
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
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
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QString text = DecodeIniText(file.read(kMaxBytes));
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
