/*
 * Builds the text bodies of the PTZ, 3D positioning and talk commands, one line per field, each
 * ending in CR LF. The encoders that return a code clear the body and check their input before
 * writing, so after an error the body is empty.
 */
#include "sdk/internal/ControlText.h"

#include <cstring>

#include "sdk/qx_types.h"

namespace qxnet {

namespace {

void Line(std::string& body, const char* name, int64_t value) {
    body.append(name).append(": ").append(std::to_string(value)).append("\r\n");
}

}  // namespace

int EncodePtzBody(uint32_t command, const void* record, uint32_t length, std::string& body) {
    body.clear();
    // The preset call is handled before the range check because it has its own record type.
    if (command == CMD_PtzCallPreset) {
        if (record == nullptr || length < sizeof(QX_PTZ_PRESET)) return QX_ERR_INVALID_ARG;
        QX_PTZ_PRESET preset{};
        // Copying the record out means the caller's pointer need not be aligned; bytes beyond the
        // structure are ignored.
        std::memcpy(&preset, record, sizeof(preset));
        Line(body, "ptz.preset", preset.nPreset);
        return QX_OK;
    }
    if (command < CMD_PtzFirst || command > CMD_PtzLast) return QX_ERR_NOT_SUPPORTED;
    if (record == nullptr || length < sizeof(QX_PTZ_CONTROL)) return QX_ERR_INVALID_ARG;
    QX_PTZ_CONTROL control{};
    std::memcpy(&control, record, sizeof(control));
    // The device's action numbers run 1 ... 16 in the order of the command numbers.
    Line(body, "ptz.action", command - CMD_PtzFirst + 1);
    Line(body, "ptz.value", control.nValue);
    Line(body, "ptz.speed", control.nSpeed);
    return QX_OK;
}

int EncodePosition3DBody(int32_t mode, int32_t window_width, int32_t window_height, int32_t x,
                         int32_t y, int32_t width, int32_t height, std::string& body) {
    body.clear();
    // A width or height of zero passes, so a bare point can be sent; x and y go out unchecked,
    // negative values included.
    if (window_width <= 0 || window_height <= 0 || width < 0 || height < 0)
        return QX_ERR_INVALID_ARG;
    Line(body, "position3d.mode", mode);
    Line(body, "position3d.window-width", window_width);
    Line(body, "position3d.window-height", window_height);
    Line(body, "position3d.x", x);
    Line(body, "position3d.y", y);
    Line(body, "position3d.width", width);
    Line(body, "position3d.height", height);
    return QX_OK;
}

std::string EncodeTalkBody(bool on) {
    std::string body;
    Line(body, "talk.enable", on ? 1 : 0);
    return body;
}

}  // namespace qxnet
