// Configuration replies are the body of whatever answers on the device's RTSP port.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "sdk/internal/ParameterText.h"
#include "sdk/internal/RecorderText.h"
#include "sdk/qx_types.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const qxnet::ParameterList reply = qxnet::ParseParameters(body);
    for (uint32_t command : {CMD_GetChannelList, CMD_GetColorInfo, CMD_GetCommunicationPort}) {
        const qxnet::ConfigCommand* entry = qxnet::FindConfigCommand(command);
        std::vector<uint8_t> record(entry->record_bytes, 0);
        if (qxnet::DecodeGetReply(*entry, reply, record) && command == CMD_GetChannelList) {
            // Every name delivered stays terminated inside its slot.
            const auto* list = reinterpret_cast<const QX_CHANNEL_LIST*>(record.data());
            for (const auto& name : list->szChannel)
                if (name[sizeof(name) - 1] != '\0') __builtin_trap();
        }
    }
    // A recorder's block replies and positions come the same way.
    qxnet::DecodeBlockReply(0x50000023, reply);
    qxnet::DecodeVodPosition(reply);
    qxnet::ParseInteger(body, INT32_MIN, INT32_MAX);
    return 0;
}
