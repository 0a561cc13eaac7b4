#pragma once

// Texts of the user interface by numeric id. Two sources hold them: the
// program's own string table (English, compiled in) and the language
// libraries "Lang" + code + "x32.dll" of one folder, each a shared library
// that holds only its string table (app/LangTable.h). TLang lists the valid
// libraries of its folder, loads the chosen one and answers each lookup from
// the sources its mode names. A text is stored as its UTF-8 bytes, each byte
// held as the character of the source's code page (a library's id 8, 1252
// for the own table); a lookup reverses that. There is no process-wide code
// page: each source reads with its own.
//
// Thread safety: lookups only read; loading a library and changing the mode
// happen on the main thread (start-up, the language choice) and take no
// lock.

#include <cstddef>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

#include "platform/DynLibrary.h"

class TLang
{
public:
    // Source modes.
    static constexpr unsigned kNotDefined = 0;
    static constexpr unsigned kOnlyMsgId = 1;
    static constexpr unsigned kOnlyDll = 2;
    static constexpr unsigned kOnlyLocal = 3;
    static constexpr unsigned kLocalIfNotInDll = 4;

    // Stores the folder and the tag that id 2 must equal, then lists the
    // folder's libraries, sorted by language name without case.
    TLang(const QString& folder, const QString& appTag);
    ~TLang();
    TLang(const TLang&) = delete;
    TLang& operator=(const TLang&) = delete;

    // 1 always; 2 with a library loaded; 3 when the own table carries the
    // marker and the tag; 4 when either holds. False and no change otherwise.
    bool SetLangSource(unsigned mode);
    unsigned GetLangSource() const { return sourceMode_; }

    // Loads the library of the list's line index; false (the previous library
    // kept) for an index out of range or a library that does not load. Ids 8
    // and 10 missing (or not numbers) are logged; the library still loads.
    bool LoadDll(int index);
    // The first line whose file name is exactly fileName, loaded; its index,
    // or -1.
    int LoadDllByFileName(const QString& fileName);

    int GetLangCount() const { return static_cast<int>(langList_.size()); }
    // Empty for an index out of range.
    QString GetLangName(int index) const;
    int GetLangIndex() const { return langIndex_; }
    // Name and extension of the loaded library; empty when none.
    QString GetLangFileName() const;
    // Id 10 of the loaded library; 0 until one with id 10 is loaded.
    int GetPrimaryLanguage() const { return primaryLanguage_; }

    // The text of id, argument i replacing every "%i%" in order. Mode 1
    // gives "<id>". Not found: empty, or "?id?" with showMissingIds.
    QString GetText(int id, const QStringList& args = {}) const;
    // True when the loaded library (or the own table without one) holds a
    // non-empty text of id.
    bool HasText(int id) const;

    // The language name (id 4) of a candidate library, or empty; logged
    // Warnings say why a library is refused.
    QString RetriveLangName(const QString& path) const;

    bool showMissingIds = false;

private:
    struct sLine
    {
        QString name;
        QString fileName;
    };

    void ScanFolder();
    bool CheckOwnTable() const;
    bool LoadText(int id, QString& text) const;

    QString folder_;
    QString appTag_;
    HMODULE hLangModule_ = nullptr;
    const unsigned char* table_ = nullptr; // of hLangModule_
    std::size_t tableSize_ = 0;
    int codePage_ = 1252; // of hLangModule_
    int langIndex_ = -1;
    std::vector<sLine> langList_;
    unsigned sourceMode_ = kNotDefined;
    int primaryLanguage_ = 0;
};

// The program's language manager; null before the start-up makes it and after
// the shut-down, when every function below gives its empty or default result.
extern TLang* gLang;

QString GetLangText(int id);
QString GetLangText1(int id, const QString& a0);
QString GetLangText2(int id, const QString& a0, const QString& a1);
// GetLangText, or the English fallback when the text is empty.
QString GetLangTextOr(int id, const char* fallback);
// The text read as an integer: decimal, or hexadecimal after "$" or "0x";
// def when it is not one.
int GetLangInt(int id, int def);
bool LangDllHasText(int id);

// Working folder + "/Exe/<version>/Lang/x32".
QString GetLangFolder();
// Install folder + "/Lang_x32.lib".
QString GetLangLibPath();

// The text of a table entry: its characters narrowed in codePage and read as
// UTF-8; empty when they are not all of the code page.
QString DecodeLangText(const QString& held, int codePage);
