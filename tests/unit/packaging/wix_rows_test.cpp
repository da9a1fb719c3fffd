// The package's registry rows as the capture writes them: paths of the build machine turned
// into the installed module's, text made safe for the installer's formatted columns and XML,
// and the rows a 32-bit package can carry.
#include "wix_rows.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace kl::packaging {
namespace {

// The path of the module on the build machine. Its folder is the build location that must not
// appear in a row.
constexpr char kModule[] = "Z:\\build\\win64\\src\\KeltoLoyalty.dll";
constexpr char kClsid[] = "Software\\Classes\\CLSID\\{32B2465A-750A-491D-BDEE-C229F92CE756}";

CapturedValue Text(const std::string& key, const std::string& name, const std::string& data) {
  return {key, name, ValueType::String, data};
}

// Uses the 64-bit package, which keeps the rows of both registry views, so the single value given
// is not left out.
std::string OneRow(const CapturedValue& value) {
  return WixRegistryRows({value}, kModule, PackageBits::x64);
}

struct ValueCase {
  const char* what;
  std::string data;
  std::string written;  // the Value attribute as the WiX source holds it
};

// A value equal to the module path, in any letter case, becomes a file reference, and the folder
// with its closing backslash becomes the folder property. Other text is escaped: [ turns into [\[]
// and ] into [\]], a leading # is doubled, and XML characters become entities. An identifier in
// braces passes unchanged.
TEST(WixRowsTest, ValuesBecomeTheirInstalledForm) {
  const ValueCase cases[] = {
      {"the module", kModule, "[#KeltoLoyaltyDll]"},
      {"the module in other letter case", "z:\\BUILD\\win64\\src\\keltoloyalty.DLL",
       "[#KeltoLoyaltyDll]"},
      {"the module's folder", "Z:\\build\\win64\\src\\", "[PLUGINSDIR]"},
      {"plain text", "Apartment", "Apartment"},
      {"an identifier in braces", "{03EB2F57-1F86-4497-9D02-4980FA5EA7E0}",
       "{03EB2F57-1F86-4497-9D02-4980FA5EA7E0}"},
      {"brackets, which would name a property", "a [b] c", "a [\\[]b[\\]] c"},
      {"a leading #, which would make a number", "#1", "##1"},
      {"XML's special characters", "a&b \"c\" <d>", "a&amp;b &quot;c&quot; &lt;d&gt;"},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The search text includes the opening quote and the closing "/>, so the complete attribute
    // has to match and not just a part.
    EXPECT_NE(OneRow(Text(kClsid, "", c.data)).find("Value=\"" + c.written + "\"/>"),
              std::string::npos)
        << OneRow(Text(kClsid, "", c.data));
  }
}

// The folder without its last backslash and another file inside it match neither known form.
// Written as they are, they would put a path of the build machine into the package, so the call
// throws.
TEST(WixRowsTest, OtherMentionsOfTheBuildLocationAreRefused) {
  for (const char* data : {"Z:\\build\\win64\\src", "Z:\\build\\win64\\src\\Plugins.tlb"}) {
    SCOPED_TRACE(data);
    EXPECT_THROW(OneRow(Text(kClsid, "", data)), std::runtime_error);
  }
}

TEST(WixRowsTest, WritesRootKeyNameAndType) {
  EXPECT_NE(OneRow(Text(kClsid + std::string("\\InprocServer32"), "ThreadingModel", "Apartment"))
                .find("<RegistryValue Root=\"HKLM\" Key=\"" + std::string(kClsid) +
                      "\\InprocServer32\" Name=\"ThreadingModel\" Type=\"string\" "
                      "Value=\"Apartment\"/>"),
            std::string::npos);
  const std::string default_value = OneRow(Text(kClsid, "", "plugin discoverer"));
  // The default value of a key has no name, so the attribute is left out rather than written
  // empty.
  EXPECT_EQ(default_value.find("Name="), std::string::npos) << default_value;
  EXPECT_NE(OneRow({kClsid, "Flags", ValueType::Integer, "8"})
                .find("Name=\"Flags\" Type=\"integer\" Value=\"8\"/>"),
            std::string::npos);
}

// A row below Wow6432Node can be dropped from a 32-bit package only if the same key without that
// part carries the same data. The first pair does, so one row remains; the 64-bit package keeps
// both.
TEST(WixRowsTest, A32BitPackageLeavesOutTheOtherViewsRepeatedRows) {
  const std::string iid = "Interface\\{3BE47FB7-DCC2-4D0A-81CA-A3A6DFEF279A}";
  const std::vector<CapturedValue> both_views = {
      Text("Software\\Classes\\" + iid, "", "IDiscover"),
      Text("Software\\Classes\\Wow6432Node\\" + iid, "", "IDiscover"),
  };
  const std::string x86 = WixRegistryRows(both_views, kModule, PackageBits::x86);
  EXPECT_EQ(x86.find("Wow6432Node"), std::string::npos) << x86;
  EXPECT_NE(x86.find("Key=\"Software\\Classes\\" + iid + "\""), std::string::npos) << x86;
  EXPECT_NE(WixRegistryRows(both_views, kModule, PackageBits::x64).find("Wow6432Node"),
            std::string::npos);

  // Here the two views differ in their data. Dropping the second row would lose "ISomethingElse"
  // without notice, so the 32-bit package is refused.
  const std::vector<CapturedValue> only_32bit_view = {
      Text("Software\\Classes\\" + iid, "", "IDiscover"),
      Text("Software\\Classes\\Wow6432Node\\" + iid, "", "ISomethingElse"),
  };
  EXPECT_THROW(WixRegistryRows(only_32bit_view, kModule, PackageBits::x86), std::runtime_error);
}

}  // namespace
}  // namespace kl::packaging
