// The receipt menu works through the adapter of whichever receipt plug-in gave it the receipt.
// When the host cleans that plug-in up, it takes the adapter back: the menu must hide and let go
// of it then, not keep calling an adapter the host has closed until the last plug-in is gone.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "adapter.h"
#include "plugins/receipt_assign_plugins.h"
#include "plugins/receipt_registry.h"
#include "plugins/receipt_side_button_plugin.h"
#include "plugins/receipt_update_plugin.h"
#include "receipt_lines_fixture.h"
#include "ui/receipt_menu.h"

namespace kl::receipt_it {
namespace {

class ReceiptMenuHandoverTest : public ReceiptLinesTest {
 protected:
  // The receipt screen opens: three of its plug-ins prepared on one new receipt.
  void OpenScreen() {
    receipt = host.NewReceipt();
    CreateReceiptAndCommMngrList();
    update = Prepared(new TKeltoLoyaltyReceiptUpdatePlugin());
    customer = Prepared(new TKeltoLoyaltyReceiptCustAssignedPlugin());
    side_button = Prepared(new TKeltoLoyaltyReceiptSideBtnPlugin());
  }
  void CloseScreen() {
    while (!plugins.empty()) CleanUp(plugins.front());
    FreeReceiptAndCommMngrList();
  }
  void TearDown() override {
    CloseScreen();
    ReceiptLinesTest::TearDown();
  }

  template <class P>
  P* Prepared(P* plugin) {
    plugin->AddRef();
    ComPtr<IPluginAdapter> own(new hostsim::PluginAdapter(host, receipt), false);
    plugin->SetAdapter(own.Get());
    plugin->DoPrepare();
    plugins.push_back(plugin);
    releases.push_back([plugin] { plugin->Release(); });
    return plugin;
  }
  void CleanUp(TPlugin* p) {
    p->DoCleanUp();
    for (size_t i = 0; i < plugins.size(); ++i) {
      if (plugins[i] != p) continue;
      releases[i]();
      plugins.erase(plugins.begin() + static_cast<std::ptrdiff_t>(i));
      releases.erase(releases.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
  TfrmKeltoReceiptMenu& Menu() { return *update->ReceiptMenuForm(); }

  TKeltoLoyaltyReceiptUpdatePlugin* update = nullptr;
  TKeltoLoyaltyReceiptCustAssignedPlugin* customer = nullptr;
  TKeltoLoyaltyReceiptSideBtnPlugin* side_button = nullptr;
  std::vector<TPlugin*> plugins;
  std::vector<std::function<void()>> releases;
};

TEST_F(ReceiptMenuHandoverTest, TheMenuLetsGoOfThePluginThatGaveItTheReceipt) {
  struct Case {
    const char* giver;
    std::function<TPlugin*()> give;
  };
  const std::vector<Case> cases = {
      {"receipt update, at a copied receipt",
       [this] {
         EXPECT_EQ(update->AfterCopy(), S_OK);
         return update;
       }},
      {"customer assignment",
       [this] {
         customer->ReceiptMngr()->InitReceipt("001", "5100000001", LineSettings());
         VARIANT_BOOL ok = VARIANT_FALSE;
         EXPECT_EQ(customer->HandleEvent(&ok), S_OK);
         return customer;
       }},
      {"receipt side button",
       [this] {
         VARIANT_BOOL ok = VARIANT_FALSE;
         EXPECT_EQ(side_button->HandleEvent(&ok), S_OK);
         return side_button;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.giver);
    CloseScreen();
    OpenScreen();
    TPlugin* giver = c.give();
    ASSERT_NE(Menu().ReceiptAdapter(), nullptr) << "the plug-in did not give the menu the receipt";
    Menu().Show();
    // Another plug-in of the receipt going away leaves the menu as it is.
    TPlugin* other = giver == side_button ? static_cast<TPlugin*>(customer) : side_button;
    CleanUp(other);
    EXPECT_TRUE(Menu().Visible());
    EXPECT_NE(Menu().ReceiptAdapter(), nullptr);
    TfrmKeltoReceiptMenu& menu = Menu();
    CleanUp(giver);
    EXPECT_FALSE(menu.Visible());
    EXPECT_EQ(menu.ReceiptAdapter(), nullptr);
  }
}

}  // namespace
}  // namespace kl::receipt_it
