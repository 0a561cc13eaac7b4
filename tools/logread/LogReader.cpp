#include "logread/LogReader.h"

#include <QRegularExpression>

#include "logread/ScrambleDecode.h"

namespace logread {

namespace {

constexpr char16_t kOpen[3] = {0x1A8D, 0xDC6D, 0x8897};
constexpr char16_t kClose[3] = {0x8897, 0xDC6D, 0x1A8D};

bool At(const char16_t* units, std::size_t count, std::size_t pos, const char16_t (&marker)[3])
{
    return pos + 3 <= count && units[pos] == marker[0] && units[pos + 1] == marker[1] && units[pos + 2] == marker[2];
}

// The entries of the units after the byte-order mark.
sLogRead ReadUnits(const std::vector<char16_t>& units, bool scrambled)
{
    sLogRead out;
    const std::size_t count = units.size();

    if (!scrambled) {
        const QString text(reinterpret_cast<const QChar*>(units.data()), qsizetype(count));
        static const QRegularExpression head(QStringLiteral("(?:^|(?<=\r\n\r\n))\\[[A-Za-z?]+\\]  Id:\\d+ \\("));
        std::vector<qsizetype> starts;
        for (auto it = head.globalMatch(text); it.hasNext();)
            starts.push_back(it.next().capturedStart());
        if (!text.isEmpty() && (starts.empty() || starts.front() != 0)) {
            out.error = QStringLiteral("text before the first entry");
            return out;
        }
        for (std::size_t k = 0; k < starts.size(); ++k) {
            const qsizetype end = k + 1 < starts.size() ? starts[k + 1] : text.size();
            QString entry = text.mid(starts[k], end - starts[k]);
            if (!entry.endsWith(QStringLiteral("\r\n\r\n"))) {
                out.error = QStringLiteral("entry without its line break");
                out.cut = k + 1 == starts.size();
                return out;
            }
            entry.chop(2);
            out.entries.push_back(entry);
        }
        out.ok = true;
        return out;
    }

    std::size_t pos = 0;
    while (pos < count) {
        if (!At(units.data(), count, pos, kOpen)) {
            out.error = QStringLiteral("no opening marker at unit %1").arg(pos);
            return out;
        }
        if (pos + 5 > count) {
            out.error = QStringLiteral("record cut short");
            out.cut = true;
            return out;
        }
        const std::size_t n = std::uint16_t(units[pos + 3] ^ units[pos + 4]);
        const std::size_t closeAt = pos + 3 + n + 2;
        if (!At(units.data(), count, closeAt, kClose)) {
            out.error = QStringLiteral("no closing marker at unit %1").arg(closeAt);
            out.cut = closeAt + 3 > count;
            return out;
        }
        // Raw units: fromUtf16 would take a leading 0xFEFF or 0xFFFE for a byte-order mark.
        QString text = Unscramble(QString(reinterpret_cast<const QChar*>(units.data() + pos + 3), qsizetype(n + 2)));
        if (!text.endsWith(QStringLiteral("\r\n"))) {
            out.error = QStringLiteral("record without its line break");
            return out;
        }
        text.chop(2);
        out.entries.push_back(text);
        pos = closeAt + 3;
    }
    out.ok = true;
    return out;
}

} // namespace

sLogRead ReadLog(const QByteArray& bytes, bool scrambled)
{
    if (bytes.size() < 2 || quint8(bytes[0]) != 0xFF || quint8(bytes[1]) != 0xFE) {
        sLogRead out;
        out.error = QStringLiteral("no byte-order mark");
        return out;
    }
    // A log cut inside a unit: its whole units are read, and the cut is told.
    std::vector<char16_t> units(std::size_t(bytes.size() - 2) / 2);
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = char16_t(quint8(bytes[qsizetype(2 + 2 * i)]) | (quint8(bytes[qsizetype(3 + 2 * i)]) << 8));
    sLogRead out = ReadUnits(units, scrambled);
    if (out.ok && bytes.size() % 2 != 0) {
        out.ok = false;
        out.error = QStringLiteral("odd number of bytes");
        out.cut = true;
    }
    return out;
}

sLogRead ReadAnyLog(const QByteArray& bytes)
{
    const bool scrambled = bytes.size() >= 8 && quint8(bytes[2]) == (kOpen[0] & 0xFF)
                           && quint8(bytes[3]) == (kOpen[0] >> 8) && quint8(bytes[4]) == (kOpen[1] & 0xFF)
                           && quint8(bytes[5]) == (kOpen[1] >> 8) && quint8(bytes[6]) == (kOpen[2] & 0xFF)
                           && quint8(bytes[7]) == (kOpen[2] >> 8);
    return ReadLog(bytes, scrambled);
}

sLogEntry ParseEntry(const QString& text)
{
    sLogEntry e;
    static const QRegularExpression head(QStringLiteral(
        "^\\[([A-Za-z?]+)\\]  Id:(\\d+) \\(\\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\+\\d+s\\)"
        "(?:  Th:0x([0-9A-F]+)\\((\\d+)\\)  File:\"([^\"]*)\"  Ln:(-?\\d+)  Fct:\"([^\"]*)\")?\r\nDesc: ([^\r]*)\r\n"));
    const auto m = head.match(text);
    if (!m.hasMatch())
        return e;
    e.level = m.captured(1);
    e.id = m.captured(2).toInt();
    e.hasThread = m.capturedLength(3) > 0;
    if (e.hasThread) {
        e.threadId = m.captured(3).toUInt(nullptr, 16);
        if (e.threadId != m.captured(4).toUInt())
            e.id = -1; // the two forms of the thread id disagree
        e.file = m.captured(5);
        e.line = m.captured(6).toInt();
        e.function = m.captured(7);
    }
    e.description = m.captured(8);
    return e;
}

} // namespace logread
