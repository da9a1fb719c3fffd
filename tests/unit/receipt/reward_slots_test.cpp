// Reward slots: selecting from the candidate pools, the claim-or-reject verdict and the texts
// the cashier sees, and gathering the claimed slots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "receipt/fb_receipt_model.h"
#include "receipt/offers_model.h"
#include "receipt/reward_prompts.h"
#include "receipt/reward_slots.h"
#include "reward_test_support.h"

namespace kl {
namespace {

using Slot = TKeltoReceiptRewardSlot;

using testing_rewards::FreqBuyerReward;
using testing_rewards::LoyaltyCustomer;
using testing_rewards::OffersReward;

// Records the notices and questions instead of showing them, and answers the questions.
class RecordedPrompts {
 public:
  // Both handlers capture this, so the recorder has to stay where it was built until they are
  // replaced. Build it before AssignInformPrompt runs, or the first notice or question goes to
  // whatever handlers were installed before.
  explicit RecordedPrompts(bool answer = true) : answer_(answer) {
    SetRewardPromptHandlers([this](const std::string& m) { notices.push_back(m); },
                            [this](const std::string& m) {
                              questions.push_back(m);
                              return answer_;
                            });
  }
  // Taking the handlers out keeps a later prompt from calling into a destroyed recorder. They are
  // set to null and not put back to earlier ones, so recorders cannot be nested: the end of an
  // inner one would also silence the outer one.
  ~RecordedPrompts() { SetRewardPromptHandlers(nullptr, nullptr); }
  std::vector<std::string> notices, questions;

 private:
  bool answer_;
};

template <class T>
std::vector<T*> Pool(const TKeltoRewardCandidates<T>& pool) {
  // Copies the pointers in pool order, so a comparison with a vector judges order and duplicates
  // as well as membership. Rewards are compared by address, not by content.
  return {pool.begin(), pool.end()};
}

// A slot holds at most one reward, from either source. Selecting takes the reward out of its pool,
// and whatever the slot held before goes back to the end of the pool it came from.
TEST(RewardSlotTest, ReselectionPutsTheFormerRewardBackAtTheEndOfItsPool) {
  TKeltoReceiptRewardSlots slots;
  FreqBuyerReward a, b;
  OffersReward rebate(OffersReward::Rebate, 2.5);
  auto& fb = slots.CandidateFreqBuyerRewards();
  auto& offers = slots.CandidateOffersRewards();
  fb.Add(&a);
  fb.Add(&b);
  offers.Add(&rebate);
  // Initialize creates the slots and leaves the pools alone, which is why the candidates may be
  // added first.
  slots.Initialize(1, nullptr, nullptr);
  Slot& slot = *slots.GetByIndex(0);

  slot.SetSelectedFreqBuyerReward(&a);
  EXPECT_EQ(Pool(fb), (std::vector<TKeltoFreqBuyerRewardCandidate*>{&b}));
  // The pool holds only b at this point. Choosing b takes it out and gives a back, so the pool
  // ends up as {a}.
  slot.SetSelectedFreqBuyerReward(&b);
  EXPECT_EQ(Pool(fb), (std::vector<TKeltoFreqBuyerRewardCandidate*>{&a}));
  EXPECT_EQ(slot.SelectedFreqBuyerReward(), &b);

  // Switching source returns the Frequent Buyer reward and clears that selection.
  slot.SetSelectedOffersReward(&rebate);
  // The pool held a, and b came back from the slot behind it, hence the order a, b.
  EXPECT_EQ(Pool(fb), (std::vector<TKeltoFreqBuyerRewardCandidate*>{&a, &b}));
  EXPECT_TRUE(offers.Count() == 0);
  EXPECT_EQ(slot.SelectedFreqBuyerReward(), nullptr);
  EXPECT_EQ(slot.SelectedRewardType(), Slot::rtRebate);
  EXPECT_DOUBLE_EQ(slot.SelectedRebateAmount(), 2.5);

  // Null given to the Frequent Buyer setter empties the slot even though it holds an Offers
  // reward. The rebate returns to the Offers pool, and the amount falls back to 0 with it.
  slot.SetSelectedFreqBuyerReward(nullptr);
  EXPECT_FALSE(slot.HaveSelected());
  EXPECT_EQ(Pool(offers), (std::vector<TKeltoOffersRewardCandidate*>{&rebate}));
  EXPECT_EQ(fb.Count(), 2);
  EXPECT_DOUBLE_EQ(slot.SelectedRebateAmount(), 0);
}

TEST(RewardSlotTest, SelectedOffersRewardSetsKindAndRebate) {
  struct Case {
    TOffersRewardType kind;
    Slot::TRewardType type;
    double amount;
  };
  const Case cases[] = {
      {ort_FreeGood, Slot::rtFreeGood, 0},
      {ort_Rebate, Slot::rtRebate, 1.75},
      {ort_Unknown, Slot::rtUnknown, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    TKeltoReceiptRewardSlots slots;
    FreqBuyerReward fb_reward;
    // The offers model's own reward, so its kind and per-unit rebate are the ones judged.
    TKeltoReceiptOffersReward reward;
    reward.OffersRewardType = c.kind;
    // The amount is set for all three kinds, yet the free good and the unknown kind are expected
    // to report 0. The slot must therefore look at the kind before it passes the amount on.
    reward.RebateAmount_Item = 1.75;
    slots.Initialize(1, nullptr, nullptr);
    Slot& slot = *slots.GetByIndex(0);
    // A Frequent Buyer reward is selected first, so the kind judged below has to be set anew by
    // the Offers selection and cannot be what a fresh slot holds.
    slot.SetSelectedFreqBuyerReward(&fb_reward);
    slot.SetSelectedOffersReward(&reward);
    EXPECT_EQ(slot.SelectedRewardType(), c.type);
    EXPECT_DOUBLE_EQ(slot.SelectedRebateAmount(), c.amount);
    // Clearing the selection leaves no kind behind.
    slot.SetSelectedOffersReward(nullptr);
    EXPECT_EQ(slot.SelectedRewardType(), Slot::rtUnknown);
    // The reward was never added to the pool, but clearing the slot puts it there. The count goes
    // from 0 to 1, so giving back does not depend on where the reward came from.
    EXPECT_EQ(slots.CandidateOffersRewards().Count(), 1);
  }
}

// A reward that can be claimed several times is entered in the pool once per claim. The pool keeps
// the duplicates, and each slot uses up one entry, not all entries with that address.
TEST(RewardSlotTest, ARebateClaimableThreeTimesFeedsThreeSlots) {
  RecordedPrompts prompts;
  TKeltoReceiptRewardSlots slots;
  OffersReward rebate(OffersReward::Rebate, 2.0);
  for (int i = 0; i < 3; ++i) slots.CandidateOffersRewards().Add(&rebate);
  slots.Initialize(3, nullptr, nullptr);
  // The reward needs neither address nor e-mail, so empty contact data is enough. With prompting
  // off and no verdict given, each slot goes straight to a claim.
  slots.AssignInformPrompt(false, Slot::corUnknown, TKeltoRewardContactData{});
  for (const Slot* slot : slots) {
    EXPECT_EQ(slot->SelectedOffersReward(), &rebate);
    EXPECT_EQ(slot->ClaimOrReject, Slot::corClaim);
    EXPECT_DOUBLE_EQ(slot->SelectedRebateAmount(), 2.0);
  }
  EXPECT_EQ(slots.CandidateOffersRewards().Count(), 0);
  EXPECT_TRUE(prompts.notices.empty() && prompts.questions.empty());
}

TEST(RewardSlotTest, OffersCandidatesGoFirstAndASlotWithoutCandidateIsRejectedQuietly) {
  RecordedPrompts prompts;
  TKeltoReceiptRewardSlots slots;
  FreqBuyerReward punch_card;
  OffersReward free_good(OffersReward::FreeGood);
  slots.CandidateFreqBuyerRewards().Add(&punch_card);
  slots.CandidateOffersRewards().Add(&free_good);
  slots.Initialize(3, nullptr, nullptr);  // one slot more than there are candidates
  // Slots are filled in index order: the first takes the free good from the Offers pool, the
  // second the punch card once that pool is empty, and the third finds nothing. The recorder
  // answers yes, so the rejection of the third slot cannot come from an answer.
  slots.AssignInformPrompt(true, Slot::corUnknown, TKeltoRewardContactData{});
  EXPECT_EQ(slots.GetByIndex(0)->SelectedOffersReward(), &free_good);
  EXPECT_EQ(slots.GetByIndex(1)->SelectedFreqBuyerReward(), &punch_card);
  EXPECT_FALSE(slots.GetByIndex(2)->HaveSelected());
  EXPECT_EQ(slots.GetByIndex(2)->ClaimOrReject, Slot::corReject);
  EXPECT_EQ(prompts.questions.size(), 2u) << "nobody is asked about a reward that is not there";
}

// The notice and the question both begin with this sentence. The tests compare whole strings, line
// breaks included, so a change of wording in the prompts has to be repeated here.
const char kAvailable[] =
    "An Kelto Loyalty Reward is available to be used for the item(s) just placed on the receipt.";

// Built by appending: GCC 12 warns falsely on long operator+ chains of std::string.
std::string MissingNotice(const std::string& wording) {
  std::string text(kAvailable);
  text.append("\n\nIn order to redeem this item, the loyalty program requires the customer's ");
  text.append(wording);
  text.append(
      ".\n\nPlease enter the required information in the customer's record in Retail Pro. "
      "Then, claim the reward in the Kelto Receipt Menu or re-scan the purchasable item(s) "
      "and eligible reward item.");
  return text;
}

const std::string kQuestion = std::string(kAvailable) + "\n\nWould you like to use this reward?";

// The verdict is settled in steps, and the first that applies wins. A given claim or rejection
// stands as it is; missing contact data gives a notice and a rejection; with prompting on, the
// answer to the question decides; otherwise the reward is claimed.
TEST(RewardSlotTest, VerdictFromContactDataPromptAndGivenVerdict) {
  struct Case {
    const char* what;
    bool needs_address, needs_email;
    // Retail Pro customer: e-mail, complete address; loyalty customer: e-mail, complete address.
    bool rp_email, rp_address, kl_email, kl_address;
    bool do_prompt;
    Slot::TClaimOrReject given;
    // Where no question is expected, this is mostly set against the verdict. A given claim has the
    // answer false and still ends as a claim, so a prompt answer used by mistake would show.
    bool answer;
    Slot::TClaimOrReject verdict;
    std::string notice, question;
  };
  const auto U = Slot::corUnknown, C = Slot::corClaim, R = Slot::corReject;
  // A detail counts when either side knows it: with the e-mail in Retail Pro and the address on
  // the loyalty account nothing is missing, and the question follows. The notice names what the
  // reward needs, not what is absent, so a known e-mail still gives "email and address". It also
  // appears with do_prompt off, as in the row where only the e-mail is known.
  const Case cases[] = {
      {"e-mail only on the loyalty account counts", false, true, false, false, true, false, true, U,
       true, C, "", kQuestion},
      {"e-mail nowhere", false, true, false, true, false, true, true, U, true, R,
       MissingNotice("email"), ""},
      {"address in Retail Pro, no prompt", true, false, false, true, false, false, false, U, true,
       C, "", ""},
      {"incomplete addresses on both sides", true, false, true, false, true, false, true, U, true,
       R, MissingNotice("address"), ""},
      {"address only on the loyalty account counts", true, false, false, false, false, true, true,
       U, false, R, "", kQuestion},
      {"both needed, only the e-mail known", true, true, true, false, true, false, false, U, true,
       R, MissingNotice("email and address"), ""},
      {"both needed, only the address known", true, true, false, true, false, true, true, U, true,
       R, MissingNotice("email and address"), ""},
      {"both needed, known on different sides", true, true, true, false, false, true, true, U, true,
       C, "", kQuestion},
      {"a given claim overrides missing data", true, true, false, false, false, false, true, C,
       false, C, "", ""},
      {"a given rejection asks nothing", false, false, true, true, true, true, true, R, true, R, "",
       ""},
      {"nothing needed, no prompt", false, false, false, false, false, false, false, U, false, C,
       "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new recorder for each case starts with empty lists, so the exact comparisons below see the
    // prompts of this case alone.
    RecordedPrompts prompts(c.answer);
    TKeltoReceiptRewardSlots slots;
    // The frequent-buyer model's own reward, so its contact-data flags are the ones judged.
    TKeltoReceiptFreqBuyerReward reward;
    reward.AddressRequired = c.needs_address;
    reward.EmailRequired = c.needs_email;
    slots.CandidateFreqBuyerRewards().Add(&reward);
    slots.Initialize(1, nullptr, nullptr);

    TKeltoLoyaltyRetailProCustomer rp;
    if (c.rp_email) rp.EmailAddr = "pat@example.com";
    rp.Address = "1 Main St";
    rp.City = "Springfield";
    rp.State = "IL";
    if (c.rp_address) rp.Zip = "62701";  // an address without its zip is empty
    LoyaltyCustomer customer{c.kl_email ? "pat@example.com" : "", c.kl_address};

    // This call hands over both customers and leaves it to the slots to combine them, while the
    // other tests pass contact data that is already combined.
    slots.AssignInformPrompt(c.do_prompt, c.given, rp, customer);
    const Slot& slot = *slots.GetByIndex(0);
    // The reward stays selected after a rejection too. Only the verdict tells whether it is used,
    // so code that reads the selection must look at ClaimOrReject as well.
    EXPECT_EQ(slot.SelectedFreqBuyerReward(), &reward);
    EXPECT_EQ(slot.ClaimOrReject, c.verdict);
    EXPECT_EQ(prompts.notices,
              c.notice.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.notice});
    EXPECT_EQ(prompts.questions, c.question.empty() ? std::vector<std::string>{}
                                                    : std::vector<std::string>{c.question});
  }
}

TEST(RewardSlotTest, WithoutWindowLayerTheQuestionIsAnsweredNo) {
  // The handlers are shared by the whole process, so they are cleared here and not assumed to be
  // unset.
  SetRewardPromptHandlers(nullptr, nullptr);
  TKeltoReceiptRewardSlots slots;
  FreqBuyerReward reward;
  slots.CandidateFreqBuyerRewards().Add(&reward);
  slots.Initialize(1, nullptr, nullptr);
  // The reward asks for no contact data, so nothing can be missing. The rejection can come only
  // from the question that nobody answers.
  slots.AssignInformPrompt(true, Slot::corUnknown, TKeltoRewardContactData{true, true});
  EXPECT_EQ(slots.GetByIndex(0)->ClaimOrReject, Slot::corReject);
}

// Stand-ins for the reward items of the two models: the lists only compare their addresses.
TKeltoReceiptFreqBuyerRewardItem* FreqBuyerItem(int& marker) {
  // The result points at an int, so it may be compared but never dereferenced. The marker must
  // also outlive the lists that hold its address.
  return reinterpret_cast<TKeltoReceiptFreqBuyerRewardItem*>(&marker);
}
TKeltoReceiptOffersRewardItem* OffersItem(int& marker) {
  return reinterpret_cast<TKeltoReceiptOffersRewardItem*>(&marker);
}

// The gathering list takes slots only from a list whose two reward items agree with its own. A
// null item on the other list agrees with anything, while one differing item keeps out all of its
// slots.
TEST(ClaimedRewardSlotsTest, AppendClaimedTakesClaimedSlotsOfAgreeingItems) {
  int fb_item = 0, offers_item = 0, other_item = 0;
  struct Case {
    const char* what;
    TKeltoReceiptFreqBuyerRewardItem* other_fb;
    TKeltoReceiptOffersRewardItem* other_offers;
    bool appended;
  };
  const Case cases[] = {
      {"same items", FreqBuyerItem(fb_item), OffersItem(offers_item), true},
      {"no items on the other list", nullptr, nullptr, true},
      {"another Frequent Buyer item", FreqBuyerItem(other_item), nullptr, false},
      {"another Offers item", nullptr, OffersItem(other_item), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreqBuyerReward a, b, d;
    TKeltoReceiptRewardSlots other;
    for (auto* r : {&a, &b, &d}) other.CandidateFreqBuyerRewards().Add(r);
    // Four slots cover the combinations that matter: claimed with a reward (0 and 3), rejected
    // with a reward (1), and claimed without one (2).
    other.Initialize(4, c.other_fb, c.other_offers);
    other.GetByIndex(0)->SetSelectedFreqBuyerReward(&a);
    other.GetByIndex(0)->ClaimOrReject = Slot::corClaim;
    other.GetByIndex(1)->SetSelectedFreqBuyerReward(&b);
    other.GetByIndex(1)->ClaimOrReject = Slot::corReject;
    other.GetByIndex(2)->ClaimOrReject = Slot::corClaim;  // claimed, but holds no reward
    other.GetByIndex(3)->SetSelectedFreqBuyerReward(&d);
    other.GetByIndex(3)->ClaimOrReject = Slot::corClaim;

    // The gathered list holds pointers to slots that belong to the other list. It is declared
    // later, so it is destroyed first and never outlives them.
    TKeltoReceiptClaimedRewardSlots gathered;
    gathered.Initialize(FreqBuyerItem(fb_item), OffersItem(offers_item));
    gathered.AppendClaimed(other);
    // Slot 1 fails on its verdict and slot 2 on its missing reward, which leaves 0 and 3 in their
    // original order.
    const std::vector<Slot*> expected =
        c.appended ? std::vector<Slot*>{other.GetByIndex(0), other.GetByIndex(3)}
                   : std::vector<Slot*>{};
    EXPECT_EQ(std::vector<Slot*>(gathered.begin(), gathered.end()), expected);

    // The gathering list only views the slots: taking one out or clearing frees nothing.
    if (c.appended) {
      // Remove reports that the slot was found. The slot keeps its selected reward, so leaving
      // this list does not give the reward back to a pool.
      EXPECT_TRUE(gathered.Remove(other.GetByIndex(0)));
      EXPECT_EQ(other.GetByIndex(0)->SelectedFreqBuyerReward(), &a);
    }
    gathered.Clear();
    EXPECT_EQ(gathered.FreqBuyerRewardItem(), nullptr);
    EXPECT_EQ(gathered.OffersRewardItem(), nullptr);
    EXPECT_EQ(other.Count(), 4);
  }
}

TEST(ClaimedRewardSlotsTest, InitializeKeepsTheCandidatesClearEmptiesThem) {
  TKeltoReceiptRewardSlots slots;
  int fb_item = 0;
  FreqBuyerReward a;
  OffersReward o(OffersReward::FreeGood);
  slots.CandidateFreqBuyerRewards().Add(&a);
  slots.CandidateOffersRewards().Add(&o);
  slots.Initialize(2, FreqBuyerItem(fb_item), nullptr);
  // A second Initialize replaces the slots and does not add to them: 2 and then 1 leaves 1, not 3.
  // The candidates survive both calls.
  slots.Initialize(1, FreqBuyerItem(fb_item), nullptr);
  EXPECT_EQ(slots.Count(), 1);
  EXPECT_EQ(slots.CandidateFreqBuyerRewards().Count(), 1);
  EXPECT_EQ(slots.CandidateOffersRewards().Count(), 1);
  EXPECT_EQ(slots.FreqBuyerRewardItem(), FreqBuyerItem(fb_item));

  // Clear goes further than Initialize: slots, both pools and the reward item are all dropped, so
  // candidates must be added again before the next use.
  slots.Clear();
  EXPECT_EQ(slots.Count(), 0);
  EXPECT_EQ(slots.CandidateFreqBuyerRewards().Count(), 0);
  EXPECT_EQ(slots.CandidateOffersRewards().Count(), 0);
  EXPECT_EQ(slots.FreqBuyerRewardItem(), nullptr);
}

}  // namespace
}  // namespace kl
