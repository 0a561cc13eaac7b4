#include "app/Lang.h"

#include <algorithm>

#include <QByteArray>

#include "app/LangTable.h"
#include "lib/LibSpec.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/RtlExceptions.h"
#include "platform/RtlText.h"

// The program's own table, generated from data/lang/EN.txt.
extern "C" const unsigned char* QuenloweOwnLangTable(std::size_t* size);

TLang* gLang = nullptr;

namespace {

const QString kUnit = QStringLiteral("Lang.cpp");
constexpr int kOwnCodePage = 1252;

const unsigned char* OwnTable(std::size_t& size)
{
    return QuenloweOwnLangTable(&size);
}

// The table a loaded library exports; null without the accessor.
const unsigned char* LibraryTable(HMODULE module, std::size_t& size)
{
    size = 0;
    auto accessor = reinterpret_cast<TLangTableAccessor>(GetLibrarySymbol(module, kLangTableSymbol));
    return accessor == nullptr ? nullptr : accessor(&size);
}

// A header id read as a decimal number; false when missing or not a number.
bool ReadHeaderNumber(const unsigned char* table, std::size_t size, int codePage, int id, int& value)
{
    QString held;
    if (!FindLangString(table, size, id, held))
        return false;
    try {
        value = StrToInt(DecodeLangText(held, codePage));
        return true;
    } catch (const EConvertError&) {
        return false;
    }
}

void Warn(int line, const QString& function, const QString& description, const QString& details)
{
    LogAdd(kUnit, line, function, description, eLogLevel::Warning, details, -1);
}

} // namespace

QString DecodeLangText(const QString& held, int codePage)
{
    QByteArray bytes;
    if (held.isEmpty() || !StringToCodePage(codePage, held, bytes))
        return QString();
    return QString::fromUtf8(bytes);
}

TLang::TLang(const QString& folder, const QString& appTag)
    : folder_(folder)
    , appTag_(appTag)
{
    ScanFolder();
}

TLang::~TLang()
{
    FreeLibraryModule(hLangModule_);
}

void TLang::ScanFolder()
{
    langList_.clear();
    TFindFile find;
    WIN32_FIND_DATAW data;
    bool any = find.First(folder_ + QStringLiteral("/*.dll"), data);
    const bool found = any;
    while (any) {
        const QString entry = FindDataName(data);
        const QString name = RetriveLangName(folder_ + QLatin1Char('/') + entry);
        if (!name.isEmpty())
            langList_.push_back({name, entry});
        any = find.Next(data);
    }
    if (found) {
        std::stable_sort(langList_.begin(), langList_.end(), [](const sLine& a, const sLine& b) {
            return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
        });
        find.Close();
    }
}

QString TLang::RetriveLangName(const QString& path) const
{
    const QString function = QStringLiteral("RetriveLangName");
    HMODULE module = LoadLibraryFile(path);
    if (module == nullptr)
        return QString();
    QString result;
    std::size_t size = 0;
    const unsigned char* table = LibraryTable(module, size);
    int codePage = kOwnCodePage;
    QString held;
    if (!FindLangString(table, size, 1, held) || DecodeLangText(held, codePage) != QStringLiteral("<LANGUAGE>")) {
        Warn(__LINE__, function, QStringLiteral("Not dll langue file."), path);
    } else if (!FindLangString(table, size, 2, held) || DecodeLangText(held, codePage) != appTag_) {
        Warn(__LINE__, function, QStringLiteral("Dll langue file not for this application."), path);
    } else {
        int value = 0;
        if (!ReadHeaderNumber(table, size, kOwnCodePage, 8, value))
            Warn(__LINE__, function, QStringLiteral("CodePage not found in Dll langue."), path);
        else if (IsKnownCodePage(value))
            codePage = value;
        // An empty entry of the header's block counts as missing.
        if (FindLangString(table, size, 4, held) && !held.isEmpty())
            result = DecodeLangText(held, codePage);
        if (result.isEmpty())
            Warn(__LINE__, function, QStringLiteral("Dll langue error: language missing."), path);
    }
    FreeLibraryModule(module);
    return result;
}

bool TLang::SetLangSource(unsigned mode)
{
    bool accepted = false;
    switch (mode) {
    case kOnlyMsgId: accepted = true; break;
    case kOnlyDll: accepted = hLangModule_ != nullptr; break;
    case kOnlyLocal: accepted = CheckOwnTable(); break;
    case kLocalIfNotInDll: accepted = hLangModule_ != nullptr || CheckOwnTable(); break;
    default: break;
    }
    if (accepted)
        sourceMode_ = mode;
    return accepted;
}

bool TLang::CheckOwnTable() const
{
    std::size_t size = 0;
    const unsigned char* table = OwnTable(size);
    QString marker;
    QString tag;
    return FindLangString(table, size, 1, marker) && FindLangString(table, size, 2, tag)
           && DecodeLangText(marker, kOwnCodePage) == QStringLiteral("<LANGUAGE>")
           && DecodeLangText(tag, kOwnCodePage) == appTag_;
}

bool TLang::LoadDll(int index)
{
    const QString function = QStringLiteral("LoadDll");
    if (index < 0 || index >= GetLangCount())
        return false;
    HMODULE module = LoadLibraryFile(folder_ + QLatin1Char('/') + langList_[std::size_t(index)].fileName);
    if (module == nullptr)
        return false;
    FreeLibraryModule(hLangModule_);
    hLangModule_ = module;
    langIndex_ = index;
    table_ = LibraryTable(module, tableSize_);
    int value = 0;
    codePage_ = kOwnCodePage;
    if (ReadHeaderNumber(table_, tableSize_, kOwnCodePage, 8, value) && IsKnownCodePage(value))
        codePage_ = value;
    else
        Warn(__LINE__, function, QStringLiteral("CodePage not found in Dll langue!"), QString());
    if (ReadHeaderNumber(table_, tableSize_, codePage_, 10, value))
        primaryLanguage_ = value;
    else
        Warn(__LINE__, function, QStringLiteral("PrimaryLanguage not found in Dll langue!"), QString());
    return true;
}

int TLang::LoadDllByFileName(const QString& fileName)
{
    for (std::size_t i = 0; i < langList_.size(); ++i) {
        if (langList_[i].fileName == fileName)
            return LoadDll(int(i)) ? int(i) : -1;
    }
    return -1;
}

QString TLang::GetLangName(int index) const
{
    if (index < 0 || index >= GetLangCount())
        return QString();
    return langList_[std::size_t(index)].name;
}

QString TLang::GetLangFileName() const
{
    return langIndex_ < 0 ? QString() : langList_[std::size_t(langIndex_)].fileName;
}

bool TLang::LoadText(int id, QString& text) const
{
    if (sourceMode_ == kNotDefined)
        return false;
    QString held;
    if ((sourceMode_ == kOnlyDll || sourceMode_ == kLocalIfNotInDll) && hLangModule_ != nullptr
        && FindLangString(table_, tableSize_, id, held)) {
        text = DecodeLangText(held, codePage_);
        return true;
    }
    if (sourceMode_ == kOnlyLocal || sourceMode_ == kLocalIfNotInDll) {
        std::size_t size = 0;
        const unsigned char* table = OwnTable(size);
        if (FindLangString(table, size, id, held)) {
            text = DecodeLangText(held, kOwnCodePage);
            return true;
        }
    }
    return false;
}

QString TLang::GetText(int id, const QStringList& args) const
{
    if (sourceMode_ == kOnlyMsgId)
        return QLatin1Char('<') + QString::number(id) + QLatin1Char('>');
    QString text;
    if (!LoadText(id, text))
        return showMissingIds ? QLatin1Char('?') + QString::number(id) + QLatin1Char('?') : QString();
    for (qsizetype i = 0; i < args.size(); ++i)
        text.replace(QLatin1Char('%') + QString::number(i) + QLatin1Char('%'), args[i]);
    return text;
}

bool TLang::HasText(int id) const
{
    QString held;
    if (hLangModule_ != nullptr)
        return FindLangString(table_, tableSize_, id, held) && !held.isEmpty();
    std::size_t size = 0;
    const unsigned char* table = OwnTable(size);
    return FindLangString(table, size, id, held) && !held.isEmpty();
}

QString GetLangText(int id)
{
    return gLang == nullptr ? QString() : gLang->GetText(id);
}

QString GetLangTextOr(int id, const char* fallback)
{
    const QString text = GetLangText(id);
    return text.isEmpty() ? QString::fromUtf8(fallback) : text;
}

QString GetLangText1(int id, const QString& a0)
{
    return gLang == nullptr ? QString() : gLang->GetText(id, {a0});
}

QString GetLangText2(int id, const QString& a0, const QString& a1)
{
    return gLang == nullptr ? QString() : gLang->GetText(id, {a0, a1});
}

int GetLangInt(int id, int def)
{
    if (gLang == nullptr)
        return def;
    try {
        return StrToIntVal(gLang->GetText(id));
    } catch (const EConvertError&) {
        return def;
    }
}

bool LangDllHasText(int id)
{
    return gLang != nullptr && gLang->HasText(id);
}

QString GetLangFolder()
{
    return GetWorkingDir() + QStringLiteral("/Exe/") + QStringLiteral(QUENLOWE_VERSION_TEXT)
           + QStringLiteral("/Lang/x32");
}

QString GetLangLibPath()
{
    return GetInstallDir() + QStringLiteral("/Lang_x32.lib");
}
