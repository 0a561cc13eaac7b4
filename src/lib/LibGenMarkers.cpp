#include "lib/LibGenMarkers.h"

#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"

namespace {

QString ClosingFor(const QString& open, const QString& close)
{
    if (!close.isEmpty())
        return close;
    QString derived = open;
    derived.insert(open.isEmpty() ? 0 : 1, QLatin1Char('/'));
    return derived;
}

} // namespace

QString EncloseInTag(const QString& text, const QString& openTag, const QString& closeTag)
{
    return openTag + text + ClosingFor(openTag, closeTag);
}

QString ExtractValueStr(const QString& text, const QString& openMarker, const QString& closeMarker)
{
    const QString close = ClosingFor(openMarker, closeMarker);
    const QString details = openMarker + QStringLiteral("...") + close;
    const qsizetype open = openMarker.isEmpty() || text.isEmpty() ? -1 : text.indexOf(openMarker);
    if (open < 0)
        throw ExceptionEx(QStringLiteral("LibGen.cpp"), 3160, QStringLiteral("ExtractValueStr"),
                          QStringLiteral("No Match"), eLogLevel::Warning, details, -1);
    const qsizetype from = open + openMarker.size();
    const qsizetype end = text.indexOf(close, from);
    if (end < 0)
        throw ExceptionEx(QStringLiteral("LibGen.cpp"), 3167, QStringLiteral("ExtractValueStr"),
                          QStringLiteral("No Match"), eLogLevel::Warning, details, -1);
    return text.mid(from, end - from);
}

void XorWithKey(QByteArray& data, const QByteArray& key, int offset)
{
    if (data.isEmpty() || key.isEmpty())
        return;
    const qsizetype keyLength = key.size();
    qsizetype p = offset >= 0 ? offset % keyLength : 0;
    char* bytes = data.data(); // detaches a shared string first
    for (qsizetype i = 0; i < data.size(); ++i) {
        bytes[i] = static_cast<char>(bytes[i] ^ key[p]);
        if (++p == keyLength)
            p = 0;
    }
}
