// The one main of every test executable: tests that post messages or run
// timers need an application object and its event loop on the main thread,
// and widget tests need it to be a widget application.

#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>

#include "common/HttpStub.h"
#include "common/PrivateBus.h"
#include "platform/DBusBuses.h"

int main(int argc, char** argv)
{
    // ctest sets the offscreen platform; a test run by hand needs no display either.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    // No test reaches the machine's buses: tests that need a bus start their
    // own (TPrivateBus).
    const QByteArray noBus = testutil::NoBusAddress().toUtf8();
    qputenv("DBUS_SESSION_BUS_ADDRESS", noBus);
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", noBus);
    SetDBusAddress(eDBus::Session, testutil::NoBusAddress());
    SetDBusAddress(eDBus::System, testutil::NoBusAddress());
    // No proxy of the machine carries a test's web request: tests that want
    // one point the variables at their own stub (TProxyEnvironment).
    testutil::TProxyEnvironment::Clear();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
