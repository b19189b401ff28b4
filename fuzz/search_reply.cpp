// Search replies come from anything on the LAN that sends to port 2010.

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/platform/Clock.h"
#include "lorvex/discovery/DeviceSearch.h"

namespace {

class NullView : public discovery::IDeviceListView {
public:
    void InsertListRow(int) override {}
    void DeleteListRow(int) override {}
    void SetCellText(int, int, const std::string&) override {}
    void AddLog(const std::string&) override {}
    void RemoveRowButton(const std::string&) override {}
    void PlaceRowButtons() override {}
    void ShowDeviceCount(int) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static platform::VirtualClock clock;
    static NullView view;
    static discovery::CDeviceTable table(view, clock, [](uint32_t) { return std::string("%s %d %%"); });
    const std::string text(reinterpret_cast<const char*>(data), size);
    // As the receive loop hands it over: up to the first NUL.
    const std::string reply = text.substr(0, text.find('\0'));
    discovery::OnSearchReply(table, reply, clock.TickMs());
    if (table.RowCount() > 64) table.Clear();
    return 0;
}
