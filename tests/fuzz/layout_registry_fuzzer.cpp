// The registry values of the window-layout saver: the input is the registry as the Linux build
// keeps it (one JSON file). A form with the receipt menu's saver restores its position, size and
// maximised state from it and saves them when it goes; a second form must then restore exactly
// what the first one had.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "ui/layout_saver.h"

namespace kl {
namespace {

class SavedForm : public ui::Window {
 public:
  SavedForm() : ui::Window("frmKeltoReceiptMenu", ui::WindowStyle::ToolWindow) {
    SetBounds({0, 0, 160, 339});
    saver = std::make_unique<TqvRegistryLayoutSaver>(this);
    saver->Location = "Software\\KeltoLoyaltyPlugin\\KeltoLoyaltyReceiptPopup";
    saver->Section = "frmKeltoReceiptMenu";
    saver->SetUseDefaultNames(false);
    Created();
  }
  ~SavedForm() override { Destroying(); }

  std::unique_ptr<TqvRegistryLayoutSaver> saver;
};

// The registry file, in memory-backed storage where there is some.
const std::string& RegistryFile() {
  static const std::string file = [] {
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    const std::string path =
        std::string(base) + "/kl-fuzz-registry-" + std::to_string(getpid()) + ".json";
    setenv("KL_REGISTRY_FILE", path.c_str(), 1);
    return path;
  }();
  return file;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace
}  // namespace kl

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kl;
  const std::string& file = RegistryFile();
  FILE* out = std::fopen(file.c_str(), "wb");
  if (out == nullptr) std::abort();
  std::fwrite(data, 1, size, out);
  std::fclose(out);

  ui::Rect restored;
  bool maximized = false;
  {
    SavedForm first;
    restored = first.Bounds();
    maximized = first.Maximized();
  }
  {
    SavedForm second;
    Check(second.Bounds() == restored);
    Check(second.Maximized() == maximized);
  }
  // Nothing is left behind, however libFuzzer ends the process.
  std::remove(file.c_str());
  return 0;
}
