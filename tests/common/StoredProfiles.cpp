#include "common/StoredProfiles.h"

#include <QDir>
#include <QFileInfo>

#include "platform/Registry.h"
#include "scan/OptionTable.h"

namespace testutil {

TProfileValues ProfileValuesOf(const sSearchOptions& options)
{
    TProfileValues values;
    for (const sOptionRow* row : ProfileRows()) {
        const sOptionValue v = OptionValue(*row, options);
        values.push_back({QLatin1String(row->name), v.isText, v.number, v.text});
    }
    return values;
}

TStoreFileFor::TStoreFileFor(const QString& file, eStoreAccess access) : before_(TRegistry::StoreFile())
{
    QDir().mkpath(QFileInfo(file).path());
    TRegistry::SetStoreFile(file, access);
}

TStoreFileFor::~TStoreFileFor()
{
    TRegistry::SetStoreFile(before_);
}

} // namespace testutil
