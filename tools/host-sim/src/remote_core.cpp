/*
 * Joins the host to a module running in another process, with JSON requests going both ways over
 * one channel. Outgoing, the RemoteAutomation methods turn window actions into requests with an
 * "op" name and send them through Call. Incoming, Serve gets the other side's requests and either
 * invokes a host adapter or lets a stored responder answer a modal window. Adapters cross the
 * channel as numbers given out by AdapterNumber, and responders stay here, since a function cannot
 * be sent.
 */
#include "remote_core.h"

#include <vector>

#include "platform/bstr.h"
#include "snapshot_json.h"
#include "variant_json.h"

namespace hostsim {

using remote::Json;

// The handler holds this pointer, so the object must stay at its address while the channel exists.
RemoteCore::RemoteCore(std::unique_ptr<remote::Link> link)
    : channel_(std::move(link), [this](const Json& r) { return Serve(r); }) {}

// The members are still alive while this body runs, so the adapters and the automation exist until
// Goodbye returns.
RemoteCore::~RemoteCore() { channel_.Goodbye(); }

Json RemoteCore::Call(const Json& request) { return channel_.Call(request); }

// Null is 0 and real adapters count from 1. An adapter seen before gets its old number again. Size
// plus one stays unique only as long as entries are not removed from the map.
int64_t RemoteCore::AdapterNumber(IPluginAdapter* adapter) {
  if (adapter == nullptr) return 0;
  if (auto it = adapter_numbers_.find(adapter); it != adapter_numbers_.end()) return it->second;
  const int64_t number = static_cast<int64_t>(adapters_.size()) + 1;
  adapters_.emplace(number, kl::ComPtr<IDispatch>(adapter));
  adapter_numbers_.emplace(adapter, number);
  return number;
}

void RemoteCore::EnableAutomation() { automation_ = std::make_unique<RemoteAutomation>(*this); }

Json RemoteCore::Serve(const Json& request) {
  const std::string op = request.at("op");
  if (op == "adapter") return CallAdapter(request);
  if (op == "respond") {
    if (automation_ == nullptr) throw std::runtime_error("no automation to answer a modal window");
    automation_->Respond(static_cast<kl::ui::WindowId>(request.at("w").get<uint64_t>()),
                         request.at("next").get<bool>());
    // The answer goes back only after Respond returns, thus after the responder has finished with
    // the window.
    return nullptr;
  }
  throw std::runtime_error("host-sim was asked for " + op);
}

// The module's call of the adapter, made on the host's adapter as the module made it in
// host-sim-wine: by name, arguments last to first, by-reference arguments written back.
Json RemoteCore::CallAdapter(const Json& request) {
  const auto it = adapters_.find(request.at("adapter").get<int64_t>());
  if (it == adapters_.end()) throw std::runtime_error("no such adapter");
  IDispatch* adapter = it->second.Get();
  const std::string name = request.at("name");
  BSTR wide = kl::AllocBStr(name);
  LPOLESTR names[] = {wide};
  DISPID id = DISPID_UNKNOWN;
  const HRESULT found = adapter->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  SysFreeString(wide);
  // An unknown name is answered with the failed code and a description, not thrown, so it reads
  // like a failed call of the adapter.
  if (FAILED(found))
    return {
        {"hr", found}, {"refs", Json::array()}, {"description", "no adapter operation " + name}};

  const Json& in = request.at("args");
  const size_t count = in.size();
  // values owns the decoded arguments, while args only points to them or borrows their contents.
  // Both have their full size from the start, because by-reference arguments keep addresses of
  // elements in values.
  std::vector<VARIANT> values(count), args(count);
  // All are initialised before any is decoded, so the cleanup can clear the whole array even if
  // decoding throws halfway.
  for (size_t i = 0; i < count; ++i) {
    VariantInit(&values[i]);
    VariantInit(&args[i]);
  }
  Json answer;
  try {
    for (size_t i = 0; i < count; ++i) {
      remote::VariantFromJson(in[i], &values[i]);
      // Invoke expects the arguments in reverse: of three, the first goes to args[2] and the last
      // to args[0].
      VARIANT& arg = args[count - 1 - i];
      if (in[i].value("ref", false)) {
        arg.vt = VT_BYREF | VT_VARIANT;
        arg.pvarVal = &values[i];
      } else {
        // A plain copy that shares any string or object with values[i]. Only values is cleared
        // later; clearing args too would release the same content twice.
        arg = values[i];
      }
    }
    DISPPARAMS params{args.data(), nullptr, static_cast<UINT>(count), 0};
    VARIANT result;
    VariantInit(&result);
    EXCEPINFO excep{};
    UINT arg_err = 0;
    const HRESULT hr = adapter->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                                       &result, &excep, &arg_err);
    // One entry for each argument in the caller's order, null for those passed by value, so
    // positions match: a plain first argument and a by-reference second give null and the new
    // value.
    Json refs = Json::array();
    for (size_t i = 0; i < count; ++i)
      refs.push_back(in[i].value("ref", false) ? remote::VariantToJson(values[i]) : Json(nullptr));
    answer = {{"hr", hr},
              {"result", SUCCEEDED(hr) ? remote::VariantToJson(result) : Json(nullptr)},
              {"refs", std::move(refs)},
              {"description", kl::BStrToUtf8(excep.bstrDescription)}};
    // Released only now, since the answer is built from the result and the description string.
    // SysFreeString accepts null for texts the adapter did not set.
    VariantClear(&result);
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrDescription);
    SysFreeString(excep.bstrHelpFile);
  } catch (...) {
    for (VARIANT& v : values) VariantClear(&v);
    throw;
  }
  for (VARIANT& v : values) VariantClear(&v);
  return answer;
}

// The automation

namespace {
using kl::ui::WindowId;
Json Window(WindowId w) { return static_cast<uint64_t>(w); }
}  // namespace

// A lost connection, an error from the other side and an answer that is not a boolean all become
// false, just like a refused action. OpenWindows and Snapshot let such exceptions through instead.
bool RemoteAutomation::Act(Json request) const {
  try {
    return core_.Call(request).get<bool>();
  } catch (const std::exception&) {
    return false;
  }
}

std::vector<kl::ui::WindowSnapshot> RemoteAutomation::OpenWindows() {
  std::vector<kl::ui::WindowSnapshot> windows;
  for (const Json& w : core_.Call({{"op", "windows"}}))
    windows.push_back(remote::WindowFromJson(w));
  return windows;
}

std::optional<kl::ui::WindowSnapshot> RemoteAutomation::Snapshot(WindowId window) {
  const Json w = core_.Call({{"op", "snapshot"}, {"w", Window(window)}});
  // A null answer stands for no snapshot of this window and is not an error.
  if (w.is_null()) return std::nullopt;
  return remote::WindowFromJson(w);
}

bool RemoteAutomation::Click(WindowId window, const std::string& control) {
  return Act({{"op", "click"}, {"w", Window(window)}, {"c", control}});
}
bool RemoteAutomation::Type(WindowId window, const std::string& control, const std::string& text) {
  return Act({{"op", "type"}, {"w", Window(window)}, {"c", control}, {"text", text}});
}
bool RemoteAutomation::Pick(WindowId window, const std::string& control, int index) {
  return Act({{"op", "pick"}, {"w", Window(window)}, {"c", control}, {"index", index}});
}
bool RemoteAutomation::Tick(WindowId window, const std::string& control, bool checked) {
  return Act({{"op", "tick"}, {"w", Window(window)}, {"c", control}, {"checked", checked}});
}
bool RemoteAutomation::PressKey(WindowId window, kl::ui::Key key) {
  return Act({{"op", "key"}, {"w", Window(window)}, {"key", static_cast<int>(key)}});
}
bool RemoteAutomation::FireTimer(WindowId window, const std::string& timer) {
  return Act({{"op", "timer"}, {"w", Window(window)}, {"timer", timer}});
}
void RemoteAutomation::ProcessPosted() { core_.Call({{"op", "posted"}}); }
bool RemoteAutomation::SaveScreenshot(WindowId window, const std::string& bmp_path) {
  return Act({{"op", "shot"}, {"w", Window(window)}, {"path", bmp_path}});
}

// The responder is queued before the other side is told, so it is already in place when a request
// to respond arrives.
void RemoteAutomation::AnswerNextModal(kl::ui::ModalResponder responder) {
  queued_.push_back(std::move(responder));
  core_.Call({{"op", "modal_next"}});
}

// The responder is replaced even when the channel is closed; only the message is skipped then. An
// empty responder sends false, which switches the standing answer off.
void RemoteAutomation::SetModalResponder(kl::ui::ModalResponder responder) {
  standing_ = std::move(responder);
  if (core_.Open()) core_.Call({{"op", "modal_all"}, {"on", static_cast<bool>(standing_)}});
}

// Only the module takes responders, and it does so in host-sim-wine.
std::optional<kl::ui::ModalResponder> RemoteAutomation::TakeResponder() { return std::nullopt; }

int RemoteAutomation::BeepCount() const {
  try {
    return core_.Call({{"op", "beeps"}}).get<int>();
  } catch (const std::exception&) {
    return 0;
  }
}

bool RemoteAutomation::HourglassShown() const { return Act({{"op", "hourglass"}}); }

// Queued responders serve once, in the order they were added; with none queued, or when the
// request does not ask for one, the standing responder serves. The queued one leaves the queue
// before it runs, so another modal window opened meanwhile gets the next. The standing one is
// copied, so it may be replaced while it runs.
void RemoteAutomation::Respond(WindowId window, bool queued) {
  kl::ui::ModalResponder responder;
  if (queued && !queued_.empty()) {
    responder = std::move(queued_.front());
    queued_.pop_front();
  } else {
    responder = standing_;
  }
  // Calling an empty function would throw, so without a responder the window gets no answer from
  // here.
  if (responder) responder(*this, window);
}

}  // namespace hostsim
