#pragma once

// A message bus of the test's own: a dbus-daemon started for the object's
// life and ended by its process id. Made the program's session and system
// bus for that life (platform/DBusBuses.h); afterwards both point at no bus
// again, as the tests' main leaves them.

#include <QProcess>
#include <QString>

namespace testutil {

class TPrivateBus
{
public:
    TPrivateBus();
    ~TPrivateBus();
    TPrivateBus(const TPrivateBus&) = delete;
    TPrivateBus& operator=(const TPrivateBus&) = delete;

    // Empty when the daemon did not start.
    const QString& Address() const { return address_; }

private:
    QProcess daemon_;
    QString address_;
};

// An address where no bus answers.
QString NoBusAddress();

} // namespace testutil
