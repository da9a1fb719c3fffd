// What the stand-ins of one remote module share: the link to host-sim-wine, the host's adapters
// handed to plug-ins there, and the window automation's responders.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <optional>

#include "channel.h"
#include "platform/ui/automation.h"
#include "plugins/plugin_interfaces.h"

namespace hostsim {

class RemoteAutomation;

class RemoteCore {
 public:
  explicit RemoteCore(std::unique_ptr<remote::Link> link);
  ~RemoteCore();

  // A request to host-sim-wine; throws when the link is gone or the request failed there.
  remote::Json Call(const remote::Json& request);
  bool Open() const { return channel_.Open(); }
  void Close() { channel_.Goodbye(); }

  // The number host-sim-wine knows the adapter by; it stays referenced until the end.
  int64_t AdapterNumber(IPluginAdapter* adapter);

  RemoteAutomation* Automation() const { return automation_.get(); }
  void EnableAutomation();

 private:
  remote::Json Serve(const remote::Json& request);
  remote::Json CallAdapter(const remote::Json& request);

  remote::Channel channel_;
  std::map<int64_t, kl::ComPtr<IDispatch>> adapters_;
  std::map<IPluginAdapter*, int64_t> adapter_numbers_;
  std::unique_ptr<RemoteAutomation> automation_;
};

// The module's windows in host-sim-wine, read and acted on through the module's automation
// there. Responders stay here: host-sim-wine calls back when a modal window is up.
class RemoteAutomation final : public kl::ui::UiAutomation {
 public:
  explicit RemoteAutomation(RemoteCore& core) : core_(core) {}

  std::vector<kl::ui::WindowSnapshot> OpenWindows() override;
  std::optional<kl::ui::WindowSnapshot> Snapshot(kl::ui::WindowId window) override;
  bool Click(kl::ui::WindowId window, const std::string& control) override;
  bool Type(kl::ui::WindowId window, const std::string& control, const std::string& text) override;
  bool Pick(kl::ui::WindowId window, const std::string& control, int index) override;
  bool Tick(kl::ui::WindowId window, const std::string& control, bool checked) override;
  bool PressKey(kl::ui::WindowId window, kl::ui::Key key) override;
  bool FireTimer(kl::ui::WindowId window, const std::string& timer) override;
  void ProcessPosted() override;
  bool SaveScreenshot(kl::ui::WindowId window, const std::string& bmp_path) override;
  void AnswerNextModal(kl::ui::ModalResponder responder) override;
  void SetModalResponder(kl::ui::ModalResponder responder) override;
  std::optional<kl::ui::ModalResponder> TakeResponder() override;
  int BeepCount() const override;
  bool HourglassShown() const override;

  // host-sim-wine shows a modal window: the queued or the standing responder answers it.
  void Respond(kl::ui::WindowId window, bool queued);

 private:
  bool Act(remote::Json request) const;

  RemoteCore& core_;
  std::deque<kl::ui::ModalResponder> queued_;
  kl::ui::ModalResponder standing_;
};

}  // namespace hostsim
