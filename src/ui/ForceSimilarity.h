#pragma once

// The list of pairs never reported similar: a registry key below the program
// key whose value names are the pairs. The constructor opens the key
// (creating it when missing) and, with load, reads its value names. The
// scan's own use of the list comes with the scan engine's never-similar
// pairs; the main window only lists it at start. Main thread only.

#include <QString>
#include <QStringList>

class TForceSimilarity
{
public:
    TForceSimilarity(const QString& name, bool load);

    // Appends the value names of the key to list, in their stored order.
    void GetValueNames(QStringList& list) const;

    const QString& KeyPath() const { return keyPath_; }

private:
    QString keyPath_;
    QStringList names_;
};
