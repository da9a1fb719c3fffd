// Which stores have loyalty activity waiting in the workstation's outbox, kept beside it, so that
// a process started later sends for every one of them, also for a store whose receipts are not
// opened again on this workstation. The store's settings (its service account) stay where the
// configuration keeps them, in the host's plug-in data store: they are read on the host's
// thread, through a plug-in's adapter, and handed to the sender.
#pragma once

#include <memory>
#include <set>
#include <string>

namespace kl {

class THostAdapter;
class TOutbox;

std::string OutboxStoresPath(const TOutbox& Outbox);
// The stores the file names; none when it is missing or cannot be read. A file changed outside
// the module can at most make the host's thread read a few more stores' settings.
std::set<std::string> ReadOutboxStores(const std::string& Path);
std::string OutboxStoresText(const std::set<std::string>& Stores);

// On the host's thread, wherever a plug-in holds the host's adapter: starts the outbox's sender
// when it has not started in this process, and loads the settings of each store it has entries
// for and cannot send yet. Never raises: what fails is logged and tried at the next plug-in.
void LoadOutboxStores(const std::shared_ptr<THostAdapter>& Adapter);

}  // namespace kl
