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
    discovery::OnSearchReply(table, reply, clock.TickMs());
    if (table.RowCount() > 64) table.Clear();
    return 0;
}
