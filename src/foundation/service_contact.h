// When each store last had an answer from the loyalty service, kept on the workstation's disk
// (beside the outbox) so that the configuration window tells it also after a restart. Written
// at most once a minute per store: a busy till asks the service many times a minute.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kl {

// The service answered a request of the store now (Unix seconds: `when`).
void RecordServiceContact(const std::string& Store, std::int64_t When);
// The last recorded contact, in Unix seconds; nothing when there was none.
std::optional<std::int64_t> LastServiceContact(const std::string& Store);

// The file the contacts are kept in: KeltoLoyalty.contact.json in the outbox's folder unless
// tests name another folder (empty goes back to the default).
void SetServiceContactFolder(const std::string& Folder);

}  // namespace kl
