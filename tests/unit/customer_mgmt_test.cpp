// The customer side button's field-name settings and the punch circles of a card.
#include <gtest/gtest.h>

#include <string>

#include "plugins/cust_side_button_plugin.h"
#include "ui/customer_mgmt.h"

namespace kl {
namespace {

// The inner blank is dropped and the letter case kept, so "address 5" gives "address5". A leading
// blank, another field or a shortened word gives an empty name.
TEST(CustomerFieldAttribute, AddressAndPhoneSettingsNameTheirAttributesWithoutBlanks) {
  const struct {
    const char* setting;
    const char* attribute;
  } cases[] = {
      {"Address 3", "Address3"},
      {"address 5", "address5"},
      {"Phone 2", "Phone2"},
      {"Phone1", "Phone1"},
      {" Address 4", ""},
      {"City", ""},
      {"", ""},
      {"Addr 2", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CustomerFieldAttribute(c.setting), c.attribute) << c.setting;
  }
}

// Circle n is checked while n is at most the purchases made, and numbered from there up to the
// number required. With 5 required and 2 made, circles 1 and 2 are checked and 3 to 5 show their
// numbers; 7 made on a card of 3 still gives three checks.
TEST(CardPunches, MadePurchasesAreCheckedTheRestNumberedAndCirclesBeyondTheCardHidden) {
  const struct {
    int required, made;
    const char* shown;
  } cases[] = {
      {5, 2, "(x) (x) (3) (4) (5)"},
      {5, 0, "(1) (2) (3) (4) (5)"},
      {3, 7, "(x) (x) (x)"},
      {0, 0, ""},
      {12, 11, "(x) (x) (x) (x) (x) (x) (x) (x) (x) (x) (x) (12)"},
      {15, 1, "(x) (2) (3) (4) (5) (6) (7) (8) (9) (10) (11) (12)"},  // 12 circles at most
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PunchesText(CardPunches(c.required, c.made)), c.shown)
        << c.required << " required, " << c.made << " made";
  }
  const auto punches = CardPunches(5, 2);
  // Indexes count from 0: index 2 is circle 3, index 5 the first circle beyond a card of five and
  // index 11 the last of the twelve.
  EXPECT_EQ(punches[1], TPunch::Checked);
  EXPECT_EQ(punches[2], TPunch::Numbered);
  EXPECT_EQ(punches[5], TPunch::Hidden);
  EXPECT_EQ(punches[11], TPunch::Hidden);
}

}  // namespace
}  // namespace kl
