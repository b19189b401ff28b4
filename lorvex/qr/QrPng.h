#pragma once
// The QR image as a PNG with the same pixels as the BMP (6 pixels per module, a white border
// of 4 pixels), stored as 1-bit grey. Written without a compression library: the image
// data goes into stored deflate blocks, which every PNG reader accepts.

#include <string>

#include "lorvex/qr/QrCode.h"

namespace qr {

std::string RenderQrPng(const QrCode& code);

}  // namespace qr
