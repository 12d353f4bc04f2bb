/*
 * Holds the console's operator lock: the mode (Setup, Live or Unattended), the password store and
 * the Security panel. Commands of group 650 enter through the three handlers, which look at where
 * a command came from before anything changes, and the public functions then do the work.
 * Passwords is the one copy of the stored hashes, filled from the settings file on demand and
 * written back after a change. ConsoleSecurityCommand records a new mode in OperatorLock first and
 * then brings the screens, the lock screen, the Live restrictions and the open panels into line
 * with it. InstallConsoleSecurity has to run first, since it resets that state and registers the
 * commands.
 */
#include "screens/monitoring/console/ConsoleSecurity.h"

#include <crypt.h>
#include <sys/stat.h>

#include <memory>

#include "console/MainFormHooks.h"
#include "console/OpenPanels.h"
#include "console/SessionStatus.h"
#include "console/commands/CommandManager.h"
#include "core/lib/Log.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "core/model/ModelHooks.h"
#include "core/modules/ControlGroup.h"
#include "network/ConsoleNetwork.h"
#include "network/PluginLink.h"
#include "platform/ini/IniFile.h"
#include "screens/monitoring/console/PasswordEditForm.h"
#include "screens/monitoring/console/SessionNotesForm.h"
#include "screens/monitoring/console/SecurityForm.h"
#include "screens/monitoring/console/SecurityPasswordForm.h"
#include "screens/monitoring/model/OperatorLock.h"
#include "screens/strips/overview/FormSelect.h"
#include "ui/kit/TouchForms.h"

namespace {

constexpr uint16_t kSecurityCommand = 650;
enum : uint16_t { kPanelSub = 0, kModeSub = 1, kPasswordSub = 2 };
constexpr uint16_t kViewingMacroGroup = 203;
constexpr uint16_t kLiveRestrictionsCommand = 655;
// MiscOptions bit 9: the console was last put into Live.
constexpr uint16_t kLiveOption = 0x200;
// Areas whose restriction Live entry applies at once.
constexpr int kGangArea = 3, kControlGroupArea = 4, kBankArea = 2, kSnapshotsArea = 5, kFXArea = 7, kIOArea = 9;

constexpr const char* kSettingsSection = "Security";
constexpr const char* kLiveKey = "LivePassword";
constexpr const char* kUnattendedKey = "UnattendedPassword";
constexpr const char* kOverrideKey = "OverridePassword";
// SHA-512 crypt, its default rounds: quick enough to check on every key
// the operator types, with a fresh random salt per password.
constexpr const char* kHashMethod = "$6$";

// Loaded is kept apart from the hashes because a store with no passwords in it is still a store
// that was read.
struct tSecurityPasswords {
  std::string Live, Unattended, Override;  // crypt(3) hashes; empty = none
  std::string LoadedFrom;                  // the file they were read from
  bool Loaded = false;
};
tSecurityPasswords Passwords;

// Reads the store on first use, and again when the console folder has changed since, because the
// file's path is built from it. An edit to the same file goes unnoticed until LoadSecuritySettings
// is called.
void EnsureLoaded() {
  if (!Passwords.Loaded || Passwords.LoadedFrom != SecuritySettingsFile()) LoadSecuritySettings();
}

// What the store may hold: nothing, or a hash crypt itself would accept as
// a setting. Anything else (a password in the clear, a torn line) counts
// as none rather than as something a typed text could equal.
bool AcceptableHash(const std::string& Hash) {
  // An empty hash passes here, so a caller that needs a real password must test for empty itself,
  // as VerifySecurityPassword does. The size limit keeps the text within what crypt can produce.
  return Hash.empty() || (Hash[0] == '$' && Hash.size() < CRYPT_OUTPUT_SIZE && crypt_checksalt(Hash.c_str()) == CRYPT_SALT_OK);
}

// Writes just the two passwords the console sets; the override is not among them. A failed write
// is only logged, and the hashes in memory stay in force until the store is read again.
void WriteSecuritySettings() {
  ini::TIniFile file(SecuritySettingsFile());
  file.OwnerOnly = true;
  file.BeginUpdate();
  file.WriteString(kSettingsSection, kLiveKey, Passwords.Live);
  file.WriteString(kSettingsSection, kUnattendedKey, Passwords.Unattended);
  if (!file.EndUpdate()) LogLine("Console Security: cannot write " + SecuritySettingsFile());
  // A file made by hand before the console wrote it keeps no wider mode.
  ::chmod(SecuritySettingsFile().c_str(), S_IRUSR | S_IWUSR);
}

// Relay marks a command that came over the command bridge. The answer holds for the command now
// being run, so it is asked inside the handlers.
bool FromCommandBridge() { return CurrentCommandSource() == tCommandSource::Relay; }

// Takes a finished hash, and an empty one clears that password. Reset clears Live and Unattended
// together, ignores Hash and leaves the override alone. Any type other than reset and Live lands
// on Unattended, so callers check the range first.
void StoreHash(int32_t Type, const std::string& Hash) {
  if (Type == sptReset) {
    Passwords.Live.clear();
    Passwords.Unattended.clear();
  } else if (Type == sptLive) {
    Passwords.Live = Hash;
  } else {
    Passwords.Unattended = Hash;
  }
  WriteSecuritySettings();
}

// 650/2 from a peer: it carries the hash its console made, never a text.
void StorePeerPassword(int32_t Type, const std::string& Hash) {
  // The type comes from another console, so it is checked before StoreHash, which would take an
  // unknown one for Unattended. An empty hash is accepted and clears the password here as it did
  // there.
  if (Type < sptReset || Type > sptUnattended) return;
  if (!AcceptableHash(Hash)) {
    LogLine("Console Security: a peer's password " + std::to_string(Type) + " is not a password hash, ignored");
    return;
  }
  StoreHash(Type, Hash);
  if (SecurityForm) SecurityForm->GetValues();
}

// Live entry: what the restricted areas stop at once.
void ApplyLiveRestrictions() {
  // One bit per area: a set of 0x18 has bits 3 and 4, so gang building stops and join mode ends,
  // while snapshots, FX and IO are left as they are. Closing the channel names and defaults panels
  // does not depend on the set. Find gives null when no such panel is there, so each result is
  // tested before use.
  const uint32_t set = OperatorLock.LiveRestrictions;
  auto restricted = [set](int area) { return (set & (1u << area)) != 0; };
  if (auto* processing = OpenPanels().Find<ILiveEntryProcessing>()) {
    if (restricted(kFXArea)) processing->CloseFXPresetsPanels();
    if (restricted(kGangArea)) processing->StopGangBuilding();
  }
  auto* io = OpenPanels().Find<ILiveEntryIO>();
  // A name half chosen would be applied once Live holds.
  if (io) io->CloseChannelNamesPanels();
  // Join mode edits a group's members: it ends as its own key ends it.
  if (restricted(kControlGroupArea) && JoiningControlGroup < kControlGroupCount)
    if (tControlGroup* group = ControlGroupTable[JoiningControlGroup]; group && group->JoinControl)
      group->JoinControl->SetFromSurface(false, 0);
  if (restricted(kSnapshotsArea))
    if (auto* snapshots = OpenPanels().Find<ISnapshotsPanel>()) snapshots->CancelAction();
  if (restricted(kIOArea) && io) io->StopIOEditing();
  if ((restricted(kBankArea) || restricted(kGangArea) || restricted(kControlGroupArea)) &&
      SurfaceLayerHooks.RecheckLCDFunctions)
    SurfaceLayerHooks.RecheckLCDFunctions();
  // Its edits are refused in Live whatever the areas.
  if (auto* defaults = OpenPanels().Find<IDefaultsPanel>()) defaults->CloseDefaultsPanel();
}

// Does nothing when the screen already agrees with Locked: a second lock keeps the form that is
// up, and an unlock without a form is ignored. That lets ConsoleSecurityCommand call it on every
// mode change.
void ShowLockScreen(bool Locked) {
  if (Locked && !SecurityPasswordForm) {
    SecurityPasswordForm = new TSecurityPasswordForm(ScreenForms[0]);
    SecurityPasswordForm->SetVarPointer(&SecurityPasswordForm);
    SecurityPasswordForm->FormCreate();
    SecurityPasswordForm->Show();
    SecurityPasswordForm->BringToFront();
    SecurityPasswordForm->PasswordEdit->SetFocus();
  } else if (!Locked && SecurityPasswordForm) {
    TSecurityPasswordForm* lock = SecurityPasswordForm;
    lock->CloseAllowed = true;
    lock->RequestClose();
  }
}

void PanelCommand(tCommandList*, uint16_t, int32_t Index, const tCommandValue& Value, bool ToNetwork) {
  ShowConsoleSecurityPanel(Value.Int, Index, ToNetwork);
}

// The modes rise in strictness from 0 to 2, so a plain comparison tells tightening from loosening.
// From the bridge, Live to Unattended (1 to 2) goes on and 2 to 1 is refused. The same mode again
// also goes on, and a value above 2 is turned down later by ConsoleSecurityCommand.
void ModeCommand(tCommandList*, uint16_t, int32_t, const tCommandValue& Value, bool ToNetwork) {
  // A tablet or an OSC sender may lock the console further, never open it.
  if (FromCommandBridge() && Value.Int < OperatorLock.SecurityMode) {
    LogLine("Console Security: the command bridge may not lower the mode from " +
            std::to_string(OperatorLock.SecurityMode) + " to " + std::to_string(Value.Int) + ", refused");
    return;
  }
  ConsoleSecurityCommand(Value.Int, ToNetwork);
}

// The meaning of Value.Text depends on the source: from the network it is a ready hash and is
// stored as it is, from this console it is the typed text and gets hashed. Mixing the two up would
// hash a hash, and no typed password would match it.
void PasswordCommand(tCommandList*, uint16_t, int32_t Index, const tCommandValue& Value, bool ToNetwork) {
  if (FromCommandBridge()) {
    LogLine("Console Security: the command bridge may not set password " + std::to_string(Index) + ", refused");
    return;
  }
  if (CurrentCommandSource() == tCommandSource::Network) {
    StorePeerPassword(Index, Value.Text);
    return;
  }
  SetSecurityPassword(Index, Value.Text, ToNetwork);
}

}  // namespace

// A folder of "/" is treated like an empty one, so the path becomes "/Security.ini" and not
// "//Security.ini".
std::string SecuritySettingsFile() {
  return (ConsoleFolder.empty() || ConsoleFolder == "/" ? std::string() : ConsoleFolder) + "/Security.ini";
}

void LoadSecuritySettings() {
  // Starting from an empty record means a key that is absent or refused ends up as no password
  // instead of keeping its old value. LoadedFrom and Loaded are set before reading, so a missing
  // file is not tried again at every check.
  Passwords = tSecurityPasswords();
  Passwords.LoadedFrom = SecuritySettingsFile();
  Passwords.Loaded = true;
  ini::TIniFile file(Passwords.LoadedFrom);
  auto read = [&file](const char* key) {
    std::string hash = file.ReadString(kSettingsSection, key, "");
    if (AcceptableHash(hash)) return hash;
    LogLine(std::string("Console Security: ") + key + " in " + file.FileName() + " is not a password hash, ignored");
    return std::string();
  };
  Passwords.Live = read(kLiveKey);
  Passwords.Unattended = read(kUnattendedKey);
  Passwords.Override = read(kOverrideKey);
}

std::string HashSecurityPassword(const std::string& Text) {
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  // Given no random bytes, crypt_gensalt_rn draws them from the system, and a count of 0 takes the
  // method's default cost.
  if (!crypt_gensalt_rn(kHashMethod, 0, nullptr, 0, salt, int(sizeof salt))) return {};
  // crypt_data is tens of kilobytes, so it lives on the heap. The hash points into it and is
  // copied into the returned string before it is freed.
  auto data = std::make_unique<crypt_data>();
  const char* hash = crypt_rn(Text.c_str(), salt, data.get(), int(sizeof *data));
  // crypt reports failure by null or by a text starting with '*'. Both become an empty string,
  // which callers must take as an error and not as a hash to store.
  if (!hash || hash[0] == '*') return {};
  return hash;
}

bool VerifySecurityPassword(const std::string& Typed, const std::string& Hash) {
  if (Hash.empty() || !AcceptableHash(Hash)) return false;
  auto data = std::make_unique<crypt_data>();
  // Cut to the same 31 bytes as in SetSecurityPassword; without this a longer password would be
  // stored cut and then never match when typed in full.
  const std::string typed = Typed.substr(0, kMaxPasswordLength);
  // The stored hash serves as the setting: crypt reads the method and salt from its front, so the
  // same text gives the same hash again.
  const char* hash = crypt_rn(typed.c_str(), Hash.c_str(), data.get(), int(sizeof *data));
  if (!hash || hash[0] == '*') return false;
  const std::string made = hash;
  // A stored setting with no digest behind it can pass AcceptableHash, and it fails here on
  // length. Equal sizes also keep the loop below inside both strings.
  if (made.size() != Hash.size()) return false;
  unsigned char diff = 0;
  // Differences are gathered over the whole length with no early exit, so the time taken does not
  // show how many leading characters agree.
  for (size_t i = 0; i < made.size(); ++i) diff |= static_cast<unsigned char>(made[i] ^ Hash[i]);
  return diff == 0;
}

bool OverridePasswordValid(const std::string& Typed) {
  EnsureLoaded();
  return !Typed.empty() && VerifySecurityPassword(Typed, Passwords.Override);
}

bool LivePasswordValid(const std::string& Typed) {
  EnsureLoaded();
  // With no Live password, an empty entry is enough, and any other text has to be the override.
  if (Passwords.Live.empty()) return Typed.empty() || OverridePasswordValid(Typed);
  return VerifySecurityPassword(Typed, Passwords.Live) || OverridePasswordValid(Typed);
}

bool UnattendedPasswordValid(const std::string& Typed) {
  EnsureLoaded();
  // An empty entry is refused before any hash is looked at. With no Unattended password stored,
  // only the override can match.
  if (Typed.empty()) return false;
  return VerifySecurityPassword(Typed, Passwords.Unattended) || OverridePasswordValid(Typed);
}

bool SecurityPasswordSet(int32_t Type) { return !SecurityPasswordHash(Type).empty(); }

// Reset and unknown types give an empty string, so SecurityPasswordSet answers false for them.
std::string SecurityPasswordHash(int32_t Type) {
  EnsureLoaded();
  return Type == sptLive ? Passwords.Live : Type == sptUnattended ? Passwords.Unattended : std::string();
}

void SetSecurityPassword(int32_t Type, const std::string& Text, bool ToNetwork) {
  if (Type < sptReset || Type > sptUnattended) return;
  EnsureLoaded();
  const std::string text = Text.substr(0, kMaxPasswordLength);
  std::string hash;
  // For a reset, or for an empty text, the hash stays empty and StoreHash clears the password; an
  // empty text is thus how a single one is removed.
  if (Type != sptReset && !text.empty()) {
    hash = HashSecurityPassword(text);
    // Returning here matters: storing the empty result of a failed hash would erase the password
    // in place.
    if (hash.empty()) {
      LogLine("Console Security: password " + std::to_string(Type) + " could not be hashed, not changed");
      return;
    }
  }
  StoreHash(Type, hash);
  if (ToNetwork) NetSendPanelString(kSecurityCommand, kPasswordSub, Type, hash);
  if (SecurityForm) SecurityForm->GetValues();
}

bool ConsoleSecurityCommand(int32_t Mode, bool ToNetwork) {
  if (Mode < smSetup || Mode > smUnattended) return false;
  // The old mode is kept because the steps below depend on the change and not just on the new
  // mode.
  const uint8_t was = OperatorLock.SecurityMode;
  // A lock screen nobody can open would strand the console.
  if (Mode == smUnattended && was != smUnattended && !SecurityPasswordSet(sptUnattended)) {
    LogLine("Console Security: Unattended needs an Unattended password, refused");
    if (SecurityForm) SecurityForm->GetValues();
    return false;
  }
  if (was == smUnattended) ShowConsoleSecurityPanel(1, 0, false);
  // Recorded only on entry. Going from Live to Unattended stores 1, and a repeated Unattended
  // command leaves that 1 instead of overwriting it with 2.
  if (Mode == smUnattended && was != smUnattended) OperatorLock.ModeBeforeUnattended = was;
  OperatorLock.SecurityMode = uint8_t(Mode);
  const bool enabled = Mode != smUnattended;
  for (ui::TCustomForm* f : ScreenForms)
    if (f) f->SetEnabled(enabled);
  if (OverviewForm) OverviewForm->SetEnabled(enabled);
  ShowLockScreen(!enabled);
  // Setup clears the Live bit and Live sets it, but Unattended touches neither way. A console
  // locked from Live therefore still carries the bit, which RestoreLiveSecurity looks at.
  if (Mode == smSetup) ConsoleRec.MiscOptions = uint16_t(ConsoleRec.MiscOptions & ~kLiveOption);
  if (Mode == smLive) {
    ConsoleRec.MiscOptions = uint16_t(ConsoleRec.MiscOptions | kLiveOption);
    ApplyLiveRestrictions();
  }
  Waves_SetOperationMode(Mode);
  if (auto* io = OpenPanels().Find<ILiveEntryIO>()) io->CheckAudioIOSecurity();
  if (SessionStatusForm) SessionStatusForm->SecurityChanged();
  if (SessionNotesForm) SessionNotesForm->GetValues();
  if (SecurityForm) SecurityForm->GetValues();
  // Reached only once the mode was applied; a refused mode returns earlier and is not sent to the
  // peers.
  if (ToNetwork) NetSendPanelCommand(kSecurityCommand, kModeSub, 0, Mode, true);
  return true;
}

void ShowConsoleSecurityPanel(int32_t Value, int32_t Index, bool ToNetwork) {
  const tPanelRequest request = PanelRequest(Value, SecurityForm);
  if (request == tPanelRequest::Front) {
    SecurityForm->BringToFront();
  } else if (request == tPanelRequest::Close) {
    if (SecurityForm) SecurityForm->ClosePanel(false);
  } else {
    if (!SecurityForm) {
      SecurityForm = new TSecurityForm(ScreenForms[0]);
      SecurityForm->SetVarPointer(&SecurityForm);
      SecurityForm->FormCreate();
    }
    SecurityForm->Show();
    SecurityForm->BringToFront();
  }
  // Value goes out as it was given, so a toggle is sent as a toggle and not as the open or close
  // it led to here.
  if (ToNetwork) NetSendPanelCommand(kSecurityCommand, kPanelSub, Index, Value, false);
  RefreshMenuRequired = true;
}

void RegisterConsoleSecurityCommands() {
  EnsureCommandList();
  CommandList->CreateItem(kSecurityCommand, kPanelSub, "Console Security panel", kViewingMacroGroup, PanelCommand, 0,
                          1);
  CommandList->CreateItem(kSecurityCommand, kModeSub, "Console Security mode", 0, ModeCommand, 0, 2,
                          {"setup", "live", "unattended"});
  CommandList->CreateItem(kSecurityCommand, kPasswordSub, "Set Password", 0, PasswordCommand, -1, -1);
}

void InstallConsoleSecurity() {
  OperatorLock = tOperatorLock();
  // Loaded is false again, so the next EnsureLoaded reads the file; nothing is read at this point.
  Passwords = tSecurityPasswords();
  // These answers read OperatorLock at each call, so later mode changes show without installing
  // them again.
  OperatorLockHooks.SecurityState = [] { return int(OperatorLock.SecurityMode); };
  ModelConsoleHooks.SecurityMode = [] { return int(OperatorLock.SecurityMode); };
  // A console saved in Live (or locked from Live) starts in Live; Unattended
  // itself never comes back by a restart.
  ScreenLayerHooks.RestoreLiveSecurity = [] {
    // Not sent to the network: restoring Live at start-up concerns this console alone.
    if (ConsoleRec.MiscOptions & kLiveOption) ConsoleSecurityCommand(smLive, false);
  };
  RegisterConsoleSecurityCommands();
}

// The restrictions panel is the restriction grid's; the lock only opens and
// closes it, as its own command does.
void ShowLiveRestrictionsPanel(int32_t Value, bool ToNetwork) {
  if (CommandList) CommandList->Execute(kLiveRestrictionsCommand, 0, 0, Value, ToNetwork);
}
