#include "devices/NetworkServers.h"

NetServNS::TNetworkServers* gNetworkServers = nullptr;
