// The operator lock: Setup, Live and Unattended, the Live and Unattended
// passwords, command group 650, the Console Security panel, the password
// form and the lock screen of Unattended. GUI thread only.
//
// The passwords never stand in the clear anywhere: the settings store
// holds crypt(3) hashes (SHA-512 with a random salt) and every prompt
// verifies the typed text against them. The store is the file
// "Security.ini" in the console folder, readable by its owner only, section
// "Security": "LivePassword" and "UnattendedPassword" (written by the
// console; empty = none), and "OverridePassword", the service override
// that every prompt of the lock accepts, put there by whoever services the
// console and only ever read here (absent = no override).
#pragma once

#include <cstdint>
#include <string>

// The password types of 650/2.
enum : uint8_t { sptReset = 0, sptLive = 1, sptUnattended = 2 };
// The longest password taken; longer text is cut.
constexpr size_t kMaxPasswordLength = 31;

// Registers group 650 and gives the kit and the console model the lock's
// answers (OperatorLockHooks.SecurityState, ModelConsoleHooks.SecurityMode),
// the main form its start-up restore of Live, and reads the passwords.
void InstallConsoleSecurity();
void RegisterConsoleSecurityCommands();

// 650/0: negative toggles, 0 closes, 1 opens, 2 closes when on top else
// brings it to the front.
void ShowConsoleSecurityPanel(int32_t Value, int32_t Index, bool ToNetwork);
// 650/1: applies the mode (0 Setup, 1 Live, 2 Unattended); false when it was
// refused (Unattended without an Unattended password).
bool ConsoleSecurityCommand(int32_t Mode, bool ToNetwork);
// 650/2 as this console's operator gives it: the text is hashed and stored;
// peers are sent the hash.
void SetSecurityPassword(int32_t Type, const std::string& Text, bool ToNetwork);
// The Live restrictions panel opened (1) or closed (0) as its own command
// 655/0 does it.
void ShowLiveRestrictionsPanel(int32_t Value, bool ToNetwork);

// Whether the typed text is the password of the type (or the override).
// An empty Unattended entry never matches; an empty Live password is
// matched only by an empty entry.
bool LivePasswordValid(const std::string& Typed);
bool UnattendedPasswordValid(const std::string& Typed);
bool OverridePasswordValid(const std::string& Typed);
// The stored password of the type is not empty (1 Live, 2 Unattended).
bool SecurityPasswordSet(int32_t Type);
// The stored hash of the type ("" none); the peers get these.
std::string SecurityPasswordHash(int32_t Type);

// The settings store's file, and reading it again (start-up, tests).
std::string SecuritySettingsFile();
void LoadSecuritySettings();

// A crypt(3) hash of the text with a fresh salt, and the check of a text
// against one (constant time over the hash); an empty or malformed hash
// matches nothing.
std::string HashSecurityPassword(const std::string& Text);
bool VerifySecurityPassword(const std::string& Typed, const std::string& Hash);

// The message of the panel while Unattended cannot be entered.
inline constexpr const char* kNoUnattendedPasswordText = "Set an Unattended password first";
