// Remembers where a person put a window: a saver attached to a form restores the form's
// position, size and maximised state when the form is created and saves them when it is
// destroyed. TqvRegistryLayoutSaver keeps them under a key of the current user's registry.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/registry.h"
#include "platform/ui/window.h"

namespace kl {

class TqvCustomLayoutSaver {
 public:
  using TNotifyEvent = std::function<void(TqvCustomLayoutSaver& Sender)>;

  // AOwner is the form; the saver takes over its create and destroy handlers and calls the
  // form's own ones around its restore and save. Raises when there is no form.
  explicit TqvCustomLayoutSaver(ui::Window* AOwner);
  virtual ~TqvCustomLayoutSaver();
  TqvCustomLayoutSaver(const TqvCustomLayoutSaver&) = delete;
  TqvCustomLayoutSaver& operator=(const TqvCustomLayoutSaver&) = delete;

  std::string Location;  // where the values live; for the registry, the key path
  std::string Section;   // this form's part of Location
  bool AutoSave = true;
  bool AutoRestore = true;
  TNotifyEvent OnBeforeRestore;
  TNotifyEvent OnBeforeSave;

  bool UseDefaultNames() const { return FUseDefaultNames; }
  // Becoming True derives Section and Location again.
  void SetUseDefaultNames(bool Value);

  virtual void SetDefaultLocation();
  // Section := the form's name.
  virtual void SetDefaultSection();
  // Derives the names that are missing (all of them with UseDefaultNames); true when the
  // storage can be used.
  virtual bool OpenStorage();
  virtual void CloseStorage();
  virtual void Restore();
  virtual void Save();
  virtual void SaveIntValue(const std::string& Name, int Value);
  virtual int RestoreIntValue(const std::string& Name, int Default);
  virtual void SaveStrValue(const std::string& Name, const std::string& Value);
  virtual std::string RestoreStrValue(const std::string& Name, const std::string& Default);
  virtual void SaveBoolValue(const std::string& Name, bool Value);
  virtual bool RestoreBoolValue(const std::string& Name, bool Default);

  ui::Window& Form() const { return FForm; }

 protected:
  ui::Window::Handler FSaveOnCreate;
  ui::Window::Handler FSaveOnDestroy;

 private:
  void FormCreate(ui::Window& Sender);
  void FormDestroy(ui::Window& Sender);

  ui::Window& FForm;
  bool FUseDefaultNames = true;
};

class TqvRegistryLayoutSaver : public TqvCustomLayoutSaver {
 public:
  using TqvCustomLayoutSaver::TqvCustomLayoutSaver;

  // Location := "Software\" + the running program's file name without its extension.
  void SetDefaultLocation() override;
  // Opens (creating when missing) the key Location\Section below HKEY_CURRENT_USER.
  bool OpenStorage() override;
  void CloseStorage() override;
  void SaveIntValue(const std::string& Name, int Value) override;
  int RestoreIntValue(const std::string& Name, int Default) override;
  void SaveStrValue(const std::string& Name, const std::string& Value) override;
  std::string RestoreStrValue(const std::string& Name, const std::string& Default) override;
  void SaveBoolValue(const std::string& Name, bool Value) override;
  bool RestoreBoolValue(const std::string& Name, bool Default) override;

 protected:
  // The key below HKEY_CURRENT_USER, made when missing; nothing when that fails.
  virtual std::unique_ptr<RegistryValues> OpenKey(const std::string& Key);

 private:
  // Open only between OpenStorage and CloseStorage.
  std::unique_ptr<RegistryValues> FRegistry;
};

}  // namespace kl
