#pragma once

// An opener that records what it is asked to open or start and starts
// nothing; set it with SetShellOpener for the test's time.

#include <QList>
#include <QString>
#include <QStringList>

#include "platform/ShellOpen.h"

namespace testutil {

class TRecordingOpener : public TShellOpener
{
public:
    bool OpenDocument(const QString& file) override
    {
        documents.append(file);
        return succeed;
    }
    bool StartProgram(const QString& program, const QStringList& arguments) override
    {
        programs.append(program);
        argumentLists.append(arguments);
        return succeed;
    }
    bool OpenAddress(const QString& address) override
    {
        addresses.append(address);
        return succeed;
    }

    bool succeed = true;
    QStringList documents;
    QStringList programs;
    QList<QStringList> argumentLists;
    QStringList addresses;
};

} // namespace testutil
