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

#include <QString>

#include "scan/SearchOptions.h"
#include "startup/ProfileStore.h"

class TRegistry;
class TSettings;
enum class eOptionStore : std::uint8_t;
struct sOptionRow;
struct sOptionValue;

// A row's value as its store keeps it, told as soon as it is read, or its
// default (defaulted) for a row the store predates.
using TStoredRowRead = std::function<void(const sOptionRow& row, const sOptionValue& value, bool defaulted)>;

// Reads the values of store's rows ("Controls" or "ParamsExpert") from the
// settings key reg has open, in the order of the load, each told to onRow.
// A store keeps its values in the order of its rows, and a store written
// before a row was added lacks that row's value: the rows after the last
// one whose value the key holds are the rows the store predates, and take
// their defaults. A value missing before that one, or of another type,
// raises ERegistryException.
void ReadSettingsKey(TRegistry& reg, eOptionStore store, const TStoredRowRead& onRow);

// Reads into options the values of the settings store's "Controls" and
// "ParamsExpert" keys that are search options. As at the window's start, all
// of them or none: a key missing, or a value of the two keys missing or of
// another type, leaves options as they were, and false; the values of the
// rows a key predates (ReadSettingsKey) take their defaults. A list index
// out of its row's range leaves its option as it was.
bool ReadSettingsSearchOptions(sSearchOptions& options);

// Reads the profile's values into options in the order the window loads
// them and checked as it checks them: a mode or a list index out of its
// row's range is refused, an up-down's position kept within its range. The
// values of the rows the profile predates (as in ReadSettingsKey, in the
// load's order) take their defaults. The load stops at the first other value missing, of
// another type or refused, keeping what it read; "LoadDirs" must be there
// too (with the folders' list when it is not 0), though the folders are not
// options. True when it failed: failure then says where and why
// (keyMissing: no such profile).
// Each row read is told to onRow as soon as its option is set: the value
// as the profile holds it (a memo's lines joined by "\n"), or defaulted for
// a row the profile predates. folders, when given, receives the folders'
// list of a profile whose "LoadDirs" is not 0.
bool LoadProfileSearchOptions(const QString& name, sSearchOptions& options,
                              sProfileLoadFailure* failure = nullptr, const TStoredRowRead& onRow = {},
                              std::optional<QString>* folders = nullptr);

// The options of a search started with the profile: every default, the
// settings' values, the profile's, then the enabling rules. True when the
// profile did not load whole (failure as above); a profile that is not
// there leaves options as they were. A store that does not exist is not
// made.
bool ProfileSearchOptions(const QString& name, sSearchOptions& options, sProfileLoadFailure* failure = nullptr);

// The options a search takes from the settings record rather than from the
// settings pages: hidden folders never searched, the slow sizes' bounds, no
// sub-groups of same content for the media that no criterion tells apart.
void SetSettingsRecordOptions(const TSettings& settings, sSearchOptions& options);
