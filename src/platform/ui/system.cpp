/*
 * Keeps process-wide counts of beeps and of open hourglass scopes.
 */
#include "platform/ui/system.h"

#include "platform/ui/window_peer.h"

namespace kl::ui {
namespace {

int g_beeps = 0;
int g_hourglass_depth = 0;

}  // namespace

void Beep() {
  ++g_beeps;
  PlayDefaultBeep();
}

int BeepCount() { return g_beeps; }

ScopedHourglass::ScopedHourglass() {
  // Only the outermost scope switches the cursor: depth 0 to 1 shows it, 1 to 0 restores it.
  if (g_hourglass_depth++ == 0) ShowBusyCursor(true);
}

ScopedHourglass::~ScopedHourglass() {
  if (--g_hourglass_depth == 0) ShowBusyCursor(false);
}

bool HourglassShown() { return g_hourglass_depth > 0; }

}  // namespace kl::ui
