#pragma once

// The two message buses the desktop services are reached on: the session bus
// (file manager, launcher entry) and the system bus (logind). Every call to a
// bus takes its connection here, so a test points both at a bus of its own
// in one place.
//
// Thread-safety: DBusBus may be called from any thread; SetDBusAddress only
// while no other thread uses the buses (start of the program, tests).

#include <QDBusConnection>
#include <QString>

enum class eDBus { Session, System };

// With an address, calls go to the bus there; an empty address gives the
// standard bus back.
void SetDBusAddress(eDBus bus, const QString& address);

// The connection to the bus; not connected when no bus answers there.
QDBusConnection DBusBus(eDBus bus);
