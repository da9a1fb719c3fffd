/*
 * Keeps one small JSON file that maps a store to the Unix time of its last service answer.
 * RecordServiceContact reads the file, changes one store's entry and replaces the whole file, and
 * LastServiceContact reads it afresh. Both work under one mutex, and an in-memory map of recent
 * times spares the disk.
 */
#include "foundation/service_contact.h"

#include <map>
#include <nlohmann/json.hpp>

#include "platform/forever.h"
#include "foundation/outbox.h"
#include "platform/mutex.h"
#include "platform/path.h"
#include "platform/whole_file.h"

namespace kl {
namespace {

constexpr std::int64_t kWriteEverySeconds = 60;

struct TContacts {
  kl::Mutex Mutex;
  std::string Folder KL_GUARDED_BY(Mutex);
  std::map<std::string, std::int64_t> Written
      KL_GUARDED_BY(Mutex);  // what this process last wrote, per store
};

// Never destroyed: the outbox's sender may record a contact while the process ends.
TContacts& Contacts() {
  static auto* contacts = NewForever<TContacts>();
  return *contacts;
}

std::string ContactFile(const TContacts& c) KL_REQUIRES(c.Mutex) {
  return PathJoin(c.Folder.empty() ? WorkstationOutbox().Folder() : c.Folder,
                  "KeltoLoyalty.contact.json");
}

nlohmann::json ReadContacts(const std::string& path) {
  std::string text;
  if (!ReadWholeFile(path, text)) return nlohmann::json::object();
  // With exceptions turned off, damaged text parses to a discarded value, which is no object. It
  // then reads as empty, and the next record writes a fresh file.
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  return j.is_object() ? j : nlohmann::json::object();
}

}  // namespace

void RecordServiceContact(const std::string& Store, std::int64_t When) {
  TContacts& c = Contacts();
  MutexLock lock(c.Mutex);
  auto written = c.Written.find(Store);
  // An earlier time gives a negative difference and returns here too.
  if (written != c.Written.end() && When - written->second < kWriteEverySeconds) return;
  // Read again before writing: other processes of the workstation record their stores too.
  const std::string path = ContactFile(c);
  nlohmann::json contacts = ReadContacts(path);
  const auto known = contacts.find(Store);
  // The type is checked before get, which throws for a value such as a text. A time on disk that
  // is as new or newer is never put back.
  if (known != contacts.end() && known->is_number_integer() && known->get<std::int64_t>() >= When) {
    c.Written[Store] = When;
    return;
  }
  contacts[Store] = When;
  // After a failed write the map stays as it was, so the next contact tries again without waiting
  // a minute.
  if (ReplaceWholeFile(path, contacts.dump(2) + "\n")) c.Written[Store] = When;
}

std::optional<std::int64_t> LastServiceContact(const std::string& Store) {
  TContacts& c = Contacts();
  MutexLock lock(c.Mutex);
  const nlohmann::json contacts = ReadContacts(ContactFile(c));
  const auto known = contacts.find(Store);
  if (known == contacts.end() || !known->is_number_integer()) return std::nullopt;
  return known->get<std::int64_t>();
}

void SetServiceContactFolder(const std::string& Folder) {
  TContacts& c = Contacts();
  MutexLock lock(c.Mutex);
  c.Folder = Folder;
  // The map describes the former folder's file; kept, it could hold back the first record in the
  // new folder.
  c.Written.clear();
}

}  // namespace kl
