#include "lib/LibGenTextNormalize.h"

#include <algorithm>
#include <vector>

namespace {

// Plain letter of each unit from U+00C0 on; '.' keeps the unit as it is.
constexpr char kFoldC0[] = "AAAAAA.CEEEEIIIIDNOOOOO..UUUUY..aaaaaa.ceeeeiiii.nooooo..uuuuy.y";
constexpr char kFold100[] = "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi..JjKk.LlLlLlLlLl"
                            "NnNnNnnNnOoOoOo..RrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZz";
static_assert(sizeof kFoldC0 - 1 == 0x100 - 0xC0);
static_assert(sizeof kFold100 - 1 == 0x17F - 0x100);

bool EqualIgnoringAsciiCase(const QString& a, const QString& b)
{
    return a.size() == b.size() && CompareText(a, b) == 0;
}

} // namespace

int CompareText(const QString& a, const QString& b)
{
    const auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c; };
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = fold(a[i].unicode());
        const char16_t y = fold(b[i].unicode());
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

QChar FoldAccent(QChar c)
{
    const char16_t u = c.unicode();
    char plain = '.';
    if (u >= 0xC0 && u < 0x100)
        plain = kFoldC0[u - 0xC0];
    else if (u >= 0x100 && u < 0x17F)
        plain = kFold100[u - 0x100];
    return plain == '.' ? c : QChar(QLatin1Char(plain));
}

QString NormalizeString(const QString& text, std::int32_t flags)
{
    QString out = text;
    if (flags & kNormalizeRemoveSpaces)
        out.remove(u' ');
    if (flags & kNormalizeFoldAccents) {
        for (QChar& c : out)
            c = FoldAccent(c);
    }
    if (flags & kNormalizeLowerCase)
        out = out.toLower();
    return out;
}

bool EqualWithinDistance(const QString& a, const QString& b, std::int32_t maxEdits)
{
    if (maxEdits < 0)
        return false;
    const qsizetype lengthGap = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
    if (lengthGap > maxEdits)
        return false;
    if (maxEdits == 0)
        return EqualIgnoringAsciiCase(a, b);
    return LevenshteinDistance(a.constData(), static_cast<std::int32_t>(a.size()), b.constData(),
                               static_cast<std::int32_t>(b.size()))
        <= static_cast<std::uint32_t>(maxEdits);
}

std::uint32_t LevenshteinDistance(const QChar* s1, std::int32_t m, const QChar* s2, std::int32_t n)
{
    m = std::max(m, 0);
    n = std::max(n, 0);
    std::vector<std::uint32_t> row(static_cast<std::size_t>(m) + 1);
    for (std::int32_t i = 0; i <= m; ++i)
        row[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(i);
    for (std::int32_t j = 1; j <= n; ++j) {
        std::uint32_t diagonal = row[0];
        row[0] = static_cast<std::uint32_t>(j);
        for (std::int32_t i = 1; i <= m; ++i) {
            const std::uint32_t cost = s1[i - 1] == s2[j - 1] ? 0 : 1;
            const std::uint32_t next = std::min({row[i] + 1, row[i - 1] + 1, diagonal + cost});
            diagonal = row[i];
            row[i] = next;
        }
    }
    return row[static_cast<std::size_t>(m)];
}
