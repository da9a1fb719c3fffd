// The outbox journal as a process reads it back. The first byte picks how the rest is taken:
// even, as the file's text; odd, as records, one a line, each signed under the key first, so
// that what lies behind the HMAC (records, entries, their order, their bounds) is fuzzed too.
// Nothing raises; every entry read has an identifier of its own, sits in one list only, and is
// within the bounds of a receipt; damage is counted whenever it is listed.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "foundation/outbox.h"
#include "silent_log.h"

namespace kl {
namespace {

const Bytes& Key() {
  static const Bytes key(32, 0x5a);
  return key;
}

std::string SignedLines(const std::string& records) {
  std::string text;
  size_t at = 0;
  for (;;) {
    const size_t end = records.find('\n', at);
    if (end == std::string::npos) break;
    text += OutboxJournalLine(records.substr(at, end - at), Key());
    at = end + 1;
  }
  // What follows the last line end stands as a line being written when the process died.
  return text + records.substr(at);
}

void CheckEntry(const TOutboxEntry& e, std::set<std::string>& ids) {
  if (e.ID.empty() || !ids.insert(e.ID).second) std::abort();
  if (e.Qty < 0 || e.Qty > kOutboxMaxQty) std::abort();
  if (!std::isfinite(e.Amount) || std::fabs(e.Amount) > kOutboxMaxAmount) std::abort();
  if (e.BalanceBefore && !std::isfinite(*e.BalanceBefore)) std::abort();
  if (e.Attempts < 0 || e.LateUntilMs < 0) std::abort();
}

void Check(const TOutboxContents& contents) {
  if (!contents.ReadError.empty()) std::abort();
  std::set<std::string> ids;
  for (const TOutboxEntry& e : contents.Waiting) {
    if (e.Refused || e.NeedsLook) std::abort();
    CheckEntry(e, ids);
  }
  for (const TOutboxEntry& e : contents.Refused) {
    if (!e.Refused || e.NeedsLook) std::abort();
    CheckEntry(e, ids);
  }
  for (const TOutboxEntry& e : contents.NeedsLook) {
    if (!e.NeedsLook) std::abort();
    CheckEntry(e, ids);
  }
  if (contents.Damaged < static_cast<int>(contents.DamagedLines.size())) std::abort();
  if ((contents.Damaged == 0) != contents.DamagedLines.empty()) std::abort();
  if (contents.DamagedLines.size() > 100) std::abort();
}

}  // namespace
}  // namespace kl

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kl;
  static fuzz::SilentLog log;
  KeltoLoyaltyLog = &log;
  if (size == 0) return 0;
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  Check(ReplayOutboxJournal((data[0] & 1) != 0 ? SignedLines(rest) : rest, Key()));
  return 0;
}
