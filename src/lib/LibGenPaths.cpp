#include "lib/LibGenPaths.h"

bool IsWpdPath(const QString& path)
{
    return !path.isEmpty() && path.front() == QChar(kWpdPathMarker);
}

QString GetPathTail(const QString& path, int n)
{
    if (n == 0)
        return path;
    if (n < 0)
        return QString();
    int seen = 0;
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (path[i] == QChar(PathDelim) && ++seen == n)
            return path.mid(i + 1, 99999);
    }
    return QString();
}

QString GetPathRoot(const QString& path)
{
    qsizetype from = -1;
    if (path.startsWith(kNetworkPathPrefix))
        from = kNetworkPathPrefix.size();
    else if (path.startsWith(QChar(PathDelim)))
        return QString(QChar(PathDelim));
    else if (IsWpdPath(path))
        from = 1;
    if (from < 0)
        return QString();
    const qsizetype sep = path.indexOf(QChar(PathDelim), from);
    return sep < 0 ? path : path.left(sep);
}

QString WithoutFinalDelimiter(QString path)
{
    while (path.size() > 1 && path.endsWith(QChar(PathDelim)))
        path.chop(1);
    return path;
}

QString ExtractLastPathName(const QString& path)
{
    QString text = path;
    if (text.isEmpty() || text.endsWith(QChar(PathDelim)))
        text.chop(1);
    const qsizetype sep = text.lastIndexOf(QChar(PathDelim));
    return sep < 0 ? text : text.mid(sep + 1);
}

int ComparePathNesting(const QString& first, const QString& second)
{
    QString a = first;
    QString b = second;
    if (!a.endsWith(QChar(PathDelim)))
        a += QChar(PathDelim);
    if (!b.endsWith(QChar(PathDelim)))
        b += QChar(PathDelim);
    if (a.size() < b.size())
        return b.startsWith(a) ? -1 : 0;
    if (b.size() < a.size())
        return a.startsWith(b) ? 1 : 0;
    return a == b ? 3 : 0;
}

QString JoinWithSeparator(const QString& first, const QString& second, QChar separator)
{
    if (second.isEmpty())
        return first;
    if (first.isEmpty())
        return QString();
    const bool endsWith = first.endsWith(separator);
    const bool beginsWith = second.startsWith(separator);
    if (endsWith && beginsWith)
        return first.left(first.size() - 1) + second;
    if (endsWith || beginsWith)
        return first + second;
    return first + separator + second;
}

QString JoinUrl(const QString& first, const QString& second)
{
    return JoinWithSeparator(first, second, QChar(UrlDelim));
}
