#pragma once

// DOS-style wildcard masks ("*" and "?") for file names and folder paths.
// A mask is translated once into an anchored regular expression, compiled
// when the masks are set, and every test is one run of the compiled code.
// Masks and names are both lower-cased, so matching ignores case.
//
// An instance keeps its match state between calls: one thread at a time.

#include <memory>
#include <vector>

#include <QString>
#include <QStringList>

// The engine's types, declared here so that its header stays in the unit.
struct pcre2_real_code_16;
struct pcre2_real_match_data_16;

// True when the text holds "*" or "?", i.e. it is a pattern, not a plain name.
bool HasDosWildcards(const QString& text);

class TDosWidecards
{
public:
    // Splits masks at separator (see SetMasks). Throws ExceptionEx when the
    // engine refuses an expression.
    TDosWidecards(const QString& masks, const QString& separator);
    ~TDosWidecards();
    TDosWidecards(const TDosWidecards&) = delete;
    TDosWidecards& operator=(const TDosWidecards&) = delete;

    // A matcher that accepts every name and holds no expressions.
    static std::unique_ptr<TDosWidecards> CreateMatchAll();

    // The anchored expression for one mask: "?" is one character that is not
    // a dot, "*" any run of characters; everything else but "|" is literal.
    static QString MaskToRegEx(const QString& mask);

    // Replaces the masks. A whole text of "*.*" or "*" matches every name.
    // With a separator the text is split at it and at line breaks, one mask
    // an entry (not trimmed; a trailing separator adds nothing); with an empty
    // separator the whole text is one mask. On an exception the previous
    // masks are kept.
    void SetMasks(const QString& masks, const QString& separator);

    // True when the name matches at least one mask.
    bool Match(const QString& name);

    bool MatchesAll() const { return matchAll; }
    // The translated expressions, one entry a mask, in the masks' order.
    const QStringList& Expressions() const { return expressions; }

private:
    struct sCodeFree
    {
        void operator()(pcre2_real_code_16* code) const;
    };
    struct sMatchDataFree
    {
        void operator()(pcre2_real_match_data_16* matchData) const;
    };
    using TCode = std::unique_ptr<pcre2_real_code_16, sCodeFree>;

    TDosWidecards();
    static TCode Compile(const QString& expression);

    bool matchAll = false;
    QStringList expressions;
    // Invariant: compiled[i] is the code of expressions[i].
    std::vector<TCode> compiled;
    std::unique_ptr<pcre2_real_match_data_16, sMatchDataFree> matchData;
    // The lower-cased name of the last Match, its storage reused.
    QString subject;
};

// A folder pattern matched level by level, one TDosWidecards a level.
class TDosWidecardsPath
{
public:
    TDosWidecardsPath();
    ~TDosWidecardsPath();
    TDosWidecardsPath(const TDosWidecardsPath&) = delete;
    TDosWidecardsPath& operator=(const TDosWidecardsPath&) = delete;

    // Rebuilds the level matchers. A pattern without "*" or "?" leaves none:
    // callers then compare the folder as a plain path.
    void SetPath(const QString& pattern);

    bool HasMasks() const { return !masks.empty(); }

    // True when every level of the pattern matches the path's level at the
    // same depth. The path must have exactly the pattern's depth, or with
    // allowDeeper at least that depth (folders below a matching folder).
    bool Match(const QString& path, bool allowDeeper);

    // Replaces the content of levels with the levels of text split at "/":
    // one trailing "/" is dropped, empty levels are kept ("/a" gives "" and
    // "a"), and an empty text gives none.
    static void SplitPath(QStringList& levels, const QString& text);

private:
    std::vector<std::unique_ptr<TDosWidecards>> masks;
};
