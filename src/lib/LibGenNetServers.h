#pragma once

// The servers of the network neighbourhood, walked through the network
// provider (platform/NetProviders.h), and the provider's extended error as a
// log text.
//
// Thread safety: no shared state; the walk blocks while the provider
// answers, and the list must not be used by another thread meanwhile.

#include <QString>
#include <QStringList>

#include "platform/NetProviders.h"

// Logs the start of the walk (Verbose) and adds the servers reachable from
// the network's root to the list (which is not cleared first).
void GetServerEnum(QStringList& list);

// Adds the servers below parent (null: the root) to the list, depth first:
// the servers inside a container come before the container's later
// siblings. 1 when the enumeration was closed normally, 0 when opening or
// closing it failed (logged; what was found stays in the list).
int WNetServerEnum(const NETRESOURCE* parent, QStringList& list);

// "WNet error=" + code + ". " + text + " | " + provider when the provider
// holds an extended error; otherwise the given text unchanged.
QString GetWNetErrorText(const QString& text);
