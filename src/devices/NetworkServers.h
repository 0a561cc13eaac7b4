#pragma once

// Network discovery's object and its settings record. So far only what the
// start-up needs: the object is made from the settings and keeps its copy of
// them; discovery itself (neighbourhood walk, subnet probe) joins this unit
// when it is built. Made and freed on the main thread; Settings may be read
// from any thread.

#include <cstdint>

namespace NetServNS {

// Passed by value; the discovery keeps its copy, so a change of the stored
// values takes effect at the next start.
struct TNetServSettings
{
    std::int32_t NumThMin = 0;
    std::int32_t NumThMax = 0;
    std::int32_t Port = 0;
    std::int32_t TimeoutMin = 0;
    std::int32_t TimeoutMax = 0;
    std::int32_t CMin = 0;
    std::int32_t CMax = 0;
    // An answering host counts only when its reverse lookup gives a name
    // other than its address text.
    bool NamedHostsOnly = true;
};

class TNetworkServers
{
public:
    explicit TNetworkServers(TNetServSettings settings) : settings_(settings) {}
    TNetworkServers(const TNetworkServers&) = delete;
    TNetworkServers& operator=(const TNetworkServers&) = delete;

    const TNetServSettings& Settings() const { return settings_; }

private:
    const TNetServSettings settings_;
};

} // namespace NetServNS

// The program's network-discovery object; null before the start-up makes it
// and after the shut-down frees it.
extern NetServNS::TNetworkServers* gNetworkServers;
