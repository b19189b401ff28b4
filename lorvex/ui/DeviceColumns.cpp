/*
 * Resolves column titles and works out which columns are shown and where. Flags and positions are
 * indexed by logical number; the visibility rules overwrite the flags, so they must run before
 * ComputeColumnPositions for the positions to reflect them.
 */
#include "lorvex/ui/DeviceColumns.h"

#include "lorvex/i18n/MessageTable.h"

namespace ui {

std::string DeviceColumnTitle(int logical) {
    if (logical < 0 || logical >= kDeviceColumnCount) return {};
    const DeviceColumn& column = kDeviceColumns[static_cast<size_t>(logical)];
    return column.title != nullptr ? std::string(column.title)
                                   : i18n::GetMessage(column.title_message);
}

ColumnPositions ComputeColumnPositions(const ColumnFlags& visible) {
    ColumnPositions positions;
    positions.fill(-1);
    int next = 0;
    for (int logical : kColumnInsertionOrder) {
        const auto k = static_cast<size_t>(logical);
        // Only a shown column uses up a position. With just 0 and 4 flagged, 0 gets 0, 4 gets 1
        // and WiFi IP gets 2; the rest stay -1.
        if (visible[k] || logical == kColumnWifiIp) positions[k] = next++;
    }
    return positions;
}

void ForceStartupVisibility(ColumnFlags& visible) {
    visible[kColumnP2p] = true;
    for (size_t k : {20u, 21u, 5u}) visible[k] = false;
}

void ForceStyleDialogVisibility(ColumnFlags& visible) {
    for (int k : {kColumnId, kColumnIp, kColumnWifiIp, kColumnPlatform, kColumnChannel,
                  kColumnStatus, kColumnP2p}) {
        visible[static_cast<size_t>(k)] = true;
    }
    for (size_t k : {20u, 21u, 5u}) visible[k] = false;
}

}  // namespace ui
