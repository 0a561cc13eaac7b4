#pragma once

// Profiles written into a settings store of the test's own by the program's
// store code, as the window saves them.

#include <QString>

#include "platform/Registry.h"
#include "scan/SearchOptions.h"
#include "startup/ProfileStore.h"

namespace testutil {

// A profile's values as a save writes them, from the options.
TProfileValues ProfileValuesOf(const sSearchOptions& options);

// The settings store of this process is the file given for the object's
// lifetime, then the one before it again.
class TStoreFileFor
{
public:
    explicit TStoreFileFor(const QString& file, eStoreAccess access = eStoreAccess::ReadWrite);
    ~TStoreFileFor();
    TStoreFileFor(const TStoreFileFor&) = delete;
    TStoreFileFor& operator=(const TStoreFileFor&) = delete;

private:
    const QString before_;
};

} // namespace testutil
