#pragma once
// The P2P page: a small HTML file with a device's P2P ID and a QR code of it, for a phone
// application to pick the device up. Both files live in one folder (the user's cache
// folder by default) and are rewritten for every page.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/platform/Paths.h"

namespace qr {

constexpr std::string_view kPageFileName = "tmp.html";
constexpr std::string_view kImageFileName = "tmp.bmp";
// The message box text when the page cannot be written.
constexpr std::string_view kWriteFileErrorText = "写文件错误";

// `text` with the five HTML-special characters replaced by entities.
std::string HtmlEscape(std::string_view text);

// Writes the QR image of `p2p_id` as tmp.bmp in `folder` and returns the page body. The ID
// comes from a device, so it goes into the page escaped. When the image cannot be made, an
// image left over from an earlier device is removed rather than shown under this ID.
std::string BuildP2PQrBody(std::string_view p2p_id,
                           const std::filesystem::path& folder = platform::UserCacheDir());

// The whole page around `body`.
std::string BuildHtmlPage(std::string_view body);

// Writes the page of `body` as tmp.html in `folder` (atomically) and returns its path, to
// be shown. Nullopt when it could not be written: the file then still holds an earlier
// page (another device's), which must not be shown in its place.
std::optional<std::filesystem::path> WriteHtmlPage(
    std::string_view body, const std::filesystem::path& folder = platform::UserCacheDir());

}  // namespace qr
