/*
 * Names the integers that identify menu items, keys and toolbar buttons, all as compile-time
 * constants. No two names share a value, and the numbers follow neither the listing order nor one
 * unbroken range, so code should compare against the names rather than test a span. The toolbar
 * array reuses menu numbers, so a button and its menu item carry the same command. Its index is
 * the button position, and its declared size of 6 must change together with its entries.
 */
#pragma once
// Command numbers of the main menu (resource 156), the toolbar and the log list's menu.

#include <array>

namespace ui::cmd {

constexpr int kUpdate = 32776;
constexpr int kSetIp = 32777;
constexpr int kAdditionalFunction = 32778;
constexpr int kBreak = 32779;
constexpr int kClearLog = 32771;
constexpr int kLanguageChinese = 32781;
constexpr int kLanguageEnglish = 32782;
constexpr int kDeviceListStyle = 32783;
constexpr int kExportList = 32807;
constexpr int kRestoreDefault = 32784;
constexpr int kRefresh = 32785;
constexpr int kNvrSetting = 32786;
constexpr int kDeviceSetting = 32793;
constexpr int kSyncTime = 32795;
constexpr int kPtzSetting = 32796;
constexpr int kIpAdaptive = 32797;
constexpr int kSetDhcp = 32799;
constexpr int kSetAudio = 32801;
constexpr int kLanguageTurkish = 32802;
constexpr int kVideoStandard = 32803;
constexpr int kHk32Nvr = 32804;
constexpr int kNightFace = 32805;
constexpr int kLowLight = 32806;
constexpr int kAbout = 57664;
constexpr int kExit = 57665;

// The device list's own menu and keys.
constexpr int kSaveLog = 33120;
constexpr int kStopRun = 33121;
constexpr int kListTickSelected = 33100;
constexpr int kListUntickSelected = 33101;
constexpr int kListCopyIp = 33102;
constexpr int kListCopyId = 33103;
constexpr int kListCopyP2pId = 33104;
constexpr int kListOpenWebPage = 33105;
constexpr int kListRefreshDevice = 33106;
constexpr int kListTickAll = 33107;
constexpr int kListToggleTicks = 33108;

// The toolbar (resource 154), left to right.
constexpr std::array<int, 6> kToolbarCommands = {kSetIp,          kAdditionalFunction, kUpdate,
                                                 kRestoreDefault, kDeviceListStyle,    kRefresh};

}  // namespace ui::cmd
