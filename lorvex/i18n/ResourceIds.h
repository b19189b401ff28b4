#pragma once
// Ids of the dialogs and menus whose texts the language files carry (their sections).

namespace i18n {

constexpr int kDialogAbout = 100;
constexpr int kDialogMain = 102;
constexpr int kDialogAdditionalFunctions = 131;
constexpr int kDialogSetIp = 132;
constexpr int kDialogNvrPlatform = 146;
constexpr int kDialogListStyle = 157;
constexpr int kDialogChannelSetting = 172;
constexpr int kDialogP2pPage = 173;
constexpr int kDialogEnable = 174;
constexpr int kDialogNtscPal = 178;
constexpr int kDialogAudio = 179;
constexpr int kDialogLowLight = 180;

constexpr int kMenuLogList = 130;
constexpr int kMenuMain = 156;

}  // namespace i18n
