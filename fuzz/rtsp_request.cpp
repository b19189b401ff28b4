// camsim's RTSP control service reads whatever a client sends to a device's RTSP port.

#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/camsim/Recorder.h"
#include "tools/camsim/RtspDevice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string buffer(reinterpret_cast<const char*>(data), size);
    for (int i = 0; i < 16; ++i) {
        camsim::RtspRequest request;
        if (camsim::ParseRtspRequest(buffer, request) != camsim::RtspParse::kComplete) break;
        camsim::RtspPath(request.uri);
        camsim::ParseParameterLines(request.body);
        request.Header("Authorization");
        camsim::ParseMediaText(request.uri, 4);
    }
    return 0;
}
