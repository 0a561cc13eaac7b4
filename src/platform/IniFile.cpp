#include "platform/IniFile.h"

#include <algorithm>
#include <cstring>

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

bool IsAscii(const QByteArray& bytes)
{
    const char* p = bytes.constData();
    const char* const end = p + bytes.size();
    // Eight bytes at a time: none has its high bit.
    for (; end - p >= 8; p += 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        if ((word & 0x8080808080808080ull) != 0)
            return false;
    }
    for (; p < end; ++p)
        if (static_cast<unsigned char>(*p) >= 0x80)
            return false;
    return true;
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
    if (IsAscii(bytes))
        return QString::fromLatin1(bytes); // the usual start file: widened, nothing to decode
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    return utf8.hasError() ? FromWindows1252(bytes) : text;
}

QStringView Unquoted(QStringView value)
{
    if (value.size() >= 2) {
        const QChar q = value.front();
        if ((q == QLatin1Char('"') || q == QLatin1Char('\'')) && value.back() == q)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

// A hash of the name folded as a comparison without case folds it (simple
// case folding, code point by code point), so names that compare equal
// without case have equal hashes.
std::size_t FoldedHash(QStringView name, std::size_t seed)
{
    std::uint64_t hash = 0xCBF29CE484222325ull ^ seed;
    const qsizetype n = name.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = name[i].unicode();
        if (c < 0x80) {
            if (c >= u'A' && c <= u'Z')
                c += 0x20;
        } else {
            if (QChar::isHighSurrogate(c) && i + 1 < n && name[i + 1].isLowSurrogate())
                c = QChar::surrogateToUcs4(char16_t(c), name[++i].unicode());
            c = QChar::toCaseFolded(c);
        }
        hash = (hash ^ c) * 0x100000001B3ull;
    }
    return std::size_t(hash ^ (hash >> 32));
}

// Blanks as QChar::isSpace has them, the usual ones tested first.
bool IsBlank(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || (u >= 9 && u <= 13) || (u >= 0x80 && c.isSpace());
}

QStringView Trimmed(QStringView piece)
{
    qsizetype begin = 0;
    qsizetype end = piece.size();
    while (begin < end && IsBlank(piece[begin]))
        ++begin;
    while (end > begin && IsBlank(piece[end - 1]))
        --end;
    return piece.mid(begin, end - begin);
}

bool SameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

TIniFile::TIniFile(const QString& name) : fileName(name)
{
    const QByteArray bytes = ReadFileStart(fileName, kMaxBytes, loadError);
    if (loadError != 0)
        return;
    text = DecodeIniText(bytes);
    Parse();
}

template <class Same>
qint64 TIniFile::TNameIndex::Find(std::size_t hash, Same same) const
{
    if (slots.empty())
        return -1;
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const sSlot& slot = slots[i];
        if (slot.index < 0)
            return -1;
        if (slot.hash == std::uint32_t(hash) && same(std::uint32_t(slot.index)))
            return slot.index;
    }
}

void TIniFile::TNameIndex::Grow(std::size_t count)
{
    std::size_t size = slots.empty() ? 64 : slots.size();
    while (size < 2 * count)
        size *= 2;
    if (size == slots.size())
        return;
    // Placed again by the hashes kept in the slots.
    std::vector<sSlot> old(size);
    old.swap(slots);
    const std::size_t mask = slots.size() - 1;
    for (const sSlot& slot : old) {
        if (slot.index < 0)
            continue;
        std::size_t i = slot.hash & mask;
        while (slots[i].index >= 0)
            i = (i + 1) & mask;
        slots[i] = slot;
    }
}

template <class Same>
bool TIniFile::TNameIndex::Add(std::size_t hash, std::uint32_t index, Same same)
{
    if (2 * (used + 1) > slots.size())
        Grow(used + 1);
    const std::size_t mask = slots.size() - 1;
    std::size_t i = hash & mask;
    for (; slots[i].index >= 0; i = (i + 1) & mask) {
        if (slots[i].hash == std::uint32_t(hash) && same(std::uint32_t(slots[i].index)))
            return false;
    }
    slots[i] = {std::uint32_t(hash), std::int32_t(index)};
    ++used;
    return true;
}

TIniFile::sSpan TIniFile::SpanOf(QStringView piece) const
{
    return {std::uint32_t(piece.data() - text.constData()), std::uint32_t(piece.size())};
}

// Only the section headers are looked for here; names and values stay in
// the text, and a section's keys are read when first asked for.
void TIniFile::Parse()
{
    const QStringView all(text);
    sSection* current = nullptr; // null before the first section or in a repeated one
    qsizetype at = 0;
    const auto closeBody = [&](qsizetype end) {
        if (current)
            current->body = SpanOf(all.mid(current->body.at, end - current->body.at));
    };
    while (at < all.size()) {
        qsizetype end = all.indexOf(u'\n', at);
        if (end < 0)
            end = all.size();
        const qsizetype lineAt = at;
        at = end + 1;
        qsizetype first = lineAt;
        while (first < end && IsBlank(all[first]))
            ++first;
        if (first == end || all[first] != u'[')
            continue;
        const QStringView line = Trimmed(all.mid(first, end - first));
        closeBody(lineAt);
        current = nullptr;
        const qsizetype close = line.indexOf(u']');
        const QStringView name = Trimmed(line.mid(1, close < 0 ? -1 : close - 1));
        const auto index = std::uint32_t(sections.size());
        const auto same = [&](std::uint32_t other) { return SameName(View(sections[other].name), name); };
        if (!sectionIndex.Add(FoldedHash(name, 0), index, same))
            continue; // a repeated section is not read again
        current = &sections.emplace_back();
        current->name = SpanOf(name);
        current->body.at = std::uint32_t(std::min(at, all.size()));
    }
    closeBody(all.size());
}

void TIniFile::ReadKeys(const sSection& section) const
{
    const QStringView all = View(section.body);
    for (qsizetype at = 0; at < all.size();) {
        qsizetype end = all.indexOf(u'\n', at);
        if (end < 0)
            end = all.size();
        const QStringView line = Trimmed(all.mid(at, end - at)); // also drops the CR of CR LF
        at = end + 1;
        if (line.isEmpty() || line.front() == u';')
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QStringView key = Trimmed(line.left(eq));
        if (key.isEmpty())
            continue;
        const auto index = std::uint32_t(section.entries.size());
        const auto same = [&](std::uint32_t other) { return SameName(View(section.entries[other].name), key); };
        if (!section.keys.Add(FoldedHash(key, 0), index, same))
            continue; // the first key of a name wins
        section.entries.push_back({SpanOf(key), SpanOf(Unquoted(Trimmed(line.mid(eq + 1))))});
    }
}

const TIniFile::sSection* TIniFile::FindSection(const QString& section) const
{
    const qint64 index = sectionIndex.Find(FoldedHash(section, 0), [&](std::uint32_t other) {
        return SameName(View(sections[other].name), section);
    });
    if (index < 0)
        return nullptr;
    const sSection& found = sections[std::size_t(index)];
    std::call_once(found.read, [&] { ReadKeys(found); });
    return &found;
}

const TIniFile::sEntry* TIniFile::Find(const QString& section, const QString& ident) const
{
    const sSection* s = FindSection(section);
    if (!s)
        return nullptr;
    const qint64 e = s->keys.Find(FoldedHash(ident, 0),
                                  [&](std::uint32_t index) { return SameName(View(s->entries[index].name), ident); });
    return e < 0 ? nullptr : &s->entries[std::size_t(e)];
}

bool TIniFile::SectionExists(const QString& section) const
{
    const sSection* s = FindSection(section);
    return s && !s->entries.empty();
}

QStringList TIniFile::ReadSection(const QString& section) const
{
    QStringList names;
    if (const sSection* s = FindSection(section)) {
        names.reserve(qsizetype(s->entries.size()));
        for (const sEntry& e : s->entries)
            names.append(View(e.name).toString());
    }
    return names;
}

bool TIniFile::ValueExists(const QString& section, const QString& ident) const
{
    return Find(section, ident) != nullptr;
}

QString TIniFile::ReadString(const QString& section, const QString& ident, const QString& defaultValue) const
{
    const sEntry* e = Find(section, ident);
    return e ? View(e->value).toString() : defaultValue;
}
