// What the reward slots need to know of a reward they may select for an added unit. The
// Frequent Buyer and Offers rewards of the receipt models offer it, so that the slots depend on
// neither model.
#pragma once

namespace kl {

class TKeltoRewardCandidate {
 public:
  virtual ~TKeltoRewardCandidate() = default;
  // Redeeming the reward needs the customer's mailing address / e-mail address.
  virtual bool CandidateAddressRequired() const = 0;
  virtual bool CandidateEmailRequired() const = 0;
};

// A Frequent Buyer reward: always a free good.
class TKeltoFreqBuyerRewardCandidate : public TKeltoRewardCandidate {};

// An Offers reward: a free good, a rebate, or of a kind the service did not name.
class TKeltoOffersRewardCandidate : public TKeltoRewardCandidate {
 public:
  virtual bool CandidateIsFreeGood() const = 0;
  virtual bool CandidateIsRebate() const = 0;
  // The rebate for one claimable unit (currency).
  virtual double CandidateRebateAmountPerItem() const = 0;
};

}  // namespace kl
