#pragma once

// The search's options as the settings store keeps them, read through the
// option table with no window: the settings pages' values that are search
// options and a profile's values, as a start of the program with that
// profile gives them to its window (which then reads them back as the
// search's options).
//
// Thread-safety: as the settings store (platform/Registry.h).

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QString>

#include "scan/SearchOptions.h"
#include "startup/ProfileStore.h"

class TRegistry;
class TSettings;
enum class eOptionStore : std::uint8_t;
struct sOptionRow;
struct sOptionValue;

// A stored value a read did not take as it stands and gave its row's
// default instead: missing (a store written before its row was added, or a
// value deleted) or damaged (of another type than its row keeps, unreadable,
// or one its row cannot hold). A key missing whole is one issue without a
// value's name.
struct sStoredValueIssue
{
    QString key;    // "Controls", "ParamsExpert" or a profile's "Profiles\NAME"
    QString value;  // empty: the whole key
    QString reason; // "missing", "an integer expected, a text found" ...
    bool damaged = false;
    sValueMismatch mismatch; // of a damaged value: what it holds, what its row takes
};
using TStoredValueIssues = std::vector<sStoredValueIssue>;

// "Controls\DateFormat: an integer expected, a text found, its default taken".
QString StoredValueIssueText(const sStoredValueIssue& issue);
// The log's entries of issues: one Warning for each damaged value and each
// key missing whole, one Info entry naming the values missing.
void LogStoredValueIssues(const QString& unit, const QString& function, const TStoredValueIssues& issues);

// A row's value as its store keeps it, told as soon as it is read, or its
// default (defaulted) when the value is missing or damaged.
using TStoredRowRead = std::function<void(const sOptionRow& row, const sOptionValue& value, bool defaulted)>;

// Reads the values of store's rows ("Controls" or "ParamsExpert") from the
// settings store, in the order of the load, each told to onRow. Each value
// is read by its name, alone, wherever its row stands in the table: one
// missing or damaged (of another type, unreadable, or outside its row's
// range: OptionValueFits) takes its own default and is added to issues,
// and every other value is read; a key missing whole gives every row its
// default.
void ReadSettingsKey(TRegistry& reg, eOptionStore store, const TStoredRowRead& onRow, TStoredValueIssues& issues);

// Reads into options the values of the settings store's "Controls" and
// "ParamsExpert" keys that are search options, as ReadSettingsKey reads
// them: a value missing or damaged (one outside its row's range too) sets
// its option to its default. True when every value was read; issues, when
// given, receives those that were not.
bool ReadSettingsSearchOptions(sSearchOptions& options, TStoredValueIssues* issues = nullptr);

// Reads the profile's values into options in the order the window loads
// them and checked as it checks them: a value outside its row's range
// (OptionValueFits) is refused. Each value is read by its name, alone: one
// missing takes its default, one damaged (of another type, or refused) its
// default too, and every other
// value is read, the folders too ("LoadDirs" missing or damaged counts as 0;
// its list missing or damaged leaves the folders as they are). True when the
// profile is not there or a value was damaged: failure then says which (the
// first) and why (keyMissing: no such profile); issues, when given, receives
// every value that took its default.
// Each row read is told to onRow as soon as its option is set: the value
// as the profile holds it (a memo's lines joined by "\n"), or defaulted.
// folders, when given, receives the folders' list of a profile whose
// "LoadDirs" is not 0.
bool LoadProfileSearchOptions(const QString& name, sSearchOptions& options,
                              sProfileLoadFailure* failure = nullptr, const TStoredRowRead& onRow = {},
                              std::optional<QString>* folders = nullptr, TStoredValueIssues* issues = nullptr);

// The options of a search started with the profile: every default, the
// settings' values, the profile's, then the enabling rules. True when the
// profile is not there or holds a damaged value (failure as above); a
// profile that is not there leaves options as they were. issues, when
// given, receives every value of the settings and of the profile that took
// its default. A store that does not exist is not made.
bool ProfileSearchOptions(const QString& name, sSearchOptions& options, sProfileLoadFailure* failure = nullptr,
                          TStoredValueIssues* issues = nullptr);

// The options a search takes from the settings record rather than from the
// settings pages: hidden folders never searched, the slow sizes' bounds, no
// sub-groups of same content for the media that no criterion tells apart.
void SetSettingsRecordOptions(const TSettings& settings, sSearchOptions& options);
