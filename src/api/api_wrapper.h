// One store's service connection with its five operation groups, which share its HTTP client
// and token; the connection comes from, and goes back to, the pool of the store's account. A
// wrapper may also run its own operation groups over another wrapper's connection, so that several
// ledgers of one receipt talk to the service over one connection and one token.
#pragma once

#include <memory>

#include "api/api_settings.h"
#include "api/connection.h"
#include "api/customer_api.h"
#include "api/frequent_buyer_api.h"
#include "api/offers_api.h"
#include "api/points_api.h"
#include "api/products_api.h"

namespace kl {

class TKeltoLoyaltyAPIWrapper {
 public:
  // Starts with a connection that has no settings: its first call raises EProgrammerNotFound.
  TKeltoLoyaltyAPIWrapper();
  ~TKeltoLoyaltyAPIWrapper();
  TKeltoLoyaltyAPIWrapper(const TKeltoLoyaltyAPIWrapper&) = delete;
  TKeltoLoyaltyAPIWrapper& operator=(const TKeltoLoyaltyAPIWrapper&) = delete;

  // Discards the facades, lets the old connection go back to the pool of its account unless
  // another wrapper shares it, and takes a pooled connection of `settings`' account and client
  // options (or a new one), which signs in with the account's shared token. `settings` must
  // outlive this wrapper or the next Initialize.
  void Initialize(const TKeltoAPISettings* settings);
  // Discards the facades and sends every later call over `shared`'s current connection (its
  // HTTP client and token). The connection stays alive while either wrapper uses it, so a later
  // Initialize of `shared` leaves this wrapper on the old connection until it is initialized
  // again, never on a freed one. `shared`'s settings must outlive this wrapper as well.
  void Initialize(const TKeltoLoyaltyAPIWrapper& shared);

  // Created on first access; invalid after the next Initialize.
  TKeltoLoyaltyAPICustomer* KeltoCustomerAPI();
  TKeltoLoyaltyAPIProducts* KeltoProductAPI();
  TKeltoLoyaltyAPIFrequentBuyer* KeltoFreqBuyerAPI();
  TKeltoLoyaltyAPIOffers* KeltoOffersAPI();
  TKeltoLoyaltyAPIPoints* KeltoPointsAPI();

  TKeltoLoyaltyAPI* KeltoLoyaltyAPI() const { return api_.get(); }
  const TKeltoAPISettings* Settings() const { return settings_; }

 private:
  void FreeFacades();

  const TKeltoAPISettings* settings_ = nullptr;
  std::shared_ptr<TKeltoLoyaltyAPI> api_;
  std::unique_ptr<TKeltoLoyaltyAPICustomer> customer_;
  std::unique_ptr<TKeltoLoyaltyAPIProducts> products_;
  std::unique_ptr<TKeltoLoyaltyAPIFrequentBuyer> freq_buyer_;
  std::unique_ptr<TKeltoLoyaltyAPIOffers> offers_;
  std::unique_ptr<TKeltoLoyaltyAPIPoints> points_;
};

}  // namespace kl
