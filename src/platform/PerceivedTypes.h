#pragma once

// What the system says a file extension is: one of the words "image",
// "video", "audio", "text" and "document", as the file classes of Windows
// register them (their "PerceivedType" values). On Linux the words come from
// the shared MIME database; tests give a fixed table of their own.

#include <vector>

#include <QString>

// One extension the system knows and its perceived type (empty when none).
struct sPerceivedType
{
    QString Extension; // with its dot, as the system spells it (".jpg")
    QString Type;
};

// A source of perceived types. Implementations are used on one thread at a
// time; the extension catalogue reads one once while it is built.
class TPerceivedTypeSource
{
public:
    virtual ~TPerceivedTypeSource() = default;
    // Every extension the source knows, in the order the caller is to take
    // them. An exception passes to the caller.
    virtual std::vector<sPerceivedType> PerceivedTypes() const = 0;
};

// The shared MIME database (QMimeDatabase): every extension of a file-name
// pattern "*.ext" (single extensions only, lower-cased, sorted, each once)
// with the kind of the MIME type that the database gives a file of that
// extension: "image", "video", "audio" and "text" for the top-level media
// types of those names, "document" for the office and page-description types
// (PDF, RTF, OpenDocument, the Microsoft Office formats), else empty.
// Without the database (no shared-mime-info installed) the list is empty.
class TMimePerceivedTypes : public TPerceivedTypeSource
{
public:
    std::vector<sPerceivedType> PerceivedTypes() const override;
};

// The perceived type word of a MIME type name, as TMimePerceivedTypes gives it.
QString PerceivedTypeOfMimeType(const QString& mimeType);
