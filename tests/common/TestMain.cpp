// The one main of every test executable: tests that post messages or run
// timers need an application object and its event loop on the main thread,
// and widget tests need it to be a widget application.

#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>

int main(int argc, char** argv)
{
    // ctest sets the offscreen platform; a test run by hand needs no display either.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    // No test reaches the user's session bus: tests that need a bus start
    // their own.
    qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArrayLiteral("unix:path=/nonexistent/quenlowe-test-bus"));
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
