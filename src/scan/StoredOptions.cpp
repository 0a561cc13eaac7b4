#include "scan/StoredOptions.h"

#include <cstddef>
#include <vector>

#include "lib/LibSpec.h"
#include "platform/FileSystem.h"
#include "platform/Registry.h"
#include "scan/OptionTable.h"
#include "startup/Settings.h"

namespace {

// How many of rows, from the first, the key reg has open holds: the rows
// after the last one whose value is there are the rows the store predates.
std::size_t HeldRows(TRegistry& reg, const std::vector<const sOptionRow*>& rows)
{
    std::size_t held = rows.size();
    while (held > 0 && !reg.ValueExists(QLatin1String(rows[held - 1]->name)))
        --held;
    return held;
}

// Reads rows from the key reg has open, in order, by readNumber and
// readText, telling each to onRow; the rows the key predates are told
// with their defaults.
template <class Number, class Text>
void ReadStoredRows(TRegistry& reg, const std::vector<const sOptionRow*>& rows, Number readNumber, Text readText,
                    const TStoredRowRead& onRow)
{
    const std::size_t held = HeldRows(reg, rows);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const sOptionRow& row = *rows[i];
        if (i >= held) {
            onRow(row, DefaultOptionValue(row), true);
            continue;
        }
        sOptionValue v;
        const QString name = QLatin1String(row.name);
        if (row.kind == eOptionKind::Text) {
            v.isText = true;
            v.text = readText(name);
        } else {
            v.number = readNumber(name);
        }
        onRow(row, v, false);
    }
}

sProfileLoadFailure NoSuchProfile()
{
    return {true, QString(), QStringLiteral("no such profile")};
}

} // namespace

void ReadSettingsKey(TRegistry& reg, eOptionStore store, const TStoredRowRead& onRow)
{
    ReadStoredRows(
        reg, StoreRows(store), [&reg](const QString& name) { return reg.ReadInteger(name); },
        [&reg](const QString& name) { return reg.ReadString(name); }, onRow);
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
            // Every value is read, an option or not: one that cannot be read
            // puts the window's settings back to their defaults.
            ReadSettingsKey(reg, store, [&read](const sOptionRow& row, const sOptionValue& v, bool) {
                SetOptionValue(row, v, read);
            });
            reg.CloseKey();
        }
    } catch (const ERegistryException&) {
        return false;
    }
    options = read;
    return true;
}

bool LoadProfileSearchOptions(const QString& name, sSearchOptions& options, sProfileLoadFailure* failure,
                              const TStoredRowRead& onRow, std::optional<QString>* folders)
{
    sProfileLoadFailure why;
    TRegistry reg(KEY_READ);
    if (!OpenProfileKey(reg, name)) {
        why = NoSuchProfile();
    } else {
        try {
            ReadStoredRows(
                reg, ProfileLoadRows(), [&reg](const QString& value) { return ReadProfileNumber(reg, value); },
                // A memo's lines are kept with "\r\n" between them and shown with "\n".
                [&reg](const QString& value) {
                    return ReadProfileText(reg, value).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
                },
                [&](const sOptionRow& row, const sOptionValue& v, bool defaulted) {
                    QString reason;
                    if (!SetOptionValue(row, v, options, &reason) && !defaulted)
                        throw sProfileBadValue{QLatin1String(row.name), reason};
                    if (onRow)
                        onRow(row, v, defaulted);
                });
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
