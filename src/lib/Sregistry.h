#pragma once

// Small helpers over the settings store: a "Name"/"PathFilename" pair under
// one key (the main window keeps its cloud-folder entries so), one integer
// written under a key, and the "<UserAccount>" placeholder of stored paths.
// The crash counters' increments are in startup/Settings.h.
//
// Thread safety: the helpers use the caller's TRegistry object.

#include <cstdint>

#include <QString>

class TRegistry;

// Every "<UserAccount>" (case-sensitive) replaced by GetUserAccount.
QString ReplaceUserAccount(const QString& text);

// Opens key (creating it) with the caller's object, writes "Name" and
// "PathFilename" as texts and closes the key. A key that cannot be opened or
// a failed write raises ERegistryException; nothing is written elsewhere.
void RegWriteNamePath(const QString& name, const QString& path, const QString& key, TRegistry& reg);

// Opens key without creating it and reads "Name" and "PathFilename"; a missing
// key or value gives empty texts, a value that is not a text raises
// ERegistryException. The key is closed afterwards.
void RegReadNamePath(QString& name, QString& path, const QString& key, TRegistry& reg);
// The same into two controls (anything with setText).
template <class TControl>
void RegReadNamePath(TControl& nameControl, TControl& pathControl, const QString& key, TRegistry& reg)
{
    QString name, path;
    RegReadNamePath(name, path, key, reg);
    nameControl.setText(name);
    pathControl.setText(path);
}

// Opens key below HKEY_CURRENT_USER (creating it) with full access, writes the
// integer and closes it; failures raise ERegistryException.
void RegWriteInteger(const QString& key, const QString& valueName, std::int32_t value);
