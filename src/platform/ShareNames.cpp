#include "platform/ShareNames.h"

#include <arpa/inet.h>

#include "platform/FileNameCodec.h"

namespace {

bool IsAsciiLetterOrDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
}

// A label the resolver reads as a number: decimal digits, or "0x" and hex
// digits.
bool IsNumberLabel(QStringView label)
{
    QStringView digits = label;
    bool hex = false;
    if (digits.size() >= 2 && digits[0] == u'0' && (digits[1] == u'x' || digits[1] == u'X')) {
        digits = digits.mid(2);
        hex = true;
    }
    for (const QChar c : digits) {
        const char16_t u = c.unicode();
        const bool digit = (u >= u'0' && u <= u'9') || (hex && ((u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F')));
        if (!digit)
            return false;
    }
    return hex || !digits.isEmpty();
}

} // namespace

bool IsHostName(QStringView name)
{
    // The longest name the DNS carries.
    constexpr qsizetype kMaxName = 253;
    if (name.isEmpty() || name.size() > kMaxName + 2)
        return false;
    if (name.contains(u':')) {
        QStringView address = name;
        if (address.startsWith(u'[') && address.endsWith(u']'))
            address = address.mid(1, address.size() - 2);
        in6_addr parsed{};
        // A character beyond Latin-1 becomes "?", which no address holds.
        return inet_pton(AF_INET6, address.toLatin1().constData(), &parsed) == 1;
    }
    if (name.size() > kMaxName || name.startsWith(u'-'))
        return false;
    QStringView last;
    for (const QStringView label : name.split(u'.')) {
        if (label.isEmpty())
            return false;
        for (const QChar c : label)
            if (c != u'-' && !IsAsciiLetterOrDigit(c))
                return false;
        last = label;
    }
    if (!IsNumberLabel(last))
        return true;
    // Only the dotted form of an IPv4 address: four decimal numbers to 255,
    // none with a leading zero, which would be octal.
    in_addr parsed{};
    return inet_pton(AF_INET, name.toLatin1().constData(), &parsed) == 1;
}

bool IsShareName(QStringView name)
{
    if (name.isEmpty() || name == u"." || name == u"..")
        return false;
    // Whole characters: a format character beyond the first plane (a tag)
    // hides text too.
    for (const char32_t c : name.toUcs4()) {
        if (c == u'/' || c == u'\\')
            return false;
        if (QChar::category(c) == QChar::Other_Control || ShowsAnotherText(c))
            return false;
    }
    return true;
}

QString NamesForLog(const QStringList& names)
{
    // A hostile listing may leave out many: the first few say enough.
    constexpr qsizetype kMaxNames = 8;
    constexpr qsizetype kMaxChars = 200;
    QStringList shown;
    for (const QString& name : names.mid(0, kMaxNames))
        shown.append(u'"' + ForeignTextForLog(name.left(kMaxChars)) + u'"');
    QString details = QString::number(names.size()) + QStringLiteral(": ") + shown.join(QStringLiteral(", "));
    if (names.size() > kMaxNames)
        details += QStringLiteral(", ...");
    return details;
}
