#pragma once
// The registry keys and values the program keeps (on this platform in the key store file).

namespace settings {

// Interface language index, 0 … 3 (see i18n::LcidFromLanguageIndex).
inline constexpr const char* kLanguageKeyPath = "SOFTWARE\\Dravel_Lorvex";
inline constexpr const char* kLanguageValueName = "Lorvex Language";

// The firewall's list of authorised applications; it also holds the "IP" counter, the next
// last octet for sequential address assignment.
inline constexpr const char* kFirewallListKeyPath =
    "SYSTEM\\ControlSet001\\Services\\SharedAccess\\Parameters\\FireWallPolicy\\StandardProfile"
    "\\AuthorizedApplications\\list";
inline constexpr const char* kIpCounterValueName = "IP";

}  // namespace settings
