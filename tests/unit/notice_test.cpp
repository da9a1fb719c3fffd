// Notices of the lower layers reach the cashier through the module's dialog.
#include <gtest/gtest.h>

#include "foundation/plugin_utils.h"
#include "platform/ui/automation.h"
#include "support/test_adapter.h"

namespace kl {
namespace {

TEST(ClaimNotice, ALineBeingChangedStopsTheClaimWithAnInformationDialog) {
  auto* adapter = new test::TestAdapter();  // the current line is neither at rest nor empty
  auto host = MakeDispatchHostAdapter(adapter);
  std::string shown;
  std::vector<std::string> buttons;
  ui::Automation().AnswerNextModal([&](ui::UiAutomation& automation, ui::WindowId window) {
    const auto snapshot = automation.Snapshot(window);
    ASSERT_TRUE(snapshot.has_value());
    for (const auto& control : snapshot->controls) {
      if (control.kind == ui::ControlKind::Label && control.visible) shown += control.caption;
      if (control.kind == ui::ControlKind::Button && control.visible) {
        buttons.push_back(control.caption);
      }
    }
    ui::AnswerWithButton("Retry")(automation, window);
  });
  EXPECT_FALSE(PrepareItemForClaim(host.get(), 12, "Please finish the line first."));
  EXPECT_NE(shown.find("Please finish the line first."), std::string::npos) << shown;
  EXPECT_EQ(buttons, std::vector<std::string>{"&Retry"});
  host.reset();
  adapter->Release();
}

}  // namespace
}  // namespace kl
