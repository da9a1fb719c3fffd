// The link between host-sim and host-sim-wine: values keep their automation type, bounds and
// nesting on the wire, and calls nest both ways as in-process calls do.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "channel.h"
#include "platform/bstr.h"
#include "platform/variant.h"
#include "remote_module.h"
#include "test_host.h"
#include "variant_json.h"

namespace hostsim::test {
namespace {

using remote::Json;

kl::Variant RoundTrip(const VARIANT& v) {
  // Through the text form, as the link carries it.
  const Json j = Json::parse(remote::VariantToJson(v).dump());
  // Put() hands out the raw VARIANT inside the wrapper for VariantFromJson to fill.
  kl::Variant back;
  remote::VariantFromJson(j, back.Put());
  return back;
}

// Builds a variant whose type is set explicitly, such as currency or date. fill must set the union
// member that belongs to vt, as the two are not checked against each other.
kl::Variant Typed(VARTYPE vt, const std::function<void(VARIANT&)>& fill) {
  kl::Variant v;
  VARIANT* p = v.Put();
  p->vt = vt;
  fill(*p);
  return v;
}

TEST(RemoteValueTest, ScalarsKeepTheirTypeAndValue) {
  struct Case {
    const char* what;
    kl::Variant value;
    std::string text;
  };
  // Currency is a 64-bit integer in ten-thousandths, so 299900 is 29.99. The SID 5100000001 is
  // above the 32-bit limit of 2147483647 and would be damaged by a link that narrowed it. The date
  // has no text here because it is compared as a number.
  const std::vector<Case> cases = {
      {"long", kl::Variant(int32_t{-42}), "-42"},
      {"invoice SID as 64-bit", kl::Variant(int64_t{5100000001}), "5100000001"},
      {"double", kl::Variant(12.5), "12.5"},
      {"currency", Typed(VT_CY, [](VARIANT& v) { v.cyVal.int64 = 299900; }), "29.99"},
      {"date", Typed(VT_DATE, [](VARIANT& v) { v.date = 46000.5; }), ""},
      {"true", kl::Variant(true), "True"},
      {"false", kl::Variant(false), "False"},
      {"text beyond ASCII", kl::Variant("Caf\xC3\xA9 M\xC3\xBCller"), "Caf\xC3\xA9 M\xC3\xBCller"},
      {"empty text", kl::Variant(""), ""},
      {"null", kl::Variant::Null(), ""},
      {"empty", kl::Variant(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const kl::Variant back = RoundTrip(c.value.Get());
    // The type is compared separately because null, empty and empty text all give the same text,
    // "".
    EXPECT_EQ(c.value.Get().vt, back.Get().vt);
    if (c.value.Get().vt == VT_DATE) {
      EXPECT_DOUBLE_EQ(c.value.Get().date, back.Get().date);
    } else {
      EXPECT_EQ(c.text, kl::VariantToText(back.Get()));
    }
  }
}

// The array starts at 1, so "{B}" must still be at index 2 afterwards. A link that rebuilt arrays
// from 0 would shift each element by one.
TEST(RemoteValueTest, TextArraysKeepTheirLowerBound) {
  const kl::Variant guids = kl::Variant::FromArray(kl::MakeBStrArray({"{A}", "{B}"}, 1), VT_BSTR);
  const kl::Variant back = RoundTrip(guids.Get());
  EXPECT_EQ(VT_ARRAY | VT_BSTR, back.Get().vt);
  const auto bounds = kl::ArrayBoundsOf(kl::VariantArray(back.Get()));
  ASSERT_TRUE(bounds);
  EXPECT_EQ(1, bounds->lower);
  EXPECT_EQ(2, bounds->upper);
  EXPECT_EQ("{B}", kl::VariantToText(kl::ArrayElement(kl::VariantArray(back.Get()), 2).Get()));
}

// The host's own answer to a query: rows from 1, each a variant array of typed cells.
TEST(RemoteValueTest, QueryRowsKeepShapeNullsAndTypes) {
  TestHost host;
  auto client = host.Client(nullptr);
  ASSERT_TRUE(client->Connect("", "pluginuser", "retail"));
  kl::Variant rows;
  // ExecSQL reports success as -1, the value of VARIANT_TRUE, and does so for a query without rows
  // too.
  ASSERT_EQ(-1, client->ExecSQL("SELECT CUST_ID, FIRST_NAME, EMAIL_ADDR FROM CUSTOMER_V "
                                "WHERE CUST_ID IN (1003, 1007) ORDER BY CUST_ID",
                                &rows));
  const kl::Variant back = RoundTrip(rows.Get());
  SAFEARRAY* outer = kl::VariantArray(back.Get());
  ASSERT_NE(nullptr, outer);
  EXPECT_EQ(1, kl::ArrayBoundsOf(outer)->lower);
  EXPECT_EQ(2, kl::ArrayBoundsOf(outer)->upper);
  const kl::Variant first = kl::ArrayElement(outer, 1);
  SAFEARRAY* cells = kl::VariantArray(first.Get());
  ASSERT_NE(nullptr, cells);
  EXPECT_EQ(1, kl::ArrayBoundsOf(cells)->lower);
  EXPECT_EQ(VT_I4, kl::ArrayElement(cells, 1).Get().vt);
  EXPECT_EQ(1003, kl::VariantToLong(kl::ArrayElement(cells, 1).Get()));
  EXPECT_EQ("Carol", kl::VariantToText(kl::ArrayElement(cells, 2).Get()));
  // The customer's missing e-mail address must stay a null and not turn into empty text.
  EXPECT_EQ(VT_NULL, kl::ArrayElement(cells, 3).Get().vt);

  // A query without rows answers an empty array, bounds 1 to 0.
  ASSERT_EQ(-1, client->ExecSQL("SELECT CUST_ID FROM CUSTOMER_V WHERE CUST_ID = 0", &rows));
  // The temporary result of RoundTrip lives until the end of this statement, long enough for the
  // bounds to be read from its array. Only the bounds are kept.
  const auto empty = kl::ArrayBoundsOf(kl::VariantArray(RoundTrip(rows.Get()).Get()));
  ASSERT_TRUE(empty);
  EXPECT_EQ(1, empty->lower);
  EXPECT_EQ(0, empty->upper);
}

// The JSON describes the variant pointed to, so its type is VT_I4 without the by-reference bit,
// and the separate "ref" entry records that it came as a reference.
TEST(RemoteValueTest, ReferencesTravelAsTheirValueMarkedByReference) {
  kl::Variant target(int32_t{7});
  VARIANT ref;
  VariantInit(&ref);
  ref.vt = VT_BYREF | VT_VARIANT;
  ref.pvarVal = const_cast<VARIANT*>(&target.Get());
  const Json j = remote::VariantToJson(ref);
  EXPECT_TRUE(j.value("ref", false));
  EXPECT_EQ(VT_I4, j.at("vt").get<int>());
}

TEST(RemoteValueTest, ObjectsAreRefused) {
  // Not a real object: the raw variant is never cleared.
  VARIANT dispatch;
  VariantInit(&dispatch);
  dispatch.vt = VT_DISPATCH;
  // The pointer leads to no object, so the refusal must rest on the type alone. Any call through
  // it, even AddRef, would crash the test.
  dispatch.pdispVal = reinterpret_cast<IDispatch*>(0x1);
  EXPECT_THROW(remote::VariantToJson(dispatch), std::invalid_argument);
}

// Peer B answers "twice" by asking A for "half" first, in the middle of A's call; A's handler
// failing reaches B as an error with its text.
TEST(RemoteChannelTest, CallsNestBothWaysAndFailuresCarryTheirText) {
  // The listener exists before the thread starts, so the port is already open when the peer
  // connects.
  remote::Listener listener;
  std::thread peer([port = listener.Port()] {
    // The handler needs the channel it belongs to, which does not exist yet when the lambda is
    // written. It captures this pointer by reference, and the pointer is set before Serve starts
    // handling calls.
    remote::Channel* self = nullptr;
    remote::Channel b(remote::ConnectLink(port), [&self](const Json& r) -> Json {
      if (r.at("op") == "twice") {
        // Called while A still waits for its own answer, so A has to serve "half" during that
        // wait. For 10, A answers 5 and B returns 4 * 5 = 20.
        const int half = self->Call({{"op", "half"}, {"n", r.at("n")}}).get<int>();
        return 4 * half;
      }
      // Any operation but "twice" comes here and asks A for "fail". The text of A's exception is
      // sent back as an ordinary result, so the test can compare it.
      try {
        self->Call({{"op", "fail"}});
      } catch (const remote::RemoteError& e) {
        return std::string(e.what());
      }
      return "no error";
    });
    self = &b;
    b.Serve();
  });
  auto link = listener.Accept(
      10000, [](void*) { return true; }, nullptr);
  ASSERT_NE(nullptr, link);
  std::vector<std::string> seen;
  remote::Channel a(std::move(link), [&seen](const Json& r) -> Json {
    seen.push_back(r.at("op"));
    if (r.at("op") == "fail") throw std::runtime_error("the host refused");
    return r.at("n").get<int>() / 2;
  });
  EXPECT_EQ(20, a.Call({{"op", "twice"}, {"n", 10}}).get<int>());
  EXPECT_EQ("the host refused", a.Call({{"op", "other"}}).get<std::string>());
  EXPECT_EQ((std::vector<std::string>{"half", "fail"}), seen);
  // Goodbye has to come before join, since it ends the peer's Serve. A call made afterwards must
  // throw instead of waiting for an answer.
  a.Goodbye();
  peer.join();
  EXPECT_THROW(a.Call({{"op", "twice"}, {"n", 1}}), std::runtime_error);
}

// host-sim-wine's Wine ending before it connects is started again, a few times at most, and no
// more once one has connected. The stand-in for Wine counts its starts in a file.
TEST(RemoteModuleStartTest, AWineThatEndsBeforeConnectingIsStartedAgainAFewTimes) {
  struct Case {
    const char* what;
    const char* launcher;  // $1: host-sim-wine.exe, $2: the port to connect to
    int starts;
  };
  // The first script never connects, so it is started three times in all and then given up. The
  // second finds one line in the count file at its first start and exits, then finds two and opens
  // the port through bash's /dev/tcp. It leaves right after that, but having connected it is not
  // started a third time.
  const std::vector<Case> cases = {
      {"every start ends at once", "exit 1", 3},
      {"the second start connects, then leaves",
       "[ \"$(wc -l <\"$COUNT\")\" -ge 2 ] || exit 1\nexec 3<>/dev/tcp/127.0.0.1/$2\nexit 0", 2},
  };
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("kl-remote-start-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "KeltoLoyalty.dll") << "not loaded";
  std::ofstream(dir / "host-sim-wine.exe") << "not run";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path count = dir / "starts";
    // Each case counts from zero, so the file left by the case before has to go first.
    fs::remove(count);
    const fs::path launcher = dir / "wine";
    // The script notes its start before running the case's own lines, so the count it reads
    // includes the current start. The temporary stream closes the file before it is executed.
    std::ofstream(launcher) << "#!/bin/bash\necho start >>\"$COUNT\"\n" << c.launcher << "\n";
    fs::permissions(launcher, fs::perms::owner_all);
    setenv("HOSTSIM_WINE", launcher.c_str(), 1);
    setenv("COUNT", count.c_str(), 1);
    ModuleOptions options;
    options.wine_host = (dir / "host-sim-wine.exe").string();
    EXPECT_THROW(RemoteModule((dir / "KeltoLoyalty.dll").string(), options), std::runtime_error);
    std::ifstream in(count);
    int starts = 0;
    for (std::string line; std::getline(in, line);) ++starts;
    EXPECT_EQ(starts, c.starts);
  }
  unsetenv("HOSTSIM_WINE");
  unsetenv("COUNT");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace hostsim::test
