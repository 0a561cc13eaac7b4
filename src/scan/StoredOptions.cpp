#include "scan/StoredOptions.h"

#include "lib/LibSpec.h"
#include "platform/FileSystem.h"
#include "platform/Registry.h"
#include "scan/OptionTable.h"
#include "startup/Settings.h"

namespace {

// A value of the row as the store keeps it, read by reader (an integer
// reader and a text reader).
template <class Number, class Text>
sOptionValue StoredValue(const sOptionRow& row, Number readNumber, Text readText)
{
    sOptionValue v;
    const QString name = QLatin1String(row.name);
    if (row.kind == eOptionKind::Text) {
        v.isText = true;
        // A memo's lines are kept with "\r\n" between them and shown with "\n".
        v.text = readText(name).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    } else {
        v.number = readNumber(name);
    }
    return v;
}

sProfileLoadFailure NoSuchProfile()
{
    return {true, QString(), QStringLiteral("no such profile")};
}

} // namespace

std::size_t HeldRows(TRegistry& reg, const std::vector<const sOptionRow*>& rows)
{
    std::size_t held = rows.size();
    while (held > 0 && !reg.ValueExists(QLatin1String(rows[held - 1]->name)))
        --held;
    return held;
}

bool ReadSettingsSearchOptions(sSearchOptions& options)
{
    sSearchOptions read = options;
    try {
        TRegistry reg(KEY_READ);
        for (const char* key : {"Controls", "ParamsExpert"}) {
            const eOptionStore store =
                qstrcmp(key, "Controls") == 0 ? eOptionStore::Controls : eOptionStore::ParamsExpert;
            if (!reg.OpenKeyReadOnly(QLatin1Char('\\') + GetRegistryKeyPath() + QLatin1Char('\\')
                                     + QLatin1String(key)))
                return false;
            const std::vector<const sOptionRow*> rows = StoreRows(store);
            const std::size_t held = HeldRows(reg, rows);
            for (std::size_t i = 0; i < rows.size(); ++i) {
                const sOptionRow& row = *rows[i];
                if (i >= held) {
                    SetOptionValue(row, DefaultOptionValue(row), read);
                    continue;
                }
                // Every value is read, an option or not: one that cannot be
                // read puts the window's settings back to their defaults.
                const sOptionValue v = StoredValue(
                    row, [&reg](const QString& name) { return reg.ReadInteger(name); },
                    [&reg](const QString& name) { return reg.ReadString(name); });
                SetOptionValue(row, v, read);
            }
            reg.CloseKey();
        }
    } catch (const ERegistryException&) {
        return false;
    }
    options = read;
    return true;
}

bool LoadProfileSearchOptions(const QString& name, sSearchOptions& options, sProfileLoadFailure* failure,
                              const TProfileRowRead& onRow, std::optional<QString>* folders)
{
    sProfileLoadFailure why;
    TRegistry reg(KEY_READ);
    if (!OpenProfileKey(reg, name)) {
        why = NoSuchProfile();
    } else {
        try {
            const std::vector<const sOptionRow*> rows = ProfileLoadRows();
            const std::size_t held = HeldRows(reg, rows);
            for (std::size_t i = 0; i < rows.size(); ++i) {
                const sOptionRow* row = rows[i];
                if (i >= held) {
                    SetOptionValue(*row, DefaultOptionValue(*row), options);
                    if (onRow)
                        onRow(*row, DefaultOptionValue(*row), true);
                    continue;
                }
                const sOptionValue v = StoredValue(
                    *row, [&reg](const QString& value) { return ReadProfileNumber(reg, value); },
                    [&reg](const QString& value) { return ReadProfileText(reg, value); });
                QString reason;
                if (!SetOptionValue(*row, v, options, &reason))
                    throw sProfileBadValue{QLatin1String(row->name), reason};
                if (onRow)
                    onRow(*row, v, false);
            }
            if (ReadProfileNumber(reg, QLatin1String(kProfileLoadDirs)) != 0) {
                const QString list = ReadProfileText(reg, QLatin1String(kProfileLoadPathsList));
                if (folders != nullptr)
                    *folders = list;
            }
            return false;
        } catch (const sProfileBadValue& bad) {
            why.value = bad.value;
            why.reason = bad.reason;
        }
    }
    if (failure != nullptr)
        *failure = why;
    return true;
}

bool ProfileSearchOptions(const QString& name, sSearchOptions& options, sProfileLoadFailure* failure)
{
    WIN32_FILE_ATTRIBUTE_DATA store;
    bool there = GetFileAttributesExW(TRegistry::StoreFile(), store);
    if (there) {
        TRegistry reg(KEY_READ);
        there = OpenProfileKey(reg, name);
    }
    if (!there) {
        if (failure != nullptr)
            *failure = NoSuchProfile();
        return true;
    }
    sSearchOptions o = DefaultSearchOptions();
    ReadSettingsSearchOptions(o);
    const bool failed = LoadProfileSearchOptions(name, o, failure);
    ApplyEnablingRules(o);
    options = o;
    return failed;
}

void SetSettingsRecordOptions(const TSettings& settings, sSearchOptions& options)
{
    options.SkipHiddenDir = settings.SkipHiddenDir.load() != 0;
    options.FileSizeSlowMin = settings.FileSizeSlowMin.load();
    options.FileSizeSlowMax = settings.FileSizeSlowMax.load();
    options.NoIdentifySubGroupsIfMNSC = settings.NoIdentifySubGroupsIfMNSC.load() != 0;
}
