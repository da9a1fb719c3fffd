// New GUIDs as the receipts' transaction ids take them: random, of version 4 and the standard
// variant, on Linux from our own random source and on Windows from the system.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/guid.h"

namespace kl {
namespace {

TEST(NewGuid, IsARandomVersion4GuidOfTheStandardVariant) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    const std::string text = GuidToString(NewGuid());
    // "{xxxxxxxx-xxxx-4xxx-Vxxx-xxxxxxxxxxxx}"
    EXPECT_EQ(text[15], '4') << text;
    EXPECT_NE(std::string("89AB").find(text[20]), std::string::npos) << text;
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 64u);
}

}  // namespace
}  // namespace kl
