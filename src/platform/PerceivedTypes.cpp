#include "platform/PerceivedTypes.h"

#include <map>

#include <QMimeDatabase>
#include <QMimeType>

namespace {

// Office and page-description formats: what Windows registers as "document".
const char* const kDocumentPrefixes[] = {
    "application/vnd.oasis.opendocument.",
    "application/vnd.openxmlformats-officedocument.",
    "application/vnd.ms-word",
    "application/vnd.ms-excel",
    "application/vnd.ms-powerpoint",
};

const char* const kDocumentTypes[] = {
    "application/pdf",
    "application/rtf",
    "application/msword",
    "application/msword-template",
};

// A pattern "*.ext" whose extension a file-name lookup can reach: one
// extension, nothing of a wider pattern left in it.
bool IsSingleExtension(const QString& suffix)
{
    if (suffix.isEmpty())
        return false;
    for (const QChar c : suffix) {
        if (c == u'.' || c == u'*' || c == u'?' || c == u'[' || c == u']' || c == u'/' || c.isSpace())
            return false;
    }
    return true;
}

} // namespace

QString PerceivedTypeOfMimeType(const QString& mimeType)
{
    static const struct
    {
        const char* Prefix;
        const char* Type;
    } kMediaTypes[] = {
        {"image/", "image"},
        {"video/", "video"},
        {"audio/", "audio"},
        {"text/", "text"},
    };
    for (const auto& media : kMediaTypes) {
        if (mimeType.startsWith(QLatin1String(media.Prefix)))
            return QLatin1String(media.Type);
    }
    for (const char* type : kDocumentTypes) {
        if (mimeType == QLatin1String(type))
            return QStringLiteral("document");
    }
    for (const char* prefix : kDocumentPrefixes) {
        if (mimeType.startsWith(QLatin1String(prefix)))
            return QStringLiteral("document");
    }
    return QString();
}

std::vector<sPerceivedType> TMimePerceivedTypes::PerceivedTypes() const
{
    const QMimeDatabase db;
    // Each extension once and in order, as the registry lists its file classes.
    std::map<QString, QString> types;
    const QList<QMimeType> all = db.allMimeTypes();
    for (const QMimeType& mime : all) {
        const QStringList suffixes = mime.suffixes();
        for (const QString& suffix : suffixes) {
            if (!IsSingleExtension(suffix))
                continue;
            const QString extension = QLatin1Char('.') + suffix.toLower();
            if (types.find(extension) != types.end())
                continue;
            // Several types may claim one extension (".ts": MPEG transport
            // streams and Qt translations): the one the database picks for a
            // file of that name decides, as a file manager would show it.
            const QMimeType picked = db.mimeTypeForFile(QStringLiteral("x") + extension, QMimeDatabase::MatchExtension);
            types.emplace(extension, PerceivedTypeOfMimeType(picked.name()));
        }
    }

    std::vector<sPerceivedType> out;
    out.reserve(types.size());
    for (auto& [extension, type] : types)
        out.push_back(sPerceivedType{extension, type});
    return out;
}
