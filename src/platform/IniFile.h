#pragma once

// Reading INI files with the rules of the Windows profile functions: section
// and key names compared without case, the first section and the first key
// of a name win, names and values trimmed of surrounding blanks, a value
// taken whole (no splitting at commas, no escapes) less one pair of
// enclosing quotes, lines that begin with ";" ignored. The text is UTF-16
// or UTF-8 by its byte-order mark, otherwise UTF-8 when valid, else the
// Windows Western code page (1252). The file is read once, at construction;
// a missing or unreadable file reads as empty (LoadError tells which).
// Sections and keys are found through hashes of their case-folded names; a
// section's keys are indexed when the first of them is asked for. Const
// methods may be called from any thread.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include <QString>
#include <QStringList>
#include <QStringView>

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
    // A piece of the text: a name or a value.
    struct sSpan
    {
        std::uint32_t at = 0;
        std::uint32_t length = 0;
    };
    struct sEntry
    {
        sSpan name;
        sSpan value;
    };
    // Sections and keys found by a hash of their folded names; a slot holds
    // the low bits of the hash and the index of the section or entry.
    class TNameIndex
    {
    public:
        // The index whose slot has hash and for which same(index) holds; -1.
        template <class Same>
        qint64 Find(std::size_t hash, Same same) const;
        // Adds index unless an index with hash for which same holds is
        // there already; false then.
        template <class Same>
        bool Add(std::size_t hash, std::uint32_t index, Same same);

    private:
        void Grow(std::size_t count);

        struct sSlot
        {
            std::uint32_t hash = 0;
            std::int32_t index = -1; // -1: free
        };
        std::vector<sSlot> slots; // a power of two, at most half full
        std::size_t used = 0;
    };
    // A section: its name and the lines that follow its header up to the
    // next one. Its keys are read, once, when the first of them is asked
    // for: reading a large file costs little more than decoding it, and a
    // section's index is small enough to stay in the cache while it is made.
    struct sSection
    {
        sSpan name;
        sSpan body;
        mutable std::once_flag read;
        mutable std::vector<sEntry> entries; // first key of each name, in file order
        mutable TNameIndex keys;
    };

    QStringView View(sSpan span) const { return QStringView(text).mid(span.at, span.length); }
    sSpan SpanOf(QStringView piece) const;
    void Parse();
    // The section with its keys read; null when there is none of the name.
    const sSection* FindSection(const QString& section) const;
    const sEntry* Find(const QString& section, const QString& ident) const;
    void ReadKeys(const sSection& section) const;

    QString fileName;
    int loadError = 0;
    QString text;
    std::deque<sSection> sections; // in place: their once flags never move
    TNameIndex sectionIndex;
};
