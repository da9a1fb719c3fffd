/*
 * Holds the backend-independent part of UI automation: the store of modal responders and the
 * matching of buttons by caption. Responders queued for single windows are used up first, in
 * order, and the standing one answers after that.
 */
#include "platform/ui/automation.h"

#include <deque>
#include <utility>

#include "platform/ui/system.h"
#include "platform/ui/window_peer.h"

namespace kl::ui {
namespace {

struct Responders {
  std::deque<ModalResponder> queued;
  ModalResponder standing;
};

// One state for the whole module, built on first use.
Responders& State() {
  static Responders state;
  return state;
}

// Drops the & access-key marks and lowercases ASCII letters, so "&Yes" becomes "yes". Other bytes
// pass unchanged, which keeps UTF-8 intact.
std::string Normalized(const std::string& caption) {
  std::string out;
  for (char c : caption) {
    if (c == '&') continue;
    out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return out;
}

bool IsButton(ControlKind kind) {
  return kind == ControlKind::Button || kind == ControlKind::DropDownButton ||
         kind == ControlKind::ToolButton;
}

}  // namespace

const ControlSnapshot* WindowSnapshot::Find(const std::string& control) const {
  for (const auto& c : controls) {
    if (c.name == control) return &c;
  }
  return nullptr;
}

void UiAutomation::AnswerNextModal(ModalResponder responder) {
  State().queued.push_back(std::move(responder));
}

void UiAutomation::SetModalResponder(ModalResponder responder) {
  State().standing = std::move(responder);
}

std::optional<ModalResponder> UiAutomation::TakeResponder() {
  Responders& state = State();
  if (!state.queued.empty()) {
    ModalResponder next = std::move(state.queued.front());
    state.queued.pop_front();
    return next;
  }
  // Returned as a copy, so it stays in place for later windows.
  if (state.standing) return state.standing;
  return std::nullopt;
}

// Without the ui:: qualifier the name would find this member and call itself.
int UiAutomation::BeepCount() const { return ui::BeepCount(); }

bool UiAutomation::HourglassShown() const { return ui::HourglassShown(); }

UiAutomation& Automation() { return BackendAutomation(); }

ModalResponder AnswerWithButton(std::string caption) {
  return [wanted = Normalized(caption)](UiAutomation& automation, WindowId window) {
    if (auto snapshot = automation.Snapshot(window)) {
      for (const auto& c : snapshot->controls) {
        if (IsButton(c.kind) && c.visible && Normalized(c.caption) == wanted) {
          automation.Click(window, c.name);
          return;
        }
      }
    }
    // Also reached when the window has no snapshot any more.
    automation.PressKey(window, Key::Escape);
  };
}

}  // namespace kl::ui
