// The receipt's customer fly-out driven through the UI automation as a cashier would drive it,
// against loyalty-sim and host-sim's customers: what it shows, what reaches the service, and
// what is written to the host customer's opt-in field.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/kelto_data_store.h"
#include "host_sim/test_host.h"
#include "platform/ui/automation.h"
#include "platform/ui/text_render.h"
#include "receipt/receipt_comm.h"
#include "receipt_mngr_fixture.h"
#include "ui/customer_link_select.h"
#include "ui/receipt_customer.h"

namespace kl {
namespace {

using receipt_it::Json;
using receipt_it::kAlice;
using ui::Automation;
using ui::UiAutomation;
using ui::WindowId;
using ui::WindowSnapshot;
using Details = TfrmKeltoReceiptCustomer::TCustomerDetailsRec;

// Host customers of host-sim's seed (subsidiary 1).
constexpr char kAliceSID[] = "5001001";  // opted in as KC100001
constexpr char kCarolSID[] = "5001003";  // no decision yet
constexpr char kErinSID[] = "5001005";   // opted out
constexpr char kGomezSID[] = "5001007";  // number 1007, unknown to the service

// One message dialog or selection the fly-out showed, as the cashier saw it.
struct Shown {
  // Answer() fills these from one snapshot of the window. A field whose control the window lacks
  // stays empty, so a plain message dialog has no rows.
  std::string window;
  std::string title;
  std::string message;
  std::vector<std::vector<std::string>> rows;  // the selection's table
};

// Runs the fly-out with a real adapter, receipt manager and hub, and replaces just the cashier.
// Open() drops the window down, Automation() clicks in it, and Answer() deals with modal windows
// and logs them in shown_. Results are then read from four places: the window's captions, the
// host's stored opt-in, the service's state, and the counters fed by the hub's notifications.
class ReceiptCustomerTest : public receipt_it::ReceiptMngrSimTest {
 protected:
  void SetUp() override {
    ReceiptMngrSimTest::SetUp();
    // The adapter is made on this receipt, so the invoice type that Open() sets on receipt_
    // belongs to the receipt the fly-out works with.
    receipt_ = host_.NewReceipt();
    adapter_ = host_.Client(receipt_);
    TKeltoDataStore(adapter_, "001").Save(AllPrograms());
    StartReceipt();
    // A menu taller than it is wide, with the button near its top. The first test relies on this
    // shape: it expects the fly-out at the right edge, level with the button.
    anchor_ = std::make_unique<ui::Window>("frmAnchor", ui::WindowStyle::ToolWindow);
    anchor_->SetBounds({100, 100, 150, 339});
    button_ = &anchor_->Add(ui::ControlKind::DropDownButton, "btnCustomerFlyout");
    button_->SetBounds({4, 4, 136, 64});
    anchor_->Show();
    // These handlers just record. Tests read the statuses and counters to see what the fly-out
    // told the rest of the receipt, and how many times.
    comm_.NotifyOnCustomerInfoChange(this, [this](TKeltoStatus& s) { info_changes_.push_back(s); });
    comm_.NotifyOnSuspendedPunchesAndClaimsChange(this, [this] { ++suspension_changes_; });
    comm_.NotifyOnProcessReceiptLines([this] { ++process_lines_; });
    comm_.NotifyOnClearClaimsFromReceipt([this] { ++clear_claims_; });
    // Set for the whole test, because a click on the fly-out can open a modal window before it
    // returns. Tests therefore find the answered windows in shown_ right after Click().
    Automation().SetModalResponder([this](UiAutomation& a, WindowId w) { Answer(a, w); });
  }
  void TearDown() override {
    // The responder captures this fixture, so it goes first. The fly-out goes before the anchor
    // whose button it dropped from, and before the base fixture is torn down, because it was given
    // a raw pointer to the manager.
    Automation().SetModalResponder({});
    flyout_.reset();
    anchor_.reset();
    ReceiptMngrSimTest::TearDown();
  }

  // The receipt's host customer as the receipt loads it; a linked one is loaded from the service.
  TKeltoLoyaltyRetailProCustomerLoad HostCustomer(const std::string& sid) {
    // The customer is found by its SID alone; the other search values stay blank. A failed lookup
    // marks the test as failed but still returns c, as ASSERT_ macros cannot be used in a function
    // that returns a value.
    TKeltoLoyaltyRetailProCustomerLoad c;
    EXPECT_TRUE(c.GetRProCustDetails(adapter_.get(), "", "", "", sid, 1)) << sid;
    return c;
  }
  void AssignHostCustomer(const TKeltoLoyaltyRetailProCustomer& c) {
    // A customer who has not opted in has no account to load, so the manager is given just the
    // host record. A failed ASSERT here leaves this helper, not the test that called it.
    mngr->InitRPCustomer(c);
    if (c.OptStatus == osOptIn) {
      ASSERT_EQ(mngr->LoadCustomerFromKelto().Status, TKeltoLoyaltyReceiptMngr::lcfas_Success);
    }
  }
  // Host customer 1007 as the cashier entered it, with the given contact data.
  TKeltoLoyaltyRetailProCustomer Gina(const std::string& phone, const std::string& email) {
    // Changes a copy in memory; the host's record keeps its own values. The last name stays the
    // one the host holds, which matters when the search falls back to names.
    TKeltoLoyaltyRetailProCustomer c = HostCustomer(kGomezSID);
    c.FirstName = "Gina";
    c.Phone = phone;
    c.EmailAddr = email;
    return c;
  }
  static Details DetailsOf(const TKeltoLoyaltyRetailProCustomer& c) {
    Details d;
    d.ID = c.ID;
    d.FirstName = c.FirstName;
    d.LastName = c.LastName;
    d.EmailAddr = c.EmailAddr;
    d.Address = c.Address;
    d.City = c.City;
    d.State = c.State;
    d.Zip = c.Zip;
    d.Phone = c.Phone;
    return d;
  }
  // The service's own record of Alice, as a host customer that matches it.
  static Details AliceDetails() {
    // Filled by position, in the order DetailsOf() assigns its fields: number, names, e-mail,
    // address, city, state, zip, phone, then one more left blank. Nearly all are strings, so two
    // swapped values would still compile.
    return {kAlice,        "Alice", "Anders", "alice@example.com", "12 Elm Street",
            "Springfield", "IL",    "62701",  "555-201-0001",      ""};
  }

  // The receipt menu's customer button: the fly-out on the receipt, dropped down.
  WindowId Open(const Details& details, int invoice_type = 0) {
    // Set before the fly-out exists, so it meets the receipt type from the start. The default 0 is
    // used by all tests but the return receipt one, which passes 2.
    receipt_->SetByHost("Invoice Type", hostsim::Value(static_cast<int64_t>(invoice_type)));
    // Assigning destroys the fly-out of an earlier call before the search below, so in a test that
    // loops over cases the window found by name is the new one.
    flyout_ = std::make_unique<TfrmKeltoReceiptCustomer>();
    flyout_->SetReceiptAdapter(adapter_);
    // The manager and the hub are passed as plain pointers. The fixture keeps owning them and must
    // outlive the fly-out.
    flyout_->SetReceiptMngr(mngr.get());
    flyout_->SetReceiptComm(&comm_);
    flyout_->DropDownFrom(*button_, details);
    for (const WindowSnapshot& w : Automation().OpenWindows()) {
      if (w.name == "frmKeltoReceiptCustomer") return w.id;
    }
    // The test goes on after this failure with id 0, which the callers then pass to Automation().
    ADD_FAILURE() << "the fly-out is not shown";
    return 0;
  }
  WindowSnapshot Snap(WindowId id) { return Automation().Snapshot(id).value(); }
  std::string Caption(WindowId id, const char* control) {
    // A new snapshot for each call, so the caption is the one shown now, after the latest click.
    // The snapshot is kept in a local because c points into it.
    const WindowSnapshot s = Snap(id);
    const ui::ControlSnapshot* c = s.Find(control);
    // A missing control gives a text naming it, so it cannot pass for a control with an empty
    // caption.
    return c != nullptr ? c->caption : "<no " + std::string(control) + ">";
  }
  bool ShowingControl(WindowId id, const char* control) {
    const WindowSnapshot s = Snap(id);
    const ui::ControlSnapshot* c = s.Find(control);
    // A control that does not exist counts as not showing, the same as a hidden one.
    return c != nullptr && c->visible;
  }

  // Modal windows: the selection is answered by select_answer_, every dialog by Escape (which
  // presses its single button, or No).
  void Answer(UiAutomation& a, WindowId w) {
    const WindowSnapshot s = a.Snapshot(w).value();
    Shown shown{s.name, "", "", {}};
    if (const ui::ControlSnapshot* t = s.Find("lblTitle")) shown.title = t->caption;
    if (const ui::ControlSnapshot* m = s.Find("lblMessage")) shown.message = m->caption;
    if (const ui::ControlSnapshot* g = s.Find("grdCustomers")) shown.rows = g->rows;
    // Logged before the answer is given, so shown_ lists the windows in the order they appeared,
    // even when the answer leads to a further dialog.
    shown_.push_back(shown);
    // Without a select_answer_ the selection gets Escape as well.
    if (s.name == "frmKeltoCustomerLinkSelect" && select_answer_) {
      select_answer_(a, w);
    } else {
      a.PressKey(w, ui::Key::Escape);
    }
  }
  static std::function<void(UiAutomation&, WindowId)> SelectRow(int row) {
    // The row counts from 0: with Erin and Dan listed, SelectRow(1) takes Dan. It is captured by
    // value because the click happens long after SelectRow() has returned.
    return [row](UiAutomation& a, WindowId w) {
      EXPECT_TRUE(a.Pick(w, "grdCustomers", row));
      EXPECT_TRUE(a.Click(w, "btnSelect"));
    };
  }
  static std::function<void(UiAutomation&, WindowId)> ClickButton(const char* name) {
    // Captures the pointer, not the text, so the name must outlive the returned function. String
    // literals, as the tests pass, do.
    return [name](UiAutomation& a, WindowId w) { EXPECT_TRUE(a.Click(w, name)); };
  }

  // The opt-in as host-sim now holds it.
  std::pair<std::string, TOptStatus> HostOptIn(const std::string& sid) {
    // Loaded again through the adapter rather than taken from the manager, so it shows what was
    // written to the host and not what the manager remembers.
    TKeltoLoyaltyRetailProCustomerLoad c = HostCustomer(sid);
    return {c.KeltoCustID, c.OptStatus};
  }
  Json ServiceCustomer(const std::string& kelto_id) {
    const Json state = Control("GET", "/state");
    for (const Json& c : state["customers"]) {
      if (c["kelto_customer_id"] == kelto_id) return c;
    }
    // No account with this id: the caller gets an empty Json, and a comparison with an expected
    // field then fails.
    return Json();
  }
  // The service account linked to a store customer number, if any.
  std::string LinkedAccount(std::int64_t customer_id) {
    const Json state = Control("GET", "/state");
    for (const Json& c : state["customers"]) {
      // An account without a customer number reads as -1, which matches none of the numbers the
      // tests ask for. The result "" thus means that no account is linked.
      if (c.value("customer_id", std::int64_t{-1}) == customer_id) {
        return c["kelto_customer_id"].get<std::string>();
      }
    }
    return "";
  }

  hostsim::test::TestHost host_;
  std::shared_ptr<hostsim::Receipt> receipt_;
  std::shared_ptr<THostAdapter> adapter_;
  TKeltoLoyaltyReceiptComm comm_;
  std::unique_ptr<ui::Window> anchor_;
  ui::Control* button_ = nullptr;
  std::unique_ptr<TfrmKeltoReceiptCustomer> flyout_;
  // Set by a test before it clicks btnLink; it decides what the cashier does in the selection
  // window.
  std::function<void(UiAutomation&, WindowId)> select_answer_;
  std::vector<Shown> shown_;
  // Copies of the statuses sent through the hub, in order. ReportedBy tells which action each came
  // from, such as "Link Customer".
  std::vector<TKeltoStatus> info_changes_;
  int suspension_changes_ = 0;
  int process_lines_ = 0;
  int clear_claims_ = 0;
};

// The opt status decides the buttons: opted in gives Update and Opt Out, undecided gives Add,
// opted out gives Opt In. The Kelto side has an address only for Alice, as AssignHostCustomer()
// loads a service record only for an opted-in customer.
TEST_F(ReceiptCustomerTest, TheFlyOutShowsBothCustomersAndTheActionOfTheOptStatus) {
  struct Case {
    const char* sid;
    const char* kelto_id;
    const char* link_button;
    bool opt_out_shown;
    const char* kelto_address;
  };
  const Case cases[] = {
      {kAliceSID, "Kelto ID: KC100001", "Update", true, "12 Elm Street"},
      {kCarolSID, "Kelto ID: <not assigned>", "Add", false, ""},
      {kErinSID, "Kelto ID: <not assigned>", "Opt In", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sid);
    const TKeltoLoyaltyRetailProCustomerLoad host = HostCustomer(c.sid);
    AssignHostCustomer(host);
    Details details = DetailsOf(host);
    // An address that neither Alice's service record nor the expected Kelto column has. Finding it
    // in lblRProAddress shows that the Retail Pro side comes from the details passed in.
    details.Address = "7 Host Lane";
    const WindowId id = Open(details);
    const WindowSnapshot s = Snap(id);
    EXPECT_EQ(s.style, ui::WindowStyle::DropDown);
    EXPECT_EQ(s.caption, "Retail Pro  <--> Kelto Loyalty Synchronize Customer");
    // Dropped down beside the upright menu, at its right, top aligned with the button.
    EXPECT_EQ(s.bounds.left, anchor_->Bounds().Right());
    // The button's top is relative to the anchor's client area, so the client origin is added to
    // get a screen position.
    EXPECT_EQ(s.bounds.top, anchor_->ClientOrigin().y + button_->Bounds().top);
    EXPECT_EQ(Caption(id, "lblCustName"), host.FirstName + " " + host.LastName);
    EXPECT_EQ(Caption(id, "lblRProAddress"), "7 Host Lane");
    EXPECT_EQ(Caption(id, "lblRProEmail"), host.EmailAddr);
    EXPECT_EQ(Caption(id, "lblKeltoID"), c.kelto_id);
    EXPECT_EQ(Caption(id, "btnLink"), c.link_button);
    EXPECT_EQ(ShowingControl(id, "btnOptOut"), c.opt_out_shown);
    EXPECT_EQ(Caption(id, "lblKeltoAddress"), c.kelto_address);
    // The name is underlined and carries a link just for the opted-in customer, the same condition
    // as for the Opt Out button.
    EXPECT_EQ(s.Find("lblCustName")->font.underline, c.opt_out_shown);
    EXPECT_EQ(flyout_->lblCustName.Url().empty(), !c.opt_out_shown);
    const std::string text = ui::RenderWindowText(s);
    EXPECT_NE(text.find("Retail Pro"), std::string::npos) << text;
    EXPECT_NE(text.find("Kelto Loyalty"), std::string::npos) << text;
  }
  EXPECT_TRUE(shown_.empty());
}

TEST_F(ReceiptCustomerTest, OneEmailOrPhoneMatchIsLinkedAtOnceAndTheOptInWrittenToTheHost) {
  const TKeltoLoyaltyRetailProCustomerLoad carol = HostCustomer(kCarolSID);
  AssignHostCustomer(carol);
  // Carol as the service knows her: nothing to update afterwards.
  const Details details{1003, "Carol", "Chen",         "", "3 Oak Avenue", "Shelbyville",
                        "IL", "62565", "555-201-0003", ""};
  // The details have no e-mail, so the phone 555-201-0003 alone finds KC100003. One such hit needs
  // no choice by the cashier.
  const WindowId id = Open(details);
  ASSERT_TRUE(Automation().Click(id, "btnLink"));

  // GoogleTest evaluates the streamed message only when the check fails, so front() is not called
  // on an empty vector.
  EXPECT_TRUE(shown_.empty()) << shown_.front().message;
  EXPECT_EQ(HostOptIn(kCarolSID), std::make_pair(std::string("KC100003"), osOptIn));
  EXPECT_EQ(mngr->RPCustomer().OptStatus, osOptIn);
  EXPECT_EQ(mngr->RPCustomer().KeltoCustID, "KC100003");
  // Linking must also load the service's record into the manager, or the receipt would go on
  // without the customer's account.
  EXPECT_TRUE(mngr->CustomerLoadedFromKelto());
  EXPECT_EQ(LinkedAccount(1003), "KC100003");
  EXPECT_EQ(Caption(id, "lblKeltoID"), "Kelto ID: KC100003");
  EXPECT_EQ(Caption(id, "btnLink"), "Update");
  EXPECT_TRUE(ShowingControl(id, "btnOptOut"));
  EXPECT_EQ(Caption(id, "lblKeltoAddress"), "3 Oak Avenue");
  ASSERT_EQ(info_changes_.size(), 1u);
  EXPECT_EQ(info_changes_[0].ReportedBy, "Link Customer");
  EXPECT_TRUE(info_changes_[0].IsOkay);
  // The receipt's lines are processed once more now that the customer takes part in the programs.
  EXPECT_EQ(process_lines_, 1);
  EXPECT_EQ(RequestsOf("addCustomer"), 0);
}

TEST_F(ReceiptCustomerTest, ANewCustomerIsAddedWelcomedAndOptedIn) {
  const TKeltoLoyaltyRetailProCustomer gina = Gina("555-777-0001", "gina@example.com");
  AssignHostCustomer(gina);
  const WindowId id = Open(DetailsOf(gina));
  ASSERT_TRUE(Automation().Click(id, "btnLink"));

  EXPECT_TRUE(shown_.empty()) << shown_.front().message;
  // The service assigns the new id, so the test has to read it back. The ASSERT stops here when
  // there is none, before the id is used in the checks below.
  const std::string kelto_id = LinkedAccount(1007);
  ASSERT_FALSE(kelto_id.empty());
  EXPECT_EQ(ServiceCustomer(kelto_id)["email_address"], "gina@example.com");
  EXPECT_EQ(HostOptIn(kGomezSID), std::make_pair(kelto_id, osOptIn));
  EXPECT_EQ(Caption(id, "lblKeltoID"), "Kelto ID: " + kelto_id);
  EXPECT_EQ(Caption(id, "btnLink"), "Update");
  EXPECT_EQ(RequestsOf("sendEmail"), 1);
  EXPECT_EQ(Caption(id, "StatusBar"), "   Welcome email sent.");
  // Fires the timer by hand instead of waiting for it: the status text is temporary and must be
  // gone afterwards.
  ASSERT_TRUE(Automation().FireTimer(id, "tmrTempMessage"));
  EXPECT_EQ(Caption(id, "StatusBar"), "");
  ASSERT_EQ(info_changes_.size(), 1u);
  EXPECT_EQ(info_changes_[0].ReportedBy, "Add New Customer");
  EXPECT_TRUE(info_changes_[0].IsOkay);
}

TEST_F(ReceiptCustomerTest, SeveralMatchesAreOfferedAndTheCashiersAnswerIsFollowed) {
  // Erin's e-mail and Dan's phone: two different accounts.
  const TKeltoLoyaltyRetailProCustomer gina = Gina("555-201-0004", "erin@example.com");
  struct Case {
    const char* answer;
    std::function<void(UiAutomation&, WindowId)> act;
    std::vector<std::string> messages;  // the dialogs after the selection
    std::string linked;                 // the account 1007 is linked to afterwards
  };
  const std::vector<Case> cases = {
      // Cancel: nothing said, nothing changed.
      {"Cancel", ClickButton("btnCancel"), {}, ""},
      // Add: the service refuses the duplicate e-mail and phone (330).
      {"Add",
       ClickButton("btnAdd"),
       {"Could not add the customer: Email or Phone Already in Use"},
       ""},
      // Select Dan: linked; pushing Gina's e-mail over Dan's record is refused in turn.
      {"Select",
       SelectRow(1),
       {"Could not add the customer: Email or Phone Already in Use"},
       "KC100004"},
  };
  // The order of the cases matters. Reset() does not undo the opt-in stored at the host, so
  // Select, the one case that writes it, comes last; the cases before it expect the host to hold
  // no id.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    Reset();
    shown_.clear();
    AssignHostCustomer(gina);
    select_answer_ = c.act;
    const WindowId id = Open(DetailsOf(gina));
    ASSERT_TRUE(Automation().Click(id, "btnLink"));
    ASSERT_GE(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].window, "frmKeltoCustomerLinkSelect");
    // Each hit shows just the value that found it: Erin has her e-mail but no phone, Dan his phone
    // but no e-mail. The e-mail's hit comes first.
    const std::vector<std::vector<std::string>> rows = {{"Erin", "Evans", "", "erin@example.com"},
                                                        {"Dan", "Diaz", "555-201-0004", ""}};
    EXPECT_EQ(shown_[0].rows, rows);
    std::vector<std::string> messages;
    // Starts at 1 because shown_[0] is the selection itself.
    for (size_t i = 1; i < shown_.size(); ++i) messages.push_back(shown_[i].message);
    EXPECT_EQ(messages, c.messages);
    EXPECT_EQ(LinkedAccount(1007), c.linked);
    EXPECT_EQ(HostOptIn(kGomezSID).first, c.linked);
    // In the Select case the refused update does not undo the link, so the button still changes to
    // Update.
    EXPECT_EQ(Caption(id, "btnLink"), c.linked.empty() ? "Add" : "Update");
  }
}

TEST_F(ReceiptCustomerTest, ALinkedRecordThatDiffersIsUpdatedToMatchTheHostCustomer) {
  // A name search: Dan is offered, selected and then updated with the host's new e-mail.
  TKeltoLoyaltyRetailProCustomer dan = HostCustomer(kGomezSID);
  // Host customer 1007 gets Dan's name and an e-mail the service does not know. The names
  // therefore find him, and the linked record then differs from the host's.
  dan.FirstName = "Dan";
  dan.LastName = "Diaz";
  dan.EmailAddr = "dan.diaz@example.com";
  AssignHostCustomer(dan);
  // A hit by name is put to the cashier even when it is the only one, since two people can share a
  // name. A single phone or e-mail hit is linked without asking.
  select_answer_ = SelectRow(0);
  const WindowId id = Open(DetailsOf(dan));
  ASSERT_TRUE(Automation().Click(id, "btnLink"));

  ASSERT_EQ(shown_.size(), 2u);
  EXPECT_EQ(shown_[0].window, "frmKeltoCustomerLinkSelect");
  EXPECT_EQ(shown_[1].title, "Information");
  EXPECT_EQ(shown_[1].message,
            "The Kelto Loyalty customer record was updated to match this Retail Pro customer.");
  EXPECT_EQ(LinkedAccount(1007), "KC100004");
  // The new e-mail must reach the service and also the window, which shows the updated record and
  // not the one found by the search.
  EXPECT_EQ(ServiceCustomer("KC100004")["email_address"], "dan.diaz@example.com");
  EXPECT_EQ(Caption(id, "lblKeltoEmail"), "dan.diaz@example.com");
  EXPECT_EQ(HostOptIn(kGomezSID), std::make_pair(std::string("KC100004"), osOptIn));
}

TEST_F(ReceiptCustomerTest, AnAddThatMeetsAnExistingAccountLinksItOrExplainsWhyNot) {
  // Carol's host record under another first name: her last name offers her account, the
  // cashier adds anyway, and the service answers 625 with her existing account, then linked.
  // The failing case first: the other writes Carol's opt-in to the host.
  for (const bool link_fails : {true, false}) {
    SCOPED_TRACE(link_fails ? "link fails" : "link succeeds");
    Reset();
    shown_.clear();
    TKeltoLoyaltyRetailProCustomer carol = HostCustomer(kCarolSID);
    carol.FirstName = "Caroline";
    AssignHostCustomer(carol);
    select_answer_ = ClickButton("btnAdd");
    if (link_fails) {
      // Makes the one link request after the 625 answer fail with "customer not found", so the
      // customer can be neither added nor linked.
      Fault({{"resource", "linkCustomer"}, {"kind", "status"}, {"status", 310}, {"times", 1}});
    }
    const WindowId id = Open(DetailsOf(carol));
    ASSERT_TRUE(Automation().Click(id, "btnLink"));
    EXPECT_EQ(RequestsOf("addCustomer"), 1);
    ASSERT_GE(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].window, "frmKeltoCustomerLinkSelect");
    if (link_fails) {
      ASSERT_EQ(shown_.size(), 2u);
      EXPECT_EQ(shown_[1].title, "Error!");
      EXPECT_EQ(shown_[1].message,
                "Could not add the customer: The customer can neither be added (customer already "
                "exists in Kelto) nor linked to an existing Kelto ID (customer not found). This "
                "anomoly usually indicates the customer was marked Deleted in your Kelto Loyalty "
                "account. Until this is resolved, this Retail Pro customer cannot use the Kelto "
                "Loyalty programs.");
      // The opt-in is written to the host only once the link has succeeded; until then the
      // customer stays undecided and the button stays Add.
      EXPECT_EQ(HostOptIn(kCarolSID).second, osOptUnknown);
      EXPECT_EQ(Caption(id, "btnLink"), "Add");
    } else {
      EXPECT_EQ(shown_.size(), 1u) << shown_.back().message;
      EXPECT_EQ(HostOptIn(kCarolSID), std::make_pair(std::string("KC100003"), osOptIn));
      EXPECT_EQ(Caption(id, "btnLink"), "Update");
    }
  }
}

TEST_F(ReceiptCustomerTest, OptingOutAndBackInReachesTheServiceAndTheHost) {
  AssignHostCustomer(HostCustomer(kAliceSID));
  const WindowId id = Open(AliceDetails());
  ASSERT_TRUE(Automation().Click(id, "btnOptOut"));

  EXPECT_EQ(LinkedAccount(kAlice), "");
  EXPECT_EQ(HostOptIn(kAliceSID), std::make_pair(std::string(""), osOptOut));
  EXPECT_EQ(mngr->RPCustomer().OptStatus, osOptOut);
  EXPECT_FALSE(mngr->CustomerLoadedFromKelto());
  // Claims already on the receipt belong to a customer who has now left the programs, so the hub
  // is asked once to clear them.
  EXPECT_EQ(clear_claims_, 1);
  EXPECT_EQ(Caption(id, "btnLink"), "Opt In");
  EXPECT_FALSE(ShowingControl(id, "btnOptOut"));
  EXPECT_EQ(Caption(id, "lblKeltoID"), "Kelto ID: <not assigned>");
  EXPECT_EQ(Caption(id, "lblKeltoAddress"), "");
  ASSERT_EQ(info_changes_.size(), 1u);
  EXPECT_EQ(info_changes_[0].ReportedBy, "Customer Opt Out");
  EXPECT_TRUE(info_changes_[0].IsOkay);

  ASSERT_TRUE(Automation().Click(id, "btnLink"));  // Opt In: her e-mail finds her account
  // AliceDetails() equals the service's record, so the link needs no update and no dialog appears.
  EXPECT_TRUE(shown_.empty()) << shown_.front().message;
  EXPECT_EQ(LinkedAccount(kAlice), "KC100001");
  EXPECT_EQ(HostOptIn(kAliceSID), std::make_pair(std::string("KC100001"), osOptIn));
  EXPECT_EQ(Caption(id, "btnLink"), "Update");
  EXPECT_TRUE(ShowingControl(id, "btnOptOut"));
}

TEST_F(ReceiptCustomerTest, AFailedUnlinkKeepsTheOptInAndIsReportedToTheHubOnly) {
  AssignHostCustomer(HostCustomer(kAliceSID));
  Fault({{"resource", "unlinkCustomer"}, {"kind", "status"}, {"status", 900}, {"times", 1}});
  const WindowId id = Open(AliceDetails());
  ASSERT_TRUE(Automation().Click(id, "btnOptOut"));
  EXPECT_TRUE(shown_.empty());
  EXPECT_EQ(LinkedAccount(kAlice), "KC100001");
  // The unlink at the service decides. When it fails, the host keeps its opt-in, so both sides
  // still agree that Alice is linked.
  EXPECT_EQ(HostOptIn(kAliceSID), std::make_pair(std::string("KC100001"), osOptIn));
  ASSERT_EQ(info_changes_.size(), 1u);
  EXPECT_FALSE(info_changes_[0].IsOkay);
  EXPECT_NE(info_changes_[0].ErrorMsg, "");
}

TEST_F(ReceiptCustomerTest, UpdatePushesTheHostDetailsOrShowsTheServicesAnswer) {
  struct Case {
    const char* phone;
    const char* email;
    std::vector<std::string> messages;
    const char* service_phone;
  };
  const Case cases[] = {
      {"555-201-0099", "alice@example.com", {}, "555-201-0099"},
      // Bob's e-mail: the service refuses (330) and keeps Alice's record.
      {"555-201-0098",
       "bob@example.com",
       {"Could not add the customer: Email or Phone Already in Use"},
       "555-201-0001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.email);
    // Needed between the cases: the first leaves Alice with phone 555-201-0099 at the service,
    // while the second expects 555-201-0001 to be kept.
    Reset();
    shown_.clear();
    AssignHostCustomer(HostCustomer(kAliceSID));
    Details details = AliceDetails();
    details.Phone = c.phone;
    details.EmailAddr = c.email;
    const WindowId id = Open(details);
    ASSERT_TRUE(Automation().Click(id, "btnLink"));
    std::vector<std::string> messages;
    for (const Shown& s : shown_) messages.push_back(s.message);
    EXPECT_EQ(messages, c.messages);
    // A refusal covers the whole update. In the second case only the e-mail is taken, yet the new
    // phone 555-201-0098 is not stored either, and the window goes on showing the service's value.
    EXPECT_EQ(ServiceCustomer("KC100001")["phone"], c.service_phone);
    EXPECT_EQ(Caption(id, "lblKeltoPhone"), c.service_phone);
    EXPECT_EQ(Caption(id, "btnLink"), "Update");
  }
}

TEST_F(ReceiptCustomerTest, FirstAndLastNamesAreRequiredBeforeAnythingIsSent) {
  struct Case {
    const char* sid;
    const char* first;
    const char* last;
    const char* message;
  };
  const Case cases[] = {
      {kCarolSID, "", "Chen",
       "Both First and Last names are required to add a customer to the Kelto Loyalty program."},
      {kErinSID, "Erin", "",
       "Both First and Last names are required to add a customer to the Kelto Loyalty program."},
      {kAliceSID, "", "Anders",
       "Both First and Last names are required to update a customer in the Kelto Loyalty "
       "program."},
  };
  // Carol and Erin would be added and Alice updated, which is why her message is worded
  // differently. One missing name, first or last, is enough to stop the click.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sid);
    shown_.clear();
    const TKeltoLoyaltyRetailProCustomerLoad host = HostCustomer(c.sid);
    AssignHostCustomer(host);
    Details details = DetailsOf(host);
    details.FirstName = c.first;
    details.LastName = c.last;
    const WindowId id = Open(details);
    const std::string before = Caption(id, "btnLink");
    ASSERT_TRUE(Automation().Click(id, "btnLink"));
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].title, "Notice!");
    EXPECT_EQ(shown_[0].message, c.message);
    EXPECT_EQ(Caption(id, "btnLink"), before);
    EXPECT_EQ(HostOptIn(c.sid).second, host.OptStatus);
  }
  // The loop has no Reset(), so these counts cover all three cases together.
  for (const char* resource : {"searchCustomer", "searchCustomerByName", "updateCustomer"}) {
    EXPECT_EQ(RequestsOf(resource), 0) << resource;
  }
}

TEST_F(ReceiptCustomerTest, AFailedSearchIsShownWithTheServicesMessage) {
  // With a blank phone the search rests on the e-mail, and the fault below hits that lookup.
  const TKeltoLoyaltyRetailProCustomer gina = Gina("", "gina@example.com");
  AssignHostCustomer(gina);
  Fault({{"resource", "searchCustomer"}, {"kind", "status"}, {"status", 900}, {"times", 1}});
  const WindowId id = Open(DetailsOf(gina));
  ASSERT_TRUE(Automation().Click(id, "btnLink"));
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].title, "Error!");
  // rfind() with position 0 tests for a prefix. The next check asks for more text after it, so the
  // service's reason is there without the test fixing its words.
  EXPECT_EQ(shown_[0].message.rfind("Could not add the customer: ", 0), 0u) << shown_[0].message;
  EXPECT_GT(shown_[0].message.size(), std::string("Could not add the customer: ").size());
  // A failed search does not mean that nobody was found. Adding the customer anyway could create a
  // second account.
  EXPECT_EQ(RequestsOf("addCustomer"), 0);
  EXPECT_EQ(LinkedAccount(1007), "");
}

TEST_F(ReceiptCustomerTest, OptingInOnAReturnReceiptSuspendsPunchesUntilTheOptOut) {
  const TKeltoLoyaltyRetailProCustomer gina = Gina("", "gina@example.com");
  AssignHostCustomer(gina);
  const WindowId id = Open(DetailsOf(gina), /*invoice_type=*/2);
  ASSERT_TRUE(Automation().Click(id, "btnLink"));
  // On a return receipt the customer is still linked, but punches and claims are suspended, so the
  // lines are not processed and the cashier gets a notice.
  EXPECT_TRUE(comm_.SuspendedPunchesAndClaims);
  EXPECT_EQ(suspension_changes_, 1);
  EXPECT_EQ(process_lines_, 0);
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].message, ReturnReceiptNoticeText(*mngr, false));
  ASSERT_FALSE(LinkedAccount(1007).empty());

  ASSERT_TRUE(Automation().Click(id, "btnOptOut"));
  EXPECT_FALSE(comm_.SuspendedPunchesAndClaims);
  // The count goes from 1 to 2 because lifting the suspension is announced as well as starting it.
  EXPECT_EQ(suspension_changes_, 2);
  EXPECT_EQ(clear_claims_, 0);  // nothing was claimed while suspended
}

TEST_F(ReceiptCustomerTest, CloseAcceptsAndClosesTheFlyOut) {
  AssignHostCustomer(HostCustomer(kCarolSID));
  const WindowId id = Open(DetailsOf(HostCustomer(kCarolSID)));
  bool closed_up = false;
  // Set after Open(), which creates a new fly-out; a handler set earlier would have gone with the
  // old one.
  flyout_->OnCloseUp = [&](ui::Window&) { closed_up = true; };
  ASSERT_TRUE(Automation().Click(id, "bbnClose"));
  EXPECT_TRUE(closed_up);
  EXPECT_FALSE(flyout_->Visible());
  EXPECT_EQ(flyout_->GetModalResult(), ui::mrOk);
}

}  // namespace
}  // namespace kl
