#include "devices/Zip.h"

int GetArchiveType(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0 || fileName.indexOf(u'/', dot) >= 0)
        return 0;
    const qsizetype length = fileName.size() - dot;
    if (length < 3 || length > 5)
        return 0;
    // "|.ext|" looked up in each list, so ".ta" does not match ".tar".
    const QString key = u'|' + fileName.mid(dot).toLower() + u'|';
    static const QString kWritable = QStringLiteral("|.7z|.tar|.xz|.wim|.zip|.cb7|.cbt|.cbz|");
    static const QString kReadOnly = QStringLiteral("|.ar|.arj|.gz|.bz2|.cab|.dmg|.iso|.lzh|.lzma|.msi|.rar|.cbr|");
    if (kWritable.contains(key))
        return 1;
    if (kReadOnly.contains(key))
        return 2;
    return 0;
}
