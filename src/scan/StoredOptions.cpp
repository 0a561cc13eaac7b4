#include "scan/StoredOptions.h"

#include <algorithm>
#include <vector>

#include <QSet>
#include <QStringList>

#include "lib/LibSpec.h"
#include "platform/FileSystem.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/Registry.h"
#include "scan/OptionTable.h"
#include "startup/Settings.h"

namespace {

const QString kMissing = QStringLiteral("missing");

bool IsTextRow(const sOptionRow& row)
{
    return row.kind == eOptionKind::Text || row.kind == eOptionKind::Folders;
}

// What the row takes, beside what is held.
sValueMismatch Expecting(sValueMismatch held, const sOptionRow& row)
{
    held.textExpected = IsTextRow(row);
    if (!held.textExpected) {
        const sOptionRange range = OptionValueRange(row);
        held.rangeExpected = true;
        held.minimum = range.minimum;
        held.maximum = range.maximum;
    }
    return held;
}

// Reads rows from the key reg has open (named key in issues), each by its
// name, telling take the value or none for one missing or damaged (a value
// its row cannot hold too), which goes to issues. The names the key holds
// are listed once, so a value missing costs no look-up of its own.
template <class Take>
void ReadRowsByName(TRegistry& reg, const QString& key, const std::vector<const sOptionRow*>& rows, Take take,
                    TStoredValueIssues& issues)
{
    QSet<QString> held;
    for (const QString& name : reg.GetValueNames())
        held.insert(name.toCaseFolded());
    for (const sOptionRow* row : rows) {
        const QString name = QLatin1String(row->name);
        if (!held.contains(name.toCaseFolded())) {
            issues.push_back({key, name, kMissing, false, {}});
            take(*row, std::optional<sOptionValue>());
            continue;
        }
        sOptionValue v;
        v.isText = IsTextRow(*row);
        try {
            if (v.isText)
                v.text = reg.ReadString(name);
            else
                v.number = reg.ReadInteger(name);
        } catch (const ERegistryException&) {
            // Listed, yet not read: of another type, or a row the store
            // found damaged when it was read.
            QString why = StoredValueMismatch(reg, name, v.isText);
            if (why.isEmpty() || why == kMissing)
                why = QStringLiteral("unreadable");
            issues.push_back({key, name, why, true, Expecting(StoredValueHeld(reg, name), *row)});
            take(*row, std::optional<sOptionValue>());
            continue;
        }
        // A value outside its row's range is one the store cannot hold, as
        // a script's is: its default, named.
        if (QString why; !OptionValueFits(*row, v, &why)) {
            sValueMismatch held;
            held.heldKind = v.isText ? REG_SZ : REG_DWORD;
            held.heldNumber = v.number;
            held.heldText = v.text;
            issues.push_back({key, name, why, true, Expecting(held, *row)});
            take(*row, std::optional<sOptionValue>());
            continue;
        }
        take(*row, std::optional<sOptionValue>(std::move(v)));
    }
}

QString SettingsKeyName(eOptionStore store)
{
    return store == eOptionStore::Controls ? QStringLiteral("Controls") : QStringLiteral("ParamsExpert");
}

sProfileLoadFailure NoSuchProfile()
{
    return {true, QString(), QStringLiteral("no such profile"), {}};
}

} // namespace

QString StoredValueIssueText(const sStoredValueIssue& issue)
{
    if (issue.value.isEmpty())
        return issue.key + QStringLiteral(": ") + issue.reason + QStringLiteral(", the defaults of its values taken");
    return issue.key + QLatin1Char('\\') + issue.value + QStringLiteral(": ") + issue.reason
           + QStringLiteral(", its default taken");
}

void LogStoredValueIssues(const QString& unit, const QString& function, const TStoredValueIssues& issues)
{
    QStringList missing;
    for (const sStoredValueIssue& issue : issues) {
        if (issue.damaged || issue.value.isEmpty())
            LogAdd(unit, __LINE__, function, QStringLiteral("Stored value not read, default taken"),
                   eLogLevel::Warning, StoredValueIssueText(issue));
        else
            missing << issue.key + QLatin1Char('\\') + issue.value;
    }
    if (!missing.isEmpty())
        LogAdd(unit, __LINE__, function, QStringLiteral("Stored values missing, defaults taken"), eLogLevel::Info,
               missing.join(QStringLiteral(", ")));
}

void ReadSettingsKey(TRegistry& reg, eOptionStore store, const TStoredRowRead& onRow, TStoredValueIssues& issues)
{
    const QString key = SettingsKeyName(store);
    const std::vector<const sOptionRow*> rows = StoreRows(store);
    const auto take = [&onRow](const sOptionRow& row, const std::optional<sOptionValue>& v) {
        onRow(row, v ? *v : DefaultOptionValue(row), !v);
    };
    if (!reg.OpenKeyReadOnly(QLatin1Char('\\') + GetRegistryKeyPath() + QLatin1Char('\\') + key)) {
        issues.push_back({key, QString(), kMissing, false, {}});
        for (const sOptionRow* row : rows)
            take(*row, std::nullopt);
        return;
    }
    ReadRowsByName(reg, key, rows, take, issues);
    reg.CloseKey();
}

bool ReadSettingsSearchOptions(sSearchOptions& options, TStoredValueIssues* issues)
{
    TStoredValueIssues found;
    TRegistry reg(KEY_READ);
    for (const eOptionStore store : {eOptionStore::Controls, eOptionStore::ParamsExpert})
        ReadSettingsKey(
            reg, store, [&options](const sOptionRow& row, const sOptionValue& v, bool) { SetOptionValue(row, v, options); },
            found);
    const bool whole = found.empty();
    if (issues != nullptr)
        issues->insert(issues->end(), found.begin(), found.end());
    return whole;
}

bool LoadProfileSearchOptions(const QString& name, sSearchOptions& options, sProfileLoadFailure* failure,
                              const TStoredRowRead& onRow, std::optional<QString>* folders,
                              TStoredValueIssues* issues)
{
    TRegistry reg(KEY_READ);
    if (!OpenProfileKey(reg, name)) {
        if (failure != nullptr)
            *failure = NoSuchProfile();
        return true;
    }
    const QString key = QStringLiteral("Profiles\\") + name;
    TStoredValueIssues found;
    ReadRowsByName(
        reg, key, ProfileLoadRows(),
        [&](const sOptionRow& row, std::optional<sOptionValue> v) {
            // A memo's lines are kept with "\r\n" between them and shown with "\n".
            if (v && v->isText)
                v->text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            const sOptionValue value = v ? *v : DefaultOptionValue(row);
            SetOptionValue(row, value, options);
            if (onRow)
                onRow(row, value, !v);
        },
        found);
    // The folders' switch, and their list when it is on.
    const QString loadDirs = QLatin1String(kProfileLoadDirs);
    if (const QString why = StoredValueMismatch(reg, loadDirs, false); !why.isEmpty()) {
        found.push_back({key, loadDirs, why, why != kMissing, StoredValueHeld(reg, loadDirs)});
    } else if (reg.ReadInteger(loadDirs) != 0) {
        const QString list = QLatin1String(kProfileLoadPathsList);
        if (const QString whyList = StoredValueMismatch(reg, list, true); !whyList.isEmpty()) {
            sValueMismatch held = StoredValueHeld(reg, list);
            held.textExpected = true;
            found.push_back({key, list, whyList, whyList != kMissing, held});
        } else if (folders != nullptr) {
            *folders = reg.ReadString(list);
        }
    }
    const auto damaged = std::find_if(found.begin(), found.end(), [](const sStoredValueIssue& i) { return i.damaged; });
    if (damaged != found.end() && failure != nullptr)
        *failure = {false, damaged->value, damaged->reason, damaged->mismatch};
    const bool failed = damaged != found.end();
    if (issues != nullptr)
        issues->insert(issues->end(), found.begin(), found.end());
    return failed;
}

bool ProfileSearchOptions(const QString& name, sSearchOptions& options, sProfileLoadFailure* failure,
                          TStoredValueIssues* issues)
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
    ReadSettingsSearchOptions(o, issues);
    const bool failed = LoadProfileSearchOptions(name, o, failure, {}, nullptr, issues);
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
