#pragma once
// SET_PARAMETER bodies of the camera commands that are not configuration records: PTZ
// moves and presets, pointing at a rectangle of the picture, and talk on / off. Lines are
// "group.field: value" as in the configuration calls (sdk/README.md).

#include <cstdint>
#include <string>

namespace qxnet {

// The body for QX_NET_PtzControl: QX_OK, QX_ERR_NOT_SUPPORTED for a command outside the
// PTZ range and the preset call, QX_ERR_INVALID_ARG for a missing or short record.
int EncodePtzBody(uint32_t command, const void* record, uint32_t length, std::string& body);

// QX_ERR_INVALID_ARG for an empty window or a negative rectangle size.
int EncodePosition3DBody(int32_t mode, int32_t window_width, int32_t window_height, int32_t x,
                         int32_t y, int32_t width, int32_t height, std::string& body);

std::string EncodeTalkBody(bool on);

}  // namespace qxnet
