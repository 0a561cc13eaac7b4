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

// The options of the undefined-behaviour sanitizer, in a build that has it
// (elsewhere nothing reads them): its first report ends the test, with the
// stack that led to it, so that no report passes unseen.
extern "C" const char* __ubsan_default_options()
{
    return "halt_on_error=1:print_stacktrace=1";
}

int main(int argc, char** argv)
{
    // So do the programs the tests start (the program's whole runs).
    if (qEnvironmentVariableIsEmpty("UBSAN_OPTIONS"))
        qputenv("UBSAN_OPTIONS", __ubsan_default_options());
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
