#include "lib/LibClassWildcards.h"

#include <cstdint>
#include <new>
#include <utility>

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"
#include "platform/RtlText.h"

namespace {

const QString kUnit = QStringLiteral("LibClass.cpp");

// A Linux file name may hold a line break: "*" must run across it (DOTALL),
// and "$" must not accept a name that merely ends in one (DOLLAR_ENDONLY).
constexpr std::uint32_t kCompileOptions = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_DOTALL | PCRE2_DOLLAR_ENDONLY;

// A lone surrogate is not a character: the engine cannot compile it in an
// expression and never matches it in a name, so "*" would stop at it. Both
// sides get the replacement character instead.
void ReplaceLoneSurrogates(QString& text)
{
    const qsizetype size = text.size();
    const QChar* units = text.constData();
    for (qsizetype i = 0; i < size; ++i) {
        if (!units[i].isSurrogate())
            continue;
        if (units[i].isHighSurrogate() && i + 1 < size && units[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        text[i] = QChar(QChar::ReplacementCharacter);
        units = text.constData(); // the write may have detached the text
    }
}

// The name lower-cased into the buffer, whose storage is reused: a name of
// ASCII characters is done by hand, any other as QString does it, its lone
// surrogates replaced.
void LowerInto(QString& buffer, const QString& name)
{
    const qsizetype size = name.size();
    const QChar* in = name.constData();
    for (qsizetype i = 0; i < size; ++i)
        if (in[i].unicode() >= 0x80) {
            buffer = name.toLower();
            ReplaceLoneSurrogates(buffer);
            return;
        }
    buffer.resize(size);
    QChar* out = buffer.data();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = in[i].unicode();
        out[i] = QChar(c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c);
    }
}

QString Pcre2ErrorText(int errorCode)
{
    PCRE2_UCHAR buffer[256];
    const int length = pcre2_get_error_message(errorCode, buffer, sizeof(buffer) / sizeof(buffer[0]));
    if (length < 0)
        return QStringLiteral("PCRE2 error %1").arg(errorCode);
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer), length);
}

} // namespace

bool HasDosWildcards(const QString& text)
{
    return text.contains(u'*') || text.contains(u'?');
}

void TDosWidecards::sCodeFree::operator()(pcre2_code* code) const
{
    pcre2_code_free(code);
}

void TDosWidecards::sMatchDataFree::operator()(pcre2_match_data* data) const
{
    pcre2_match_data_free(data);
}

TDosWidecards::TDosWidecards()
    : matchData(pcre2_match_data_create(1, nullptr))
{
    if (!matchData)
        throw std::bad_alloc();
}

TDosWidecards::TDosWidecards(const QString& masks, const QString& separator)
    : TDosWidecards()
{
    SetMasks(masks, separator);
}

TDosWidecards::~TDosWidecards() = default;

std::unique_ptr<TDosWidecards> TDosWidecards::CreateMatchAll()
{
    std::unique_ptr<TDosWidecards> matcher(new TDosWidecards());
    matcher->matchAll = true;
    return matcher;
}

QString TDosWidecards::MaskToRegEx(const QString& mask)
{
    // The order matters: backslashes are doubled before any is added, and
    // "?" and "*" come last so that what they produce is not escaped again.
    static const std::pair<QString, QString> kReplacements[] = {
        {QStringLiteral("\\"), QStringLiteral("\\\\")}, {QStringLiteral("("), QStringLiteral("\\(")},
        {QStringLiteral(")"), QStringLiteral("\\)")},   {QStringLiteral("["), QStringLiteral("\\[")},
        {QStringLiteral("]"), QStringLiteral("\\]")},   {QStringLiteral("{"), QStringLiteral("\\{")},
        {QStringLiteral("}"), QStringLiteral("\\}")},   {QStringLiteral("."), QStringLiteral("\\.")},
        {QStringLiteral("#"), QStringLiteral("\\#")},   {QStringLiteral("!"), QStringLiteral("\\!")},
        {QStringLiteral("^"), QStringLiteral("\\^")},   {QStringLiteral("$"), QStringLiteral("\\$")},
        {QStringLiteral("+"), QStringLiteral("\\+")},   {QStringLiteral("?"), QStringLiteral("[^\\.]")},
        {QStringLiteral("*"), QStringLiteral(".*")},
    };
    QString expression = mask.toLower();
    for (const auto& [text, replacement] : kReplacements)
        expression.replace(text, replacement);
    return u'^' + expression + u'$';
}

TDosWidecards::TCode TDosWidecards::Compile(const QString& expression)
{
    QString pattern = expression;
    ReplaceLoneSurrogates(pattern);
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    TCode code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.utf16()), static_cast<PCRE2_SIZE>(pattern.size()),
                             kCompileOptions, &errorCode, &errorOffset, nullptr));
    if (!code)
        throw ExceptionEx(kUnit, __LINE__, QStringLiteral("TDosWidecards::Compile"),
                          QStringLiteral("Invalid regular expression: %1 at offset %2")
                              .arg(Pcre2ErrorText(errorCode))
                              .arg(errorOffset),
                          eLogLevel::Error, expression, -1);
    // Machine code when the engine offers it; the interpreter otherwise.
    pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE);
    return code;
}

void TDosWidecards::SetMasks(const QString& masks, const QString& separator)
{
    QStringList newExpressions;
    if (!separator.isEmpty()) {
        QString text = masks;
        text.replace(separator, QStringLiteral("\r\n"));
        newExpressions = SplitLines(text);
        for (QString& entry : newExpressions)
            entry = MaskToRegEx(entry);
    } else {
        // The translation of one mask may still hold a line break, which
        // splits it like any text given to the list.
        newExpressions = SplitLines(MaskToRegEx(masks));
    }

    std::vector<TCode> newCompiled;
    newCompiled.reserve(static_cast<std::size_t>(newExpressions.size()));
    for (const QString& expression : newExpressions)
        newCompiled.push_back(Compile(expression));

    matchAll = masks == u"*.*" || masks == u"*";
    expressions = std::move(newExpressions);
    compiled = std::move(newCompiled);
}

bool TDosWidecards::Match(const QString& name)
{
    if (matchAll)
        return true;
    if (compiled.empty())
        return false;
    LowerInto(subject, name);
    const auto* units = reinterpret_cast<PCRE2_SPTR>(subject.utf16());
    const auto length = static_cast<PCRE2_SIZE>(subject.size());
    for (const TCode& code : compiled) {
        // 0 means a match whose offsets did not fit the data block; only
        // whether it matched counts here.
        if (pcre2_match(code.get(), units, length, 0, 0, matchData.get(), nullptr) >= 0)
            return true;
    }
    return false;
}

TDosWidecardsPath::TDosWidecardsPath() = default;

TDosWidecardsPath::~TDosWidecardsPath() = default;

void TDosWidecardsPath::SplitPath(QStringList& levels, const QString& text)
{
    levels.clear();
    QString path = text;
    if (path.endsWith(u'/'))
        path.chop(1);
    if (path.isEmpty())
        return;
    levels = path.split(u'/', Qt::KeepEmptyParts);
}

void TDosWidecardsPath::SetPath(const QString& pattern)
{
    masks.clear();
    if (!HasDosWildcards(pattern))
        return;
    QStringList levels;
    SplitPath(levels, pattern);
    std::vector<std::unique_ptr<TDosWidecards>> newMasks;
    newMasks.reserve(static_cast<std::size_t>(levels.size()));
    for (const QString& level : levels) {
        // A level "*" or "*.*" matches every name without running the engine.
        auto matcher = TDosWidecards::CreateMatchAll();
        matcher->SetMasks(level, QString());
        newMasks.push_back(std::move(matcher));
    }
    masks = std::move(newMasks);
}

bool TDosWidecardsPath::Match(const QString& path, bool allowDeeper)
{
    QStringList levels;
    SplitPath(levels, path);
    const auto n = static_cast<std::size_t>(levels.size());
    const std::size_t m = masks.size();
    if (n < m)
        return false;
    if (!allowDeeper && n > m)
        return false;
    for (std::size_t i = 0; i < m; ++i) {
        if (!masks[i]->Match(levels[static_cast<qsizetype>(i)]))
            return false;
    }
    return true;
}
