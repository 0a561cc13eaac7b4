#pragma once

// Reading INI files with the rules of the Windows profile functions: section
// and key names compared without case, the first section and the first key
// of a name win, names and values trimmed of surrounding blanks, a value
// taken whole (no splitting at commas, no escapes) less one pair of
// enclosing quotes, lines that begin with ";" ignored. The text is UTF-16
// or UTF-8 by its byte-order mark, otherwise UTF-8 when valid, else the
// Windows Western code page (1252). The file is read once, at construction;
// a missing or unreadable file reads as empty (LoadError tells which). Const
// methods may be called from any thread.

#include <QString>
#include <QStringList>
#include <QVector>

class TIniFile
{
public:
    explicit TIniFile(const QString& fileName);

    QString FileName() const { return fileName; }
    // 0 when the file was read, else the Windows error code of the failure
    // (ERROR_FILE_NOT_FOUND for a missing file).
    int LoadError() const { return loadError; }
    // The whole text as decoded (up to kMaxBytes of the file).
    const QString& Text() const { return text; }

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
    int loadError = 0;
    QString text;
    QVector<sSection> sections;
};
