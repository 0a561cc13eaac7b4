#pragma once

// The search's options as the settings store keeps them, read through the
// option table with no window: the settings pages' values that are search
// options and a profile's values, as a start of the program with that
// profile gives them to its window (which then reads them back as the
// search's options).
//
// Thread-safety: as the settings store (platform/Registry.h).

#include <QString>

#include "scan/SearchOptions.h"
#include "startup/ProfileStore.h"

class TSettings;

// Reads into options the values of the settings store's "Controls" and
// "ParamsExpert" keys that are search options. As at the window's start, all
// of them or none: a key, or any value of the two keys, missing or of another
// type leaves options as they were, and false. A list index out of its row's
// range leaves its option as it was.
bool ReadSettingsSearchOptions(sSearchOptions& options);

// Reads the profile's values into options in the order the window loads
// them and checked as it checks them: a mode or a list index out of its
// row's range is refused, an up-down's position kept within its range. The
// load stops at the first value missing, of another type or refused,
// keeping what it read; "LoadDirs" must be there too (with the folders'
// list when it is not 0), though the folders are not options. True when it
// failed: failure then says where and why (keyMissing: no such profile).
bool LoadProfileSearchOptions(const QString& name, sSearchOptions& options,
                              sProfileLoadFailure* failure = nullptr);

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
