#pragma once

// Reading INI files with the rules of the Windows profile functions: section
// and key names compared without case, the first section and the first key
// of a name win, names and values trimmed of surrounding blanks, a value
// taken whole (no splitting at commas, no escapes) less one pair of
// enclosing quotes, lines that begin with ";" ignored. The text is UTF-16
// or UTF-8 by its byte-order mark, otherwise UTF-8 when valid, else Latin-1.
// The file is read once, at construction; a missing or unreadable file reads
// as empty. Const methods may be called from any thread.

#include <QString>
#include <QStringList>
#include <QVector>

class TIniFile
{
public:
    explicit TIniFile(const QString& fileName);

    QString FileName() const { return fileName; }

    // A section counts as present when it holds at least one key.
    bool SectionExists(const QString& section) const;
    // The key names of the section, in file order.
    QStringList ReadSection(const QString& section) const;
    bool ValueExists(const QString& section, const QString& ident) const;
    QString ReadString(const QString& section, const QString& ident, const QString& defaultValue) const;

    // Files larger than this are read up to it only.
    static constexpr qint64 kMaxBytes = 4 * 1024 * 1024;

private:
    struct sEntry
    {
        QString name;
        QString value;
    };
    struct sSection
    {
        QString name;
        QVector<sEntry> entries;
    };

    const sSection* Find(const QString& section) const;
    const sEntry* Find(const QString& section, const QString& ident) const;

    QString fileName;
    QVector<sSection> sections;
};
