// The one main of every test executable: tests that post messages or run
// timers need an application object and its event loop on the main thread.
// The engine's tests get a Gui application (pictures, fonts); the windows'
// tests, built with QUENLOWE_TEST_WIDGETS, a widget application.

#include <gtest/gtest.h>

#include <QByteArray>
#ifdef QUENLOWE_TEST_WIDGETS
#include <QApplication>
using TTestApplication = QApplication;
#else
#include <QGuiApplication>
using TTestApplication = QGuiApplication;
#endif

#include "common/HttpStub.h"
#include "common/PrivateBus.h"
#include "platform/DBusBuses.h"
#include "platform/ShareTools.h"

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
    // No test lists or mounts a server's shares with the machine's smbclient
    // or gio: tests that want them set stand-ins.
    SetShareTools(sShareTools{});
    TTestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
