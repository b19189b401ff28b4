// Command replies come from whatever answers on the query socket first.

#include <cstddef>
#include <cstdint>
#include <string>

#include "lorvex/command/ReplyParsing.h"

// Feeds one arbitrary reply to the encoder-list parser and the key lookups, then hands whatever
// the lookups left in `text` and `number` to the name and code helpers. Results are not compared;
// the target only exercises the calls.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string reply(reinterpret_cast<const char*>(data), size);
    discovery::DeviceInfo device;
    command::ParseEncoderList(reply, device);
    std::string text;
    int number = 0;
    for (const char* key :
         {"ethip=", "ethdhcp=", "name=", "danale_id=", "lampfrequency=", "level="}) {
        command::GetValue(reply, key, ";", text);
        command::GetIntValue(reply, key, ";", number);
    }
    command::ResolutionName(number);
    command::ResolutionCode(text);
    command::LevelIndex(number);
    command::HasSuccess(reply);
    return 0;
}
