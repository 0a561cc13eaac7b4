#include "ui/ForceSimilarity.h"

#include "lib/LibSpec.h"
#include "platform/Registry.h"

TForceSimilarity::TForceSimilarity(const QString& name, bool load)
    : keyPath_(GetRegistryKeyPath() + QLatin1Char('\\') + name)
{
    TRegistry registry(KEY_ALL_ACCESS);
    registry.SetRootKey(HKEY_CURRENT_USER);
    if (!registry.OpenKey(keyPath_, true))
        return;
    if (load)
        names_ = registry.GetValueNames();
    registry.CloseKey();
}

void TForceSimilarity::GetValueNames(QStringList& list) const
{
    list.append(names_);
}
