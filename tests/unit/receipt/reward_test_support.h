// Rewards and a loyalty customer for the reward slot tests: only what the slots ask of them.
#pragma once

#include <string>

#include "receipt/reward_candidates.h"

namespace kl::testing_rewards {

struct FreqBuyerReward : TKeltoFreqBuyerRewardCandidate {
  FreqBuyerReward(bool address = false, bool email = false) : address(address), email(email) {}
  bool CandidateAddressRequired() const override { return address; }
  bool CandidateEmailRequired() const override { return email; }
  bool address, email;
};

struct OffersReward : TKeltoOffersRewardCandidate {
  enum Kind { Unknown, FreeGood, Rebate };
  OffersReward(Kind kind, double rebate = 0, bool address = false, bool email = false)
      : kind(kind), rebate(rebate), address(address), email(email) {}
  bool CandidateAddressRequired() const override { return address; }
  bool CandidateEmailRequired() const override { return email; }
  bool CandidateIsFreeGood() const override { return kind == FreeGood; }
  bool CandidateIsRebate() const override { return kind == Rebate; }
  double CandidateRebateAmountPerItem() const override { return rebate; }
  Kind kind;
  double rebate;
  bool address, email;
};

// The receipt's customer as the loyalty service knows it, as far as the verdict needs it.
struct LoyaltyCustomer {
  std::string email;
  bool address_complete = false;
  bool HasEmail() const { return !email.empty(); }
  bool AddressEmpty() const { return !address_complete; }
};

}  // namespace kl::testing_rewards
