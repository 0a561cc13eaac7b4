#include "platform/FileNameCodec.h"

#include <cstdint>
#include <cstring>

#include "platform/WinError.h"

namespace {

constexpr char16_t kEscapeBase = 0xDC00;
constexpr char16_t kFirstEscape = 0xDC80;
constexpr char16_t kLastEscape = 0xDCFF;

bool IsTrail(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// Length of the valid UTF-8 sequence at p, whose lead byte is not ASCII, with
// its code point; 0 when the bytes there are no valid sequence (a stray
// trail byte, a cut or overlong sequence, an encoded surrogate, a value
// beyond U+10FFFF). Encoded surrogates must stay invalid: decoded, they would
// be read back as escaped bytes.
int ValidSequence(const unsigned char* p, const unsigned char* end, char32_t& cp)
{
    const unsigned c = p[0];
    const std::ptrdiff_t left = end - p;
    if (c >= 0xC2 && c <= 0xDF) {
        if (left < 2 || !IsTrail(p[1]))
            return 0;
        cp = char32_t(((c & 0x1F) << 6) | (p[1] & 0x3F));
        return 2;
    }
    if (c >= 0xE0 && c <= 0xEF) {
        const unsigned low = c == 0xE0 ? 0xA0 : 0x80;  // shorter forms are overlong
        const unsigned high = c == 0xED ? 0x9F : 0xBF; // ED A0..BF are surrogates
        if (left < 3 || p[1] < low || p[1] > high || !IsTrail(p[2]))
            return 0;
        cp = char32_t(((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        const unsigned low = c == 0xF0 ? 0x90 : 0x80;
        const unsigned high = c == 0xF4 ? 0x8F : 0xBF; // nothing beyond U+10FFFF
        if (left < 4 || p[1] < low || p[1] > high || !IsTrail(p[2]) || !IsTrail(p[3]))
            return 0;
        cp = char32_t(((c & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F));
        return 4;
    }
    return 0;
}

bool IsEscape(char16_t u)
{
    return u >= kFirstEscape && u <= kLastEscape;
}

// Calls onLone(index, unit) for each surrogate of the text that is not half
// of a pair; true when there was none.
template <class Fn>
bool ForEachLoneSurrogate(QStringView text, Fn&& onLone)
{
    bool none = true;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        if (!QChar::isSurrogate(u))
            continue;
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            ++i;
            continue;
        }
        none = false;
        onLone(i, u);
    }
    return none;
}

bool Refuse(QByteArray& bytes)
{
    bytes.clear();
    SetLastError(ERROR_INVALID_NAME);
    return false;
}

} // namespace

QString DecodeFileName(const char* bytes, qsizetype size)
{
    if (size <= 0)
        return QString();
    // No sequence gives more UTF-16 units than it has bytes.
    QString text(size, Qt::Uninitialized);
    auto* const begin = reinterpret_cast<char16_t*>(text.data());
    char16_t* out = begin;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    const auto* const end = p + size;
    while (p < end) {
        // Names are mostly ASCII: eight bytes at a time while they are.
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            if ((word & 0x8080808080808080ull) != 0)
                break;
            for (int k = 0; k < 8; ++k)
                out[k] = p[k];
            out += 8;
            p += 8;
        }
        if (p == end)
            break;
        const unsigned char c = *p;
        if (c < 0x80) {
            *out++ = c;
            ++p;
            continue;
        }
        char32_t cp = 0;
        const int length = ValidSequence(p, end, cp);
        if (length == 0) {
            *out++ = char16_t(kEscapeBase + c);
            ++p;
        } else if (cp >= 0x10000) {
            *out++ = QChar::highSurrogate(cp);
            *out++ = QChar::lowSurrogate(cp);
            p += length;
        } else {
            *out++ = char16_t(cp);
            p += length;
        }
    }
    text.truncate(out - begin);
    return text;
}

bool EncodeFileName(QStringView text, QByteArray& bytes)
{
    bool nul = false;
    for (QChar c : text)
        nul = nul || c.unicode() == 0;
    if (nul)
        return Refuse(bytes);
    bool refused = false;
    const bool plain = ForEachLoneSurrogate(text, [&](qsizetype, char16_t u) { refused = refused || !IsEscape(u); });
    if (refused)
        return Refuse(bytes);
    // At most three bytes a unit (a pair gives four for two units). The bytes
    // are written in place: a caller that encodes path after path into one
    // array reuses its capacity.
    bytes.resize(text.size() * 3);
    char* const begin = bytes.data();
    char* out = begin;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x80) {
            *out++ = char(u);
        } else if (u < 0x800) {
            *out++ = char(0xC0 | (u >> 6));
            *out++ = char(0x80 | (u & 0x3F));
        } else if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            const char32_t cp = QChar::surrogateToUcs4(u, text[++i].unicode());
            *out++ = char(0xF0 | (cp >> 18));
            *out++ = char(0x80 | ((cp >> 12) & 0x3F));
            *out++ = char(0x80 | ((cp >> 6) & 0x3F));
            *out++ = char(0x80 | (cp & 0x3F));
        } else if (IsEscape(u)) {
            *out++ = char(u - kEscapeBase);
        } else {
            *out++ = char(0xE0 | (u >> 12));
            *out++ = char(0x80 | ((u >> 6) & 0x3F));
            *out++ = char(0x80 | (u & 0x3F));
        }
    }
    bytes.truncate(out - begin);
    // Escaped bytes that together make valid UTF-8 ("\xC3\xA9") would come
    // back as another text ("é"): that text names another file.
    if (!plain && DecodeFileName(bytes) != text)
        return Refuse(bytes);
    return true;
}

bool HasEscapedBytes(QStringView text)
{
    return !ForEachLoneSurrogate(text, [](qsizetype, char16_t) {});
}

QString DisplayFileName(const QString& text)
{
    QString shown = text;
    ForEachLoneSurrogate(text, [&](qsizetype i, char16_t) { shown[i] = QChar::ReplacementCharacter; });
    return shown;
}

QString FileNameForLog(const QString& text)
{
    QString logged;
    qsizetype copied = 0;
    const bool plain = ForEachLoneSurrogate(text, [&](qsizetype i, char16_t u) {
        logged += QStringView(text).mid(copied, i - copied);
        if (IsEscape(u))
            logged += QStringLiteral("\\x") + QString::number(u - kEscapeBase, 16).toUpper();
        else
            logged += QStringLiteral("\\u") + QString::number(u, 16).toUpper();
        copied = i + 1;
    });
    if (plain)
        return text;
    logged += QStringView(text).mid(copied);
    return logged;
}

bool ShowsAnotherText(char32_t c)
{
    if (c >= 0xE0000 && c <= 0xE007F)
        return true;
    const QChar::Category category = QChar::category(c);
    return category == QChar::Other_Format || category == QChar::Separator_Line
           || category == QChar::Separator_Paragraph;
}

QString OneLineName(const QString& text)
{
    // Below U+007F the controls and the backslash are escaped; above it the
    // C1 controls, the characters that make a line show another text (the
    // format characters, and the line and paragraph separators, which a
    // reader of Unicode lines takes for line ends) and the surrogates, whose
    // pairs are looked at below.
    const auto plain = [](char16_t u) {
        return u < 0x7F ? u >= 0x20 && u != u'\\'
                        : u >= 0xA0 && !QChar::isSurrogate(u) && !ShowsAnotherText(u);
    };
    // The units and their count taken once: the category of a character is
    // looked up by a call, after which the text would be read again at each
    // unit, and a plain name (most are ASCII) is scanned as fast as before.
    const QChar* const units = text.constData();
    const qsizetype size = text.size();
    qsizetype first = 0;
    while (first < size && plain(units[first].unicode()))
        ++first;
    if (first == size)
        return text;
    QString shown = text.left(first);
    shown.reserve(size + 16);
    const auto hex = [&shown](unsigned value, int digits) {
        shown += QString::number(value, 16).rightJustified(digits, u'0');
    };
    for (qsizetype i = first; i < size; ++i) {
        const char16_t u = units[i].unicode();
        if (plain(u)) {
            shown += QChar(u);
        } else if (u == u'\\') {
            shown += QStringLiteral("\\\\");
        } else if (u == u'\n') {
            shown += QStringLiteral("\\n");
        } else if (u < 0x80) {
            shown += QStringLiteral("\\x");
            hex(u, 2);
        } else if (!QChar::isSurrogate(u)) {
            // "\xhh" is a byte that is not UTF-8: a character is "\uhhhh".
            shown += QStringLiteral("\\u");
            hex(u, 4);
        } else if (QChar::isHighSurrogate(u) && i + 1 < size && units[i + 1].isLowSurrogate()) {
            // A character beyond the first plane: "\Uhhhhhhhh" when it
            // would show another text.
            const char32_t c = QChar::surrogateToUcs4(u, units[++i].unicode());
            if (ShowsAnotherText(c)) {
                shown += QStringLiteral("\\U");
                hex(unsigned(c), 8);
            } else {
                shown += QChar(u);
                shown += units[i];
            }
        } else if (IsEscape(u)) {
            shown += QStringLiteral("\\x");
            hex(unsigned(u - kEscapeBase), 2);
        } else {
            shown += QStringLiteral("\\u");
            hex(u, 4);
        }
    }
    return shown;
}

QString ForeignTextForLog(const QString& text, bool keepLineEnds)
{
    QString logged;
    const QString named = FileNameForLog(text);
    // Whole characters: the lone surrogates are escaped already, so a
    // surrogate left is half of a pair.
    for (qsizetype i = 0; i < named.size(); ++i) {
        char32_t c = named[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < named.size() && named[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(named[i].unicode(), named[i + 1].unicode());
            ++i;
        }
        const auto hex = [c](int digits) {
            return QString::number(uint(c), 16).rightJustified(digits, u'0').toUpper();
        };
        if (QChar::category(c) == QChar::Other_Control && !(keepLineEnds && c == u'\n'))
            logged += QStringLiteral("\\x") + hex(2);
        else if (ShowsAnotherText(c))
            logged += c > 0xFFFF ? QStringLiteral("\\U") + hex(8) : QStringLiteral("\\u") + hex(4);
        else
            logged += QStringView(named).mid(c > 0xFFFF ? i - 1 : i, c > 0xFFFF ? 2 : 1);
    }
    return logged;
}

QString PathFromUri(QByteArrayView uri)
{
    QByteArray text = uri.toByteArray().trimmed();
    // A query or a fragment names nothing on the disk; "#" and "?" in a name
    // come escaped.
    for (const char mark : {'?', '#'}) {
        const qsizetype at = text.indexOf(mark);
        if (at >= 0)
            text.truncate(at);
    }
    const qsizetype colon = text.indexOf(':');
    if (colon <= 0)
        return QString();
    const QByteArray scheme = text.left(colon).toLower();
    QByteArray rest = text.mid(colon + 1);
    if (scheme == "file") {
        if (rest.startsWith("//")) {
            const qsizetype slash = rest.indexOf('/', 2);
            const QByteArray host = rest.mid(2, slash < 0 ? -1 : slash - 2);
            if (slash < 0 || (!host.isEmpty() && host.toLower() != "localhost"))
                return QString();
            rest = rest.mid(slash);
        }
        if (!rest.startsWith('/'))
            return QString();
        return DecodeFileName(QByteArray::fromPercentEncoding(rest));
    }
    if (scheme == "smb" && rest.startsWith("//") && rest.size() > 2) {
        // A user name before the server ("smb://ann@nas/...") is how the
        // desktop logged in, not where the share is.
        const qsizetype end = rest.indexOf('/', 2);
        const qsizetype at = rest.lastIndexOf('@', end < 0 ? -1 : end);
        if (at > 1)
            rest = "//" + rest.mid(at + 1);
        QByteArray name = QByteArray::fromPercentEncoding(rest.mid(2));
        while (name.endsWith('/'))
            name.chop(1);
        return name.isEmpty() ? QString() : QStringLiteral("smb://") + DecodeFileName(name);
    }
    return QString();
}
