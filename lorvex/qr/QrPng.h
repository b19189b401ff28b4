#pragma once
// The QR image as a PNG with the same pixels as the BMP (6 pixels per module, a white border
// of 4 pixels), stored as 1-bit grey and compressed with zlib (each module row repeats six
// times, so the file is a small part of the raw rows).

#include <string>

#include "lorvex/qr/QrCode.h"

namespace qr {

std::string RenderQrPng(const QrCode& code);

}  // namespace qr
