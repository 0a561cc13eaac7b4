#include "platform/DynLibrary.h"

#include <dlfcn.h>

#include <QByteArray>

#include "platform/SystemPath.h"

HMODULE LoadLibraryFile(const QString& path)
{
    QByteArray bytes;
    if (!EncodePath(path, bytes))
        return nullptr;
    return dlopen(bytes.constData(), RTLD_NOW | RTLD_LOCAL);
}

void* GetLibrarySymbol(HMODULE module, const char* name)
{
    return module == nullptr ? nullptr : dlsym(module, name);
}

void FreeLibraryModule(HMODULE module)
{
    if (module != nullptr)
        dlclose(module);
}
