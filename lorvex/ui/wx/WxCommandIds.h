#pragma once
// wx takes window, menu and tool ids below 0x7FFF only, and the design's command numbers
// are 32771 … 57665. They travel through wx shifted down by a fixed offset, into a range no
// control id of the design uses.

namespace ui::wx {

constexpr int kWxCommandOffset = 30000;
constexpr int kFirstCommand = 32768;

// The wx id of a command number (other numbers pass unchanged).
constexpr int ToWxId(int command) {
    return command >= kFirstCommand ? command - kWxCommandOffset : command;
}
// The command number of a wx id made by ToWxId.
constexpr int FromWxId(int id) {
    return id >= kFirstCommand - kWxCommandOffset && id < kFirstCommand ? id + kWxCommandOffset
                                                                        : id;
}

static_assert(ToWxId(57665) < 0x7FFF && FromWxId(ToWxId(57665)) == 57665 &&
              FromWxId(ToWxId(32771)) == 32771);
static_assert(FromWxId(1158) == 1158, "control ids stay as they are");

}  // namespace ui::wx
