// The store data kept on disk between runs (the catalogue and the offers copies): the input is
// a copy's text, taken as authentic, so the readers behind the tag are what is fuzzed. A copy
// either restores whole or leaves the catalogue empty and not loaded; nothing throws out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "api/api_settings.h"
#include "receipt/kept_store_data.h"
#include "silent_log.h"

namespace kl {
namespace {

using fuzz::SilentLog;

const TKeptIdentity& Identity() {
  static const TKeptIdentity identity{"https://api.keltoloyalty.com/api/json", "store001",
                                      "13/1/0"};
  return identity;
}

void RestoreCatalogueFrom(const std::string& text) {
  TCatalogueBundle bundle;
  bundle.Items.Initialize(TKeltoLoyaltySettings(), TKeltoAPISettings(), &bundle.FBPIPrograms,
                          &bundle.OffersPIPrograms);
  const bool restored = RestoreCatalogueText(text, "fuzz", Identity(), bundle.Items);
  if (restored != bundle.Items.IsLoaded()) std::abort();
  if (!restored && (bundle.Items.Count() != 0 || bundle.FBPIPrograms.Count() != 0 ||
                    bundle.OffersPIPrograms.Count() != 0)) {
    std::abort();
  }
  if (restored && bundle.Items.ReadAt() <= 0) std::abort();
}

}  // namespace
}  // namespace kl

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kl;
  static SilentLog log;
  KeltoLoyaltyLog = &log;
  const std::string text(reinterpret_cast<const char*>(data), size);
  RestoreCatalogueFrom(text);
  if (auto offers = RestoreOffersText(text, "fuzz", Identity()); offers && offers->ReadAt <= 0)
    std::abort();
  return 0;
}
