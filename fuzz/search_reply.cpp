// Search replies come from anything on the LAN that sends to port 2010.

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/platform/Clock.h"
#include "lorvex/discovery/DeviceSearch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static platform::VirtualClock clock;
    static discovery::NullDeviceListView view;
    static discovery::CDeviceTable table(view, clock,
                                         [](uint32_t) { return std::string("%s %d %%"); });
    const std::string text(reinterpret_cast<const char*>(data), size);
    // As the receive loop hands it over: up to the first NUL.
    const std::string reply = text.substr(0, text.find('\0'));
    // The one-walk parser must read every key as a search for that key alone does.
    const auto r = discovery::ParseSearchReply(reply, 0).record;
    for (const auto& [key, value] : {std::pair{"Device-ID", &r.ID},
                                     {"Device-Name", &r.Name},
                                     {"Device-Mode", &r.Mode},
                                     {"Device-VerServer", &r.VerServer},
                                     {"Device-Update", &r.Update},
                                     {"Device-Solution", &r.Solution},
                                     {"Device-NetType", &r.NetType},
                                     {"Device-Config", &r.Config},
                                     {"Device-Channels", &r.Channels}})
        if (discovery::GetReplyField(reply, key) != *value) __builtin_trap();
    discovery::OnSearchReply(table, reply, clock.TickMs());
    if (table.RowCount() > 64) table.Clear();
    return 0;
}
