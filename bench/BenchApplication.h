#pragma once

// Widgets and fonts need an application object; the benchmark's own main
// makes none. The first benchmark that needs one makes it (offscreen unless
// the environment chooses a platform); it lives until the process ends.

#include <QApplication>

inline void EnsureApplication()
{
    if (QApplication::instance())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    static int argc = 1;
    static char name[] = "quenlowe_bench";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}
