#pragma once
// The device side of the protocols, without any socket: a datagram that arrived on a link
// goes in, the datagrams the devices send in answer come out, each with its delay. The UDP
// front end (and later the upgrade and RTSP servers) only move bytes for it.

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/platform/Clock.h"
#include "common/platform/DatagramPort.h"
#include "common/platform/Ipv4.h"
#include "tools/camsim/Fleet.h"
#include "tools/camsim/Wire.h"

namespace camsim {

using Arrival = platform::DatagramArrival;

struct Outgoing {
    platform::Ipv4Endpoint to;
    uint32_t source = 0;  // the device's own address when the host owns it; 0: the host picks
    uint32_t delay_ms = 0;
    std::string payload;
    std::string device_id;  // for the log; empty for injected datagrams
};

struct SimulatorOptions {
    Faults faults;                   // fleet-wide
    uint32_t reply_spread_ms = 0;    // search replies of one probe spread over this time
    uint32_t reboot_ms = 3000;       // "sysctrl -act set -cmd 1"
    uint32_t restore_reboot_ms = 0;  // reboot after a restore of the defaults
    uint64_t seed = 1;
    bool reply_from_device = true;  // send from the device's address where the host owns it
};

struct SimulatorStats {
    uint64_t received = 0;
    uint64_t searches = 0;
    uint64_t commands = 0;
    uint64_t ipsets = 0;
    uint64_t unknown = 0;
    uint64_t replies = 0;
    uint64_t dropped = 0;
    uint64_t silenced = 0;
    uint64_t down = 0;
    uint64_t rejected = 0;
};

// Whether the host owns an address, so that a reply may carry it as its source.
using LocalAddressCheck = std::function<bool(uint32_t address)>;

class Simulator {
public:
    // Resolves the devices' links; throws FleetError when one names no interface.
    Simulator(std::vector<Device> devices, std::vector<Link> links, SimulatorOptions options,
              platform::Clock& clock, LocalAddressCheck is_local = {});

    // Takes one datagram; appends what the devices send and describes in `note` what
    // happened (for the datagram log).
    void Handle(const Arrival& arrival, std::string_view payload, std::vector<Outgoing>& out,
                nlohmann::json& note);

    std::vector<Device>& Devices() { return m_devices; }
    const std::vector<Link>& Links() const { return m_links; }
    SimulatorOptions& Options() { return m_options; }
    const SimulatorStats& Stats() const { return m_stats; }
    platform::Clock& Clock() { return m_clock; }

    // Device indexes with this ID, ascending.
    std::vector<size_t> FindById(std::string_view id) const;
    // After anything of a device was changed from outside (its state, ID, addresses, link).
    std::string Refresh(size_t index);
    void Reboot(size_t index, uint32_t down_ms, std::string version_after);
    void RestoreDefaults(size_t index);
    // Adds devices (links resolved); the error when one names an unknown link.
    std::string Add(std::vector<Device> devices);
    void Remove(size_t index);
    bool IsDown(size_t index);

    nlohmann::json DeviceJson(size_t index);
    // What device `index` heard (Device::heard), as the control command shows it.
    nlohmann::json HeardJson(size_t index) const;
    void ForgetHeard(size_t index);
    nlohmann::json Dump();
    nlohmann::json StatsJson() const;

private:
    void HandleSearch(const Arrival& arrival, const SearchProbe& probe, std::vector<Outgoing>& out,
                      nlohmann::json& note);
    void HandleCommand(const Arrival& arrival, const CommandRequest& request,
                       std::vector<Outgoing>& out, nlohmann::json& note);
    void HandleIpSet(const Arrival& arrival, const IpSetRequest& request, nlohmann::json& note);
    // Whether device `index` takes a datagram on this link now; counts why not, and names
    // it in `why` (left alone when the device is not on that link at all).
    bool Takes(size_t index, const Arrival& arrival, bool search, nlohmann::json& note,
               const char** why = nullptr);
    bool OnLink(const Device& device, const Arrival& arrival) const;
    void Hear(Device& device, HeardDatagram heard);
    uint32_t SourceFor(const Device& device, const Arrival& arrival) const;
    std::string Garbled(const Device& device, std::string reply);
    void Reindex();
    void RefreshSources(Device& device);
    const std::string& SearchReply(Device& device);

    std::vector<Device> m_devices;
    std::vector<Link> m_links;
    SimulatorOptions m_options;
    platform::Clock& m_clock;
    LocalAddressCheck m_isLocal;
    std::unordered_multimap<std::string, size_t> m_byId;
    std::mt19937_64 m_random;
    uint64_t m_garbageState;
    SimulatorStats m_stats;
};

}  // namespace camsim
