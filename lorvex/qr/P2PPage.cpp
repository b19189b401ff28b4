#include "lorvex/qr/P2PPage.h"

#include <cstring>
#include <system_error>

#include "common/debuglog/DebugLog.h"
#include "common/platform/FileIo.h"
#include "lorvex/i18n/MessageTable.h"
#include "lorvex/qr/QrBmp.h"

namespace qr {

namespace {

constexpr uint32_t kP2PIdMessage = 10049;

constexpr std::string_view kPageHead =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">"
    "<html><head>"
    // The texts are UTF-8; without this a browser may read them in a legacy code page.
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
    "<title> New Document </title>"
    "<meta name=\"Generator\" content=\"Lorvex\">"
    "<meta name=\"Author\" content=\"\"><meta name=\"Keywords\" content=\"\">"
    "<meta name=\"Description\" content=\"\"></head><body>";
constexpr std::string_view kPageTail = "</body></html>";

// Substitutes `arg` for the first "%s" of a printf-style message (and "%%" for "%"),
// without letting anything in `arg` act as a format.
std::string FormatMessage(std::string_view format, std::string_view arg) {
    std::string out;
    bool substituted = false;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
            if (format[i + 1] == 's' && !substituted) {
                out += arg;
                substituted = true;
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

}  // namespace

std::string HtmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
                break;
        }
    }
    return out;
}

std::string BuildP2PQrBody(std::string_view p2p_id, const std::filesystem::path& folder) {
    const std::string first_line =
        FormatMessage(i18n::GetMessage(kP2PIdMessage), HtmlEscape(p2p_id));
    // Quoted, and sized by attributes too: wx's HTML window reads neither an unquoted value
    // followed by another attribute nor a height given only in the style.
    const std::string image_tag =
        "<img src=\"tmp.bmp\" width=\"200\" height=\"200\" "
        "style=\"width:200px;height:200px;\"/>";
    const std::string body = " &nbsp &nbsp " + first_line + "<br><br> &nbsp &nbsp " + image_tag;

    const std::filesystem::path image = folder / kImageFileName;
    if (MakeQrBmp(p2p_id, image) != 0) {
        std::error_code ec;
        std::filesystem::remove(image, ec);
    }
    return body;
}

std::string BuildHtmlPage(std::string_view body) {
    std::string page;
    page.reserve(kPageHead.size() + body.size() + kPageTail.size());
    page.append(kPageHead).append(body).append(kPageTail);
    return page;
}

std::optional<std::filesystem::path> WriteHtmlPage(std::string_view body,
                                                   const std::filesystem::path& folder) {
    std::filesystem::path path = folder / kPageFileName;
    // Rewritten for every page shown: not worth a flush to disk.
    const auto written = platform::AtomicWriteFile(path, BuildHtmlPage(body), {.durable = false});
    if (written) return path;
    LORVEX_LOG(kLogError, "P2P page %s not written: %s", path.c_str(), written.Message().c_str());
    return std::nullopt;
}

}  // namespace qr
