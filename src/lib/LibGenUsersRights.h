#pragma once

// Rights of the Users group on files the program writes for every account.
// Here the working folder belongs to one user and stays private: no file or
// folder is made group- or world-writable, and these calls only check that the
// object exists, reporting as they always have. No state; safe on any thread.

#include <QString>

// The trustee written into the log: the well-known SID of the Users group.
inline const QString kUsersGroupTrustee = QStringLiteral("S-1-5-32-545");

// True when the rights were not granted (the path is missing or empty).
bool ExtendUsersGroupRights(const QString& path);

// 0 on success; ERROR_INVALID_PARAMETER without a name (not logged); the
// error number of a missing or unreadable object, logged as "Set permission
// error" with the object and the trustee when the logger exists.
int AddAceToObjectsSecurityDescriptor(const QString& objectName, const QString& trustee);
