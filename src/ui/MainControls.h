#pragma once

// The main window's option controls kept in the settings store, one value a
// control, below the program key: the general options in "Controls", the
// expert options in "ParamsExpert" and the cloud-folder table in one key a
// service under "Cloud". The controls are the working copy; the values are
// read once during the window's construction and written when it closes.
// Each value of the first two is read by its name, alone: one missing (a
// store written before it was kept) or damaged (of another type,
// unreadable, outside its row's range) gives its control the default, with
// a log entry naming it, and the rest is read; the next save writes the
// keys whole. A list index within its row's range that the list lacks (a
// thread count of a larger machine) is kept and saved as it was read. A store
// without either key, or a value of the cloud table that cannot be read,
// puts every control back to its default, saves the defaults and reads them
// again. Main thread only.

#include <array>

#include <QString>

class TfMain;

// A row of the cloud-folder table: the service's display name and its folder.
struct sCloudFolder
{
    QString Name;
    QString Path;
};

// The nine rows' defaults, in the table's order (OneDrive, Google Drive,
// DropBox, iCloud Drive, MEGA, pCloud Drive, Box, kDrive, a free row): each
// client's own folder on Linux, in the account's home folder or, for MEGA, in
// the documents folder; empty where the service has no Linux client that
// keeps a folder.
std::array<sCloudFolder, 9> DefaultCloudFolders(const QString& home, const QString& documents);

// The construction step: a numbered step that applies every kept value to
// its control. Just after a reset of the settings it reads nothing, saves
// the defaults instead and reads them back in a nested step; a store without
// the two keys or a cloud value that cannot be read does the same, with a
// warning. Should the nested reading
// fail too, the controls keep their defaults and an error is logged.
void RegistryLoadStep2(TfMain& main);

// Writes every kept value from its control. A number edit that holds no
// whole number writes its default, with a warning naming the value. A
// failure of the store raises ERegistryException, after the values before it
// were written.
void RegistrySaveStep2(TfMain& main);
