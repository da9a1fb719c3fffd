/*
 * Builds a store's operation groups on first use over whichever connection the wrapper currently
 * holds. Each group is constructed with a raw pointer to that connection, so both Initialize
 * overloads and the destructor discard the groups before they let the connection go.
 */
#include "api/api_wrapper.h"

#include "api/connection_pool.h"

namespace kl {
namespace {

template <typename Facade>
Facade* Lazy(std::unique_ptr<Facade>& slot, TKeltoLoyaltyAPI& connection) {
  if (!slot) slot = std::make_unique<Facade>(&connection);
  return slot.get();
}

}  // namespace

TKeltoLoyaltyAPIWrapper::TKeltoLoyaltyAPIWrapper() : api_(std::make_shared<TKeltoLoyaltyAPI>()) {}

TKeltoLoyaltyAPIWrapper::~TKeltoLoyaltyAPIWrapper() {
  FreeFacades();
  api_.reset();
}

void TKeltoLoyaltyAPIWrapper::FreeFacades() {
  customer_.reset();
  freq_buyer_.reset();
  offers_.reset();
  products_.reset();
  points_.reset();
}

void TKeltoLoyaltyAPIWrapper::Initialize(const TKeltoAPISettings* settings) {
  FreeFacades();
  // Let go before Acquire runs, so that a connection no other wrapper shares can be back in the
  // pool by then.
  api_.reset();
  settings_ = settings;
  api_ = TConnectionPool::Instance().Acquire(settings_);
}

void TKeltoLoyaltyAPIWrapper::Initialize(const TKeltoLoyaltyAPIWrapper& shared) {
  FreeFacades();
  // Sharing with itself keeps the connection and settings and merely discards the groups.
  if (&shared == this) return;
  settings_ = shared.settings_;
  api_ = shared.api_;
}

TKeltoLoyaltyAPICustomer* TKeltoLoyaltyAPIWrapper::KeltoCustomerAPI() {
  return Lazy(customer_, *api_);
}

TKeltoLoyaltyAPIProducts* TKeltoLoyaltyAPIWrapper::KeltoProductAPI() {
  return Lazy(products_, *api_);
}

TKeltoLoyaltyAPIFrequentBuyer* TKeltoLoyaltyAPIWrapper::KeltoFreqBuyerAPI() {
  return Lazy(freq_buyer_, *api_);
}

TKeltoLoyaltyAPIOffers* TKeltoLoyaltyAPIWrapper::KeltoOffersAPI() { return Lazy(offers_, *api_); }

TKeltoLoyaltyAPIPoints* TKeltoLoyaltyAPIWrapper::KeltoPointsAPI() { return Lazy(points_, *api_); }

}  // namespace kl
