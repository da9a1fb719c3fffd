/*
 * Hooks a form's create and destroy events to restore and save its bounds and maximised state. The
 * base class holds the sequence and the naming rules, while its value methods store nothing and
 * hand back the defaults; the registry class overrides them. Each value read or written there
 * opens the key, does its work and closes the key again, with Location and Section settled anew at
 * each opening.
 */
#include "ui/layout_saver.h"

#include "platform/exception.h"
#include "platform/path.h"

namespace kl {
namespace {

constexpr const char* kTop = "FormTop";
constexpr const char* kLeft = "FormLeft";
constexpr const char* kWidth = "FormWidth";
constexpr const char* kHeight = "FormHeight";
constexpr const char* kMaximized = "FormMaximized";

// Only the last dot counts, so a file named pos.main.exe gives pos.main, and a name without a dot
// is returned whole.
std::string FileNameWithoutExtension(const std::string& path) {
  std::string name = path.substr(ExtractFilePath(path).size());
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

ui::Window& RequireForm(ui::Window* owner) {
  if (owner == nullptr) throw Exception("A layout saver needs a form as its owner");
  return *owner;
}

}  // namespace

// The form's own handlers must be set before this runs, as they are copied here and then replaced;
// one assigned later would displace the saver. The new handlers hold this pointer, which is why
// the saver can't be copied.
TqvCustomLayoutSaver::TqvCustomLayoutSaver(ui::Window* AOwner) : FForm(RequireForm(AOwner)) {
  FSaveOnCreate = FForm.OnCreate;
  FSaveOnDestroy = FForm.OnDestroy;
  FForm.OnCreate = [this](ui::Window& sender) { FormCreate(sender); };
  FForm.OnDestroy = [this](ui::Window& sender) { FormDestroy(sender); };
}

// A saver that goes before its form hands the form its own handlers back.
TqvCustomLayoutSaver::~TqvCustomLayoutSaver() {
  // Writes into the form, so the form must still exist. Savers stacked on one form have to go in
  // reverse order, or a handler of a destroyed saver would be put back.
  FForm.OnCreate = FSaveOnCreate;
  FForm.OnDestroy = FSaveOnDestroy;
}

void TqvCustomLayoutSaver::FormCreate(ui::Window& Sender) {
  if (FSaveOnCreate) FSaveOnCreate(Sender);
  // Restoring comes after the form's own handler, so stored bounds win over any that handler sets.
  if (AutoRestore) Restore();
}

void TqvCustomLayoutSaver::FormDestroy(ui::Window& Sender) {
  // Saves before the form's own handler has a chance to change the form.
  if (AutoSave) Save();
  if (FSaveOnDestroy) FSaveOnDestroy(Sender);
}

// Switching off keeps the current names. Location and Section set by hand last only while this is
// off, since OpenStorage otherwise derives both again.
void TqvCustomLayoutSaver::SetUseDefaultNames(bool Value) {
  if (Value == FUseDefaultNames) return;
  FUseDefaultNames = Value;
  if (Value) {
    SetDefaultSection();
    SetDefaultLocation();
  }
}

void TqvCustomLayoutSaver::SetDefaultLocation() {}

void TqvCustomLayoutSaver::SetDefaultSection() { Section = FForm.Name(); }

bool TqvCustomLayoutSaver::OpenStorage() {
  if (Location.empty() || FUseDefaultNames) SetDefaultLocation();
  if (Section.empty() || FUseDefaultNames) SetDefaultSection();
  return true;
}

void TqvCustomLayoutSaver::CloseStorage() {}

void TqvCustomLayoutSaver::Restore() {
  // Runs before the first value is read, so a handler can still change where the values come from.
  if (OnBeforeRestore) OnBeforeRestore(*this);
  ui::Rect bounds = FForm.Bounds();
  // Each current bound is the default for its own value, so a missing one leaves that side of the
  // form unchanged.
  bounds.top = RestoreIntValue(kTop, bounds.top);
  bounds.left = RestoreIntValue(kLeft, bounds.left);
  bounds.width = RestoreIntValue(kWidth, bounds.width);
  bounds.height = RestoreIntValue(kHeight, bounds.height);
  FForm.SetBounds(bounds);
  // Only ever maximises: a stored False leaves a form maximised by design as it is.
  if (RestoreBoolValue(kMaximized, false)) FForm.SetMaximized(true);
}

void TqvCustomLayoutSaver::Save() {
  if (OnBeforeSave) OnBeforeSave(*this);
  const ui::Rect& bounds = FForm.Bounds();
  SaveIntValue(kTop, bounds.top);
  SaveIntValue(kLeft, bounds.left);
  SaveIntValue(kWidth, bounds.width);
  SaveIntValue(kHeight, bounds.height);
  SaveBoolValue(kMaximized, FForm.Maximized());
}

void TqvCustomLayoutSaver::SaveIntValue(const std::string&, int) {}
int TqvCustomLayoutSaver::RestoreIntValue(const std::string&, int Default) { return Default; }
void TqvCustomLayoutSaver::SaveStrValue(const std::string&, const std::string&) {}
std::string TqvCustomLayoutSaver::RestoreStrValue(const std::string&, const std::string& Default) {
  return Default;
}
void TqvCustomLayoutSaver::SaveBoolValue(const std::string&, bool) {}
bool TqvCustomLayoutSaver::RestoreBoolValue(const std::string&, bool Default) { return Default; }

void TqvRegistryLayoutSaver::SetDefaultLocation() {
  Location = "Software\\" + FileNameWithoutExtension(HostExecutablePath());
}

bool TqvRegistryLayoutSaver::OpenStorage() {
  TqvCustomLayoutSaver::OpenStorage();
  // Without this check an empty Location would put the section directly below the current user's
  // root.
  if (Location.empty()) return false;
  std::string key = Location;
  if (key.back() != '\\') key += '\\';
  FRegistry = OpenKey(key + Section);
  return FRegistry != nullptr;
}

// Virtual and typed as RegistryValues, so a derived class can supply another store while the value
// methods stay the same.
std::unique_ptr<RegistryValues> TqvRegistryLayoutSaver::OpenKey(const std::string& Key) {
  std::optional<RegistryKey> opened = RegistryKey::OpenOrCreate(RegistryRoot::CurrentUser, Key);
  if (!opened) return nullptr;
  return std::make_unique<RegistryKey>(std::move(*opened));
}

void TqvRegistryLayoutSaver::CloseStorage() { FRegistry.reset(); }

void TqvRegistryLayoutSaver::SaveIntValue(const std::string& Name, int Value) {
  if (!OpenStorage()) return;
  FRegistry->WriteInteger(Name, Value);
  CloseStorage();
}

// The default covers both a key that can't be opened and a value that isn't there. Reading also
// creates a missing key, as it opens the same way as writing.
int TqvRegistryLayoutSaver::RestoreIntValue(const std::string& Name, int Default) {
  int result = Default;
  if (!OpenStorage()) return result;
  result = FRegistry->ReadInteger(Name).value_or(Default);
  CloseStorage();
  return result;
}

void TqvRegistryLayoutSaver::SaveStrValue(const std::string& Name, const std::string& Value) {
  if (!OpenStorage()) return;
  FRegistry->WriteString(Name, Value);
  CloseStorage();
}

std::string TqvRegistryLayoutSaver::RestoreStrValue(const std::string& Name,
                                                    const std::string& Default) {
  std::string result = Default;
  if (!OpenStorage()) return result;
  result = FRegistry->ReadString(Name).value_or(Default);
  CloseStorage();
  return result;
}

void TqvRegistryLayoutSaver::SaveBoolValue(const std::string& Name, bool Value) {
  SaveIntValue(Name, Value ? 1 : 0);
}

// Booleans are stored as 1 or 0, and any other non-zero number also reads as true.
bool TqvRegistryLayoutSaver::RestoreBoolValue(const std::string& Name, bool Default) {
  return RestoreIntValue(Name, Default ? 1 : 0) != 0;
}

}  // namespace kl
