// Points of an unknown outcome told from the customer's points history.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "api/date_time.h"
#include "receipt/points_evidence.h"

namespace kl {
namespace {

// Builds one history row. `when` must parse as ISO 8601, because the parse result is dereferenced
// without a check. In the rows of a total, `qty` is the dollar amount and `total` the points it
// earned, so 59.98 goes with 59; in a redemption's row `qty` is 1 and `total` is minus the points
// spent.
TKeltoPointsTransaction Tx(const std::string& id, const char* when, double qty, double total) {
  TKeltoPointsTransaction tx;
  tx.KeltoPointsTransactionID = id;
  tx.PointsDate = *ParseIso8601(when);
  tx.PointsQty = qty;
  tx.TotalPoints = total;
  return tx;
}

// One outbox entry, the history it is judged by and the verdict expected. `amount` is signed
// dollars for a total, where a return is negative, but a positive points cost for a redemption.
// `transaction` is empty unless the evidence is Arrived. `known_before` comes last with a default,
// so a case without a baseline can leave it out.
struct EvidenceCase {
  const char* name;
  TOutboxKind kind;
  double amount;
  const char* saved_at;
  std::vector<TKeltoPointsTransaction> history;
  TPointsEvidence evidence;
  const char* transaction;  // the evidence, when it arrived
  std::set<std::string> known_before{};
};

class PointsEvidence : public ::testing::TestWithParam<EvidenceCase> {};

// Turns each case into an outbox entry and checks the verdict's three parts together: the
// evidence, the transaction it rests on and the reason.
TEST_P(PointsEvidence, IsToldByTheHistorySinceTheSaveNeverByTheBalance) {
  const EvidenceCase& c = GetParam();
  TOutboxEntry entry;
  entry.Kind = c.kind;
  entry.Amount = c.amount;
  // Blank in the NoTimeOfTheSave case. Its history is empty too, yet the verdict must be
  // CannotTell and not NotArrived: without a time to search from, finding nothing proves nothing.
  entry.SavedAt = c.saved_at;
  // What the balance said before: it no longer decides anything.
  entry.BalanceBefore = 40;
  const TPointsVerdict verdict = PointsByEvidence(entry, c.history, c.known_before);
  EXPECT_EQ(verdict.Evidence, c.evidence);
  EXPECT_EQ(verdict.TransactionID, c.transaction);
  // Compares two booleans, so it checks both directions: CannotTell must carry a reason, and a
  // settled verdict must carry none.
  EXPECT_EQ(verdict.Reason.empty(), c.evidence != TPointsEvidence::CannotTell) << verdict.Reason;
}

constexpr TOutboxKind kTotal = TOutboxKind::PointsTotal;
constexpr TOutboxKind kRedemption = TOutboxKind::PointsRedemption;
// The moment the history times are measured against. It has a space between date and time where
// the rows use a T, so both forms have to compare correctly.
constexpr const char* kSaved = "2027-01-04 10:00:00";

// Totals are matched on the quantity: 0.5 finds PT7 although it earned 0 points. Redemptions are
// matched on the negated cost: 100 finds PT9 at -100 and passes over -200 and +100. A row stamped
// exactly at the save, 10:00:00, still counts as booked since it. A match at 09:57 or 06:30 that
// day leaves the outcome open, while one two days before is ruled out. The lambda makes `name`
// part of the test's name, so names must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Histories, PointsEvidence,
    ::testing::Values(
        // The next receipt's points moved the balance: they are not this receipt's.
        EvidenceCase{"AnotherReceiptMovedTheBalance",
                     kTotal,
                     59.98,
                     kSaved,
                     {Tx("PT1", "2027-01-02T09:00:00", 59.98, 59),
                      Tx("PT2", "2027-01-04T10:01:00", 5.49, 5)},
                     TPointsEvidence::NotArrived,
                     ""},
        EvidenceCase{"BookedAfterTheSave",
                     kTotal,
                     59.98,
                     kSaved,
                     {Tx("PT2", "2027-01-04T10:01:00", 5.49, 5),
                      Tx("PT3", "2027-01-04T10:02:00", 59.98, 59)},
                     TPointsEvidence::Arrived,
                     "PT3"},
        // The service's clock a little behind the workstation's, or an earlier receipt's.
        EvidenceCase{"BookedJustBeforeTheRequest",
                     kTotal,
                     59.98,
                     kSaved,
                     {Tx("PT3", "2027-01-04T09:57:00", 59.98, 59)},
                     TPointsEvidence::CannotTell,
                     ""},
        // The customer was loaded with the history after an earlier redemption of the reward.
        EvidenceCase{"AnEarlierRedemptionKnownBefore",
                     kRedemption,
                     100,
                     kSaved,
                     {Tx("PT8", "2027-01-04T09:59:00", 1, -100)},
                     TPointsEvidence::NotArrived,
                     "",
                     {"PT8"}},
        EvidenceCase{
            "BookedAfterAnEarlierRedemptionKnownBefore",
            kRedemption,
            100,
            kSaved,
            {Tx("PT8", "2027-01-04T09:59:00", 1, -100), Tx("PT9", "2027-01-04T10:00:00", 1, -100)},
            TPointsEvidence::Arrived,
            "PT9",
            {"PT8"}},
        EvidenceCase{"TheSameTotalTwoDaysBefore",
                     kTotal,
                     59.98,
                     kSaved,
                     {Tx("PT1", "2027-01-02T09:30:00", 59.98, 59)},
                     TPointsEvidence::NotArrived,
                     ""},
        // As booked by a service that keeps another zone, it could be this receipt's.
        EvidenceCase{"TheSameTotalEarlierThatDay",
                     kTotal,
                     59.98,
                     kSaved,
                     {Tx("PT1", "2027-01-04T06:30:00", 59.98, 59)},
                     TPointsEvidence::CannotTell,
                     ""},
        EvidenceCase{"OneAfterTheSaveAndOneEarlierThatDay",
                     kTotal,
                     59.98,
                     kSaved,
                     {Tx("PT1", "2027-01-04T06:30:00", 59.98, 59),
                      Tx("PT3", "2027-01-04T10:02:00", 59.98, 59)},
                     TPointsEvidence::CannotTell,
                     ""},
        EvidenceCase{"TwoLikeItSinceTheSave",
                     kTotal,
                     59.98,
                     kSaved,
                     {Tx("PT3", "2027-01-04T10:02:00", 59.98, 59),
                      Tx("PT4", "2027-01-04T10:03:00", 59.98, 59)},
                     TPointsEvidence::CannotTell,
                     ""},
        EvidenceCase{"AReturnTakesPointsBack",
                     kTotal,
                     -20,
                     kSaved,
                     {Tx("PT5", "2027-01-04T10:01:00", -20, -20)},
                     TPointsEvidence::Arrived,
                     "PT5"},
        // A manual adjustment of one unit is no total of a dollar and no return.
        EvidenceCase{"AManualAdjustmentIsNoReturn",
                     kTotal,
                     -1,
                     kSaved,
                     {Tx("PT6", "2027-01-04T10:01:00", 1, 20)},
                     TPointsEvidence::NotArrived,
                     ""},
        EvidenceCase{"ATotalUnderADollarEarnsNoPoints",
                     kTotal,
                     0.5,
                     kSaved,
                     {Tx("PT7", "2027-01-04T10:01:00", 0.5, 0)},
                     TPointsEvidence::Arrived,
                     "PT7"},
        EvidenceCase{
            "RedemptionBooked",
            kRedemption,
            100,
            kSaved,
            {Tx("PT8", "2027-01-04T10:01:00", 1, -200), Tx("PT9", "2027-01-04T10:01:30", 1, -100)},
            TPointsEvidence::Arrived,
            "PT9"},
        EvidenceCase{
            "RedemptionOfAnotherCostOrAnAdjustment",
            kRedemption,
            100,
            kSaved,
            {Tx("PT8", "2027-01-04T10:01:00", 1, -200), Tx("PT10", "2027-01-04T10:01:00", 1, 100)},
            TPointsEvidence::NotArrived,
            ""},
        EvidenceCase{"NoTimeOfTheSave", kTotal, 59.98, "", {}, TPointsEvidence::CannotTell, ""}),
    [](const ::testing::TestParamInfo<EvidenceCase>& info) { return info.param.name; });

// What the history held before a request is kept per entry while the entry is in the outbox;
// what is kept for an entry that is gone is dropped once it is old enough not to be a baseline
// written just before its entry.
TEST(PointsBaseline, IsKeptPerEntryAndDroppedWhenTheEntryIsGone) {
  const std::string folder = ::testing::TempDir() + "points_baseline_test";
  // Clears what an aborted run may have left. The folder does not exist afterwards, so the first
  // baseline kept has to create it.
  std::filesystem::remove_all(folder);
  ASSERT_TRUE(KeepPointsBaseline(folder, "{live}", {"PT1", "PT2"}));
  ASSERT_TRUE(KeepPointsBaseline(folder, "{gone}", {"PT3"}));
  // Like {gone}, this id is not in the list passed to ForgetPointsBaselines; only the age of its
  // file sets the two apart.
  ASSERT_TRUE(KeepPointsBaseline(folder, "{young}", {"PT4"}));
  // The parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(ReadPointsBaseline(folder, "{live}"), (std::set<std::string>{"PT1", "PT2"}));
  // An entry without a baseline reads as an empty set, which is also how a dropped one shows
  // below.
  EXPECT_TRUE(ReadPointsBaseline(folder, "{other}").empty());

  // Taken from the file clock because last_write_time accepts only that clock's time points.
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  for (const auto& file :
       std::filesystem::directory_iterator(folder + "/KeltoLoyalty.outbox.points")) {
    // Relies on the file name containing the entry's id. The files of {live} and {gone} are aged
    // by an hour, and {young} keeps its fresh time.
    if (file.path().filename().string().find("young") == std::string::npos) {
      std::filesystem::last_write_time(file.path(), old);
    }
  }
  // The set names the entries still in the outbox. {live} is as old as {gone} by now, so it
  // survives through being listed and not through its age.
  ForgetPointsBaselines(folder, {"{live}"});
  EXPECT_EQ(ReadPointsBaseline(folder, "{live}"), (std::set<std::string>{"PT1", "PT2"}));
  EXPECT_TRUE(ReadPointsBaseline(folder, "{gone}").empty());
  // Not listed but fresh, so it stays: its entry may be about to be written.
  EXPECT_EQ(ReadPointsBaseline(folder, "{young}"), (std::set<std::string>{"PT4"}));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kl
