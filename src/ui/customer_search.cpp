/*
 * Finds Kelto customers for a host customer and gathers them in a caller's list, trying phone and
 * e-mail before names. Initialize must come first; until then the searches return an error result.
 * Each search clears the list, asks the service through FAPIWrapper, and records in the list which
 * kind of search and which route produced the entries. Finding nobody is a successful result with
 * an empty list, and callers must check IsOkay to tell it from a failure.
 */
#include "ui/customer_search.h"

#include "api/status_codes.h"

#include "foundation/text_values.h"

namespace kl {
namespace {

constexpr const char* kReportedBy = "Kelto Loyalty Customer Search";

TSearchCustomerResult Okay() { return {true, kReportedBy, "", ""}; }

}  // namespace

// Ids are compared without regard to case. The entry returned is the one in the list, so
// LookupPhoneOrEmail can complete it in place.
TKeltoSearchCust* TKeltoSearchCustList::GetByKeltoCustID(const std::string& KeltoCustID) const {
  return FindFirst([&](const TKeltoSearchCust& c) {
    return SameTextIgnoringCase(c.KeltoCustID(), KeltoCustID);
  });
}

// Null settings are accepted: the API settings then take their default values and the object still
// counts as initialized.
void TKeltoLoyaltyCustomerSearch::Initialize(const TKeltoLoyaltySettings* Settings) {
  FInitialized = true;
  FSettings = Settings;
  FAPISettings = Settings != nullptr ? APISettingsFrom(*Settings) : TKeltoAPISettings();
  FAPIWrapper.Initialize(&FAPISettings);
}

// Returns true when the search must stop, with Result already filled in for the caller to return.
bool TKeltoLoyaltyCustomerSearch::NotInitialized(TSearchCustomerResult& Result) const {
  if (FInitialized) return false;
  Result = {false, kReportedBy, kReportedBy, "Store not initialized."};
  return true;
}

// To be called right after a failed request, because it reads the last status and error. For "no
// customer" it leaves Result as it was, so the search remains okay.
bool TKeltoLoyaltyCustomerSearch::ServiceFailed(TSearchCustomerResult& Result) {
  TKeltoLoyaltyAPICustomer& api = *FAPIWrapper.KeltoCustomerAPI();
  // Nobody by that phone or e-mail is an answer, not a failure: told by its status, not its
  // words.
  if (api.LastKeltoStatus() == kStatusNoCustomer) return false;
  Result.IsOkay = false;
  Result.ErrorCausedBy = "Kelto Loyalty";
  Result.ErrorMsg = api.LastError();
  return true;
}

// Called with just one of Phone and Email filled in. If the e-mail search added a customer and the
// phone search finds the same id, the entry gains the phone number and no second one is added.
// Values already there are not overwritten.
void TKeltoLoyaltyCustomerSearch::LookupPhoneOrEmail(const std::string& Phone,
                                                     const std::string& Email,
                                                     TKeltoSearchCustList& List,
                                                     TSearchCustomerResult& Result) {
  TKeltoLoyaltyAPICustomer& api = *FAPIWrapper.KeltoCustomerAPI();
  if (!api.SearchCustomerByPhoneOrEmail(Phone, Email)) {
    ServiceFailed(Result);
    return;
  }
  const TSearchCustomerByPhoneOrEmailResults hit = api.SearchCustomerByPhoneOrEmailResults();
  if (hit.KeltoCustomerID.empty()) return;
  if (TKeltoSearchCust* known = List.GetByKeltoCustID(hit.KeltoCustomerID)) {
    if (known->FPhone.empty()) known->FPhone = Phone;
    if (known->FEmail.empty()) known->FEmail = Email;
    return;
  }
  List.Add(new TKeltoSearchCust(hit.KeltoCustomerID, hit.FirstName, hit.LastName, Phone, Email));
}

TSearchCustomerResult TKeltoLoyaltyCustomerSearch::SearchCustByPhoneOrEmail(
    const std::string& Phone, const std::string& Email, TKeltoSearchCustList& SearchCustList) {
  SearchCustList.Clear();
  TSearchCustomerResult result;
  if (NotInitialized(result)) return result;
  SearchCustList.FSearchType = stByPhoneEmail;
  SearchCustList.FSearchRoute = srDirect;
  result = Okay();
  if (!Email.empty()) LookupPhoneOrEmail("", Email, SearchCustList, result);
  // Runs even when the e-mail found nobody, but not after a real failure, whose error would
  // otherwise be followed by another request.
  if (result.IsOkay && !Phone.empty()) LookupPhoneOrEmail(Phone, "", SearchCustList, result);
  return result;
}

TSearchCustomerResult TKeltoLoyaltyCustomerSearch::SearchCustByName(
    const std::string& FirstName, const std::string& LastName,
    TKeltoSearchCustList& SearchCustList) {
  SearchCustList.Clear();
  TSearchCustomerResult result;
  if (NotInitialized(result)) return result;
  SearchCustList.FSearchType = stByName;
  SearchCustList.FSearchRoute = srDirect;
  result = Okay();
  TKeltoLoyaltyAPICustomer& api = *FAPIWrapper.KeltoCustomerAPI();
  if (!api.SearchCustomerByName(FirstName, LastName)) {
    ServiceFailed(result);
    return result;
  }
  for (const TSearchCustomerByNameResult& c : api.SearchCustomerByNameResults()) {
    SearchCustList.Add(
        new TKeltoSearchCust(c.KeltoCustomerID, c.FirstName, c.LastName, c.Phone, c.Email));
  }
  return result;
}

// Searches by full name, then by last name alone, and appends only ids not yet listed. Full-name
// matches therefore stand first, and "Ann Lee" is followed by the other Lees.
TSearchCustomerResult TKeltoLoyaltyCustomerSearch::NameSearch(const std::string& FirstName,
                                                              const std::string& LastName,
                                                              TKeltoSearchCustList& List) {
  TSearchCustomerResult result = SearchCustByName(FirstName, LastName, List);
  if (!result.IsOkay) return result;
  TKeltoLoyaltyAPICustomer& api = *FAPIWrapper.KeltoCustomerAPI();
  if (!api.SearchCustomerByName("", LastName)) {
    ServiceFailed(result);
    return result;
  }
  for (const TSearchCustomerByNameResult& c : api.SearchCustomerByNameResults()) {
    if (List.GetByKeltoCustID(c.KeltoCustomerID) != nullptr) continue;
    List.Add(new TKeltoSearchCust(c.KeltoCustomerID, c.FirstName, c.LastName, c.Phone, c.Email));
  }
  return result;
}

// Names are tried only if phone and e-mail are both empty or find nobody; a service failure ends
// the search.
TSearchCustomerResult TKeltoLoyaltyCustomerSearch::SearchCust(
    const std::string& FirstName, const std::string& LastName, const std::string& Phone,
    const std::string& Email, TKeltoSearchCustList& SearchCustList) {
  SearchCustList.Clear();
  TSearchCustomerResult result;
  if (NotInitialized(result)) return result;
  SearchCustList.FSearchType = stByName;
  SearchCustList.FSearchRoute = srDirect;
  if (!Email.empty() || !Phone.empty()) {
    result = SearchCustByPhoneOrEmail(Phone, Email, SearchCustList);
    // Set after the call, because the inner search marks the list as srDirect. The same holds for
    // the two routes below.
    SearchCustList.FSearchRoute = srPhoneEmailParam;
    if (!result.IsOkay || SearchCustList.Count() > 0) return result;
    result = NameSearch(FirstName, LastName, SearchCustList);
    SearchCustList.FSearchRoute = srNoPhoneEmailResults;
    return result;
  }
  result = NameSearch(FirstName, LastName, SearchCustList);
  SearchCustList.FSearchRoute = srNoPhoneEmailParam;
  return result;
}

}  // namespace kl
