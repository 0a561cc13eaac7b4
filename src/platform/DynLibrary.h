#pragma once

// Shared libraries loaded by file name at run time (dlopen with RTLD_NOW |
// RTLD_LOCAL, so nothing of one library is seen by another). The path goes
// through the file-name codec. Callable from any thread; a handle is freed
// once.

#include <QString>

using HMODULE = void*;

// Null when the file cannot be loaded (missing, not a library, unresolved
// symbols); no log entry.
HMODULE LoadLibraryFile(const QString& path);
// Null when the library has no such symbol.
void* GetLibrarySymbol(HMODULE module, const char* name);
// Nothing for null.
void FreeLibraryModule(HMODULE module);
