#include "scsimgr/iscsi/iscsi_device.h"

// libiscsi's headers are C and declare what they use without including it.
#include <poll.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/types.h>
#include <iscsi/iscsi.h>
#include <iscsi/scsi-lowlevel.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <list>
#include <utility>

#include "platform/clock.h"
#include "platform/fd_wait.h"
#include "platform/process.h"
#include "platform/wait.h"
#include "scsimgr/iscsi/iscsi_address.h"
#include "scsimgr/request_block.h"

namespace scsimgr::iscsi {

namespace {

// A portal has this long to take the connection, log the session in and settle the
// unit; after that nobody is taken to be there, as at an empty bus slot (selection
// time-out), so a scan over dead portals stays quick.
constexpr uint64_t kLoginMs = 3000;
// How long the target has to answer ABORT TASK before the connection is dropped.
constexpr uint64_t kAbortMs = 2000;
// How long a bus reset waits for the target, once logged in.
constexpr uint64_t kResetMs = 5000;
// libiscsi has nothing to wait for now and then (it says so with no events); it is
// looked at again after this.
constexpr uint64_t kIdleLookMs = 100;
// A new session brings the unit attentions of a new I_T nexus; more than this many
// in a row is a target in trouble, and the console gets to see the next one.
constexpr int kMaxLoginAttentions = 8;
constexpr char kInitiatorName[] = "iqn.2026-01.org.drvbench:console";

bool IsTargetStatus(int status) { return status >= 0 && status <= 0xFF; }

// How many queued commands the device keeps on its session at once; libiscsi holds
// back what the target's command window does not yet take.
constexpr size_t kQueueDepth = 64;

// What a command asks of the unit, kept from its hand-over until it is sent.
struct Command {
  std::array<uint8_t, 16> Cdb{};
  size_t CdbLength = 0;
  std::span<uint8_t> Data;
  DataPhase Phase = DataPhase::None;
  uint32_t Lun = 0;

  // The console's LUN 0 is the unit the entry names; others count on from it.
  void Take(const DeviceRequest& request, uint32_t entryLun) {
    CdbLength = std::min(request.Cdb.size(), Cdb.size());
    std::copy_n(request.Cdb.begin(), CdbLength, Cdb.begin());
    Data = request.Data;
    Phase = request.Phase;
    Lun = entryLun + request.Lun;
  }
};

// A SCSI task for the command, handed to the session; null when libiscsi would not take it.
scsi_task* StartTask(iscsi_context* context, Command& command, iscsi_command_cb callback, void* self) {
  int direction = command.Phase == DataPhase::ToDevice     ? SCSI_XFER_WRITE
                  : command.Phase == DataPhase::FromDevice ? SCSI_XFER_READ
                                                           : SCSI_XFER_NONE;
  int length = direction == SCSI_XFER_NONE ? 0 : static_cast<int>(command.Data.size());
  scsi_task* task = scsi_create_task(static_cast<int>(command.CdbLength), command.Cdb.data(), direction, length);
  if (!task) return nullptr;
  uint8_t* buffer = command.Data.data();
  int added = 0;
  if (direction == SCSI_XFER_READ && length > 0) added = scsi_task_add_data_in_buffer(task, length, buffer);
  if (direction == SCSI_XFER_WRITE && length > 0) added = scsi_task_add_data_out_buffer(task, length, buffer);
  if (added != 0 ||
      iscsi_scsi_command_async(context, static_cast<int>(command.Lun), task, callback, nullptr, self) != 0) {
    scsi_free_scsi_task(task);
    return nullptr;
  }
  return task;
}

// The CHAP secret, read straight from the environment into the one copy the
// device keeps: a session that drops logs in again with it. The copy is wiped when
// the device goes; libiscsi's own (in each context) is out of reach, which is why
// the process is kept from dumping core while a secret is in use.
class Secret {
 public:
  explicit Secret(const char* text) : Text_(text ? text : "") {}
  ~Secret() { platform::WipeMemory(Text_.data(), Text_.size()); }
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  const char* CStr() const { return Text_.c_str(); }

 private:
  std::string Text_;
};

struct LoginStatusText {
  uint16_t Status;   // status class << 8 | status detail of the login response
  const char* Text;
};

// The login response statuses of iSCSI (RFC 7143, 11.13.5).
constexpr LoginStatusText kLoginStatusTexts[] = {
    {0x0101, "target moved temporarily"}, {0x0102, "target moved permanently"},
    {0x0200, "initiator error"},          {0x0201, "authentication failure"},
    {0x0202, "authorization failure"},    {0x0203, "target not found"},
    {0x0204, "target removed"},           {0x0205, "unsupported version"},
    {0x0206, "too many connections"},     {0x0207, "missing parameter"},
    {0x0208, "cannot include in session"}, {0x0209, "session type not supported"},
    {0x020A, "session does not exist"},   {0x020B, "invalid during login"},
    {0x0300, "target error"},             {0x0301, "service unavailable"},
    {0x0302, "out of resources"},
};

// libiscsi tells a refused login only in its error text, as
// "Failed to log in to target. Status: TEXT(NUMBER)"; the number is the status.
std::optional<uint16_t> LoginStatusIn(std::string_view error) {
  size_t at = error.find("Status: ");
  size_t open = error.rfind('(');
  if (at == std::string_view::npos || open == std::string_view::npos || open < at) return std::nullopt;
  uint32_t status = 0;
  size_t i = open + 1;
  for (; i < error.size() && error[i] >= '0' && error[i] <= '9' && status <= 0xFFFF; ++i) {
    status = status * 10 + static_cast<uint32_t>(error[i] - '0');
  }
  if (i == open + 1 || i >= error.size() || error[i] != ')' || status > 0xFFFF) return std::nullopt;
  return static_cast<uint16_t>(status);
}

// Why a login failed, in the words of the login status when the target gave one.
std::string LoginFailureCause(std::string_view error, bool timedOut) {
  if (timedOut) return "no answer within " + std::to_string(kLoginMs / 1000) + " seconds";
  if (std::optional<uint16_t> status = LoginStatusIn(error)) {
    for (const LoginStatusText& row : kLoginStatusTexts) {
      if (row.Status == *status) return row.Text;
    }
    return "login status class " + std::to_string(*status >> 8) + " detail " + std::to_string(*status & 0xFF);
  }
  // A socket's failure is told as "socket error Connection refused(111)": the system's words.
  constexpr std::string_view kSocketError = "socket error ";
  if (size_t at = error.find(kSocketError); at != std::string_view::npos) {
    error = error.substr(at + kSocketError.size());
    error = error.substr(0, error.find('('));
  }
  // Only visible characters of whatever else libiscsi says.
  std::string cause;
  for (char c : error.substr(0, 120)) cause += (c >= ' ' && c <= '~') ? c : '.';
  return cause.empty() ? "no session" : cause;
}

// One logical unit, one session: logged in by the first request and kept for the
// ones after it. Everything runs on libiscsi's asynchronous calls, serviced from
// Service (and from Abort and BusReset, which wait for their own answers): the
// socket is polled until the monotonic deadline, never spun on, and data goes
// straight between the target and the request's buffer.
//
// libiscsi's callbacks only record what happened (flags, the answer); the context
// is torn down and requests are sent only outside them, in Advance.
class IscsiDevice final : public Device {
 public:
  IscsiDevice(IscsiAddress address, const char* secret) : Address_(std::move(address)), Secret_(secret) {}
  ~IscsiDevice() override { Drop(); }
  IscsiDevice(const IscsiDevice&) = delete;
  IscsiDevice& operator=(const IscsiDevice&) = delete;

  void Submit(const DeviceRequest& request) override {
    Command_.Take(request, Address_.Lun);
    Begin(Work::Command);
  }

  // The ASPI reset of the device: a LUN reset.
  void SubmitReset() override {
    Command_.Lun = Address_.Lun;
    Begin(Work::LunReset);
  }

  bool Service(uint64_t deadlineMs, DeviceAnswer& answer) override {
    if (Work_ == Work::Nothing) return false;
    if (!RunUntil([this] { return Done_; }, deadlineMs)) return false;
    answer = Answer_;
    Work_ = Work::Nothing;
    Done_ = false;
    return true;
  }

  // A command still running is aborted at the target (ABORT TASK) before the request
  // block and the buffer are given back; a target that does not answer the abort
  // loses the connection instead, which ends the task as surely.
  void Abort() override {
    if (Work_ == Work::Nothing) return;
    if (Work_ == Work::Command && Task_ && Session_ == Session::Ready && !Done_) {
      AbortTask(Task_);
    } else if (!Done_ && (LoggingIn() || Sent_)) {
      // A login the request waited for, or a reset in flight, is given up with it.
      Drop();
    }
    Work_ = Work::Nothing;
    Done_ = false;
    Sent_ = false;
  }

  // The reset signal on the bus: a target warm reset.
  void BusReset() override {
    Abort();
    Command_.Lun = Address_.Lun;
    Begin(Work::WarmReset);
    RunUntil([this] { return Done_; }, platform::MonotonicMs() + kLoginMs + kResetMs);
    Abort();
  }

  // Queued commands go on the session side by side, each its own task (libiscsi
  // gives each an initiator task tag of its own); they complete in whatever order
  // the target answers them.
  size_t QueueDepth() const override { return kQueueDepth; }

  void SubmitQueued(uint32_t tag, const DeviceRequest& request) override {
    Queued& queued = Queued_.emplace_back();
    queued.Tag = tag;
    queued.Command.Take(request, Address_.Lun);
    if (Session_ == Session::Ready && platform::ConnectionClosed(iscsi_get_fd(Context_)) && !AnyQueuedSent()) Drop();
    if (Session_ == Session::None) StartLogin();
    Advance();
  }

  bool ServiceQueued(uint64_t deadlineMs, uint32_t& tag, DeviceAnswer& answer) override {
    auto done = [this] { return std::find_if(Queued_.begin(), Queued_.end(), [](const Queued& q) { return q.Done; }); };
    if (Queued_.empty() || !RunUntil([&] { return done() != Queued_.end(); }, deadlineMs)) return false;
    auto first = done();
    tag = first->Tag;
    answer = first->Answer;
    Queued_.erase(first);
    return true;
  }

  // libiscsi queues a command's PDUs and writes them when the socket is serviced:
  // one look at the socket, without a wait, sends them and reads what came in.
  void ServiceNow() override {
    Advance();
    if (!Context_ || LoggingIn()) return;
    const int events = iscsi_which_events(Context_);
    if (events == 0) return;
    const short shown = platform::WaitForFd(iscsi_get_fd(Context_), static_cast<short>(events), 0);
    if (shown != 0) Pump(shown);
    Advance();
  }

  void AbortQueued(uint32_t tag) override {
    auto queued = std::find_if(Queued_.begin(), Queued_.end(), [&](const Queued& q) { return q.Tag == tag; });
    if (queued == Queued_.end()) return;
    if (queued->Task && Session_ == Session::Ready && !queued->Done) AbortTask(queued->Task);
    Queued_.erase(queued);
  }

  std::string_view AdapterName() const override { return "ISCSI INITIATOR"; }

  std::vector<std::string> TakeNotices() override { return std::exchange(Notices_, {}); }

 private:
  enum class Session { None, Connecting, LoggingIn, Settling, Ready };
  enum class Work { Nothing, Command, LunReset, WarmReset };

  struct Queued {
    uint32_t Tag = 0;
    scsimgr::iscsi::Command Command;
    scsi_task* Task = nullptr;
    IscsiDevice* Device = nullptr;
    bool Sent = false;
    bool Done = false;
    DeviceAnswer Answer;
  };

  bool AnyQueuedSent() const {
    return std::any_of(Queued_.begin(), Queued_.end(), [](const Queued& q) { return q.Sent && !q.Done; });
  }

  // Every queued command not yet answered ends with the host adapter status.
  void FailQueued(uint8_t hostStatus) {
    for (Queued& queued : Queued_) {
      if (queued.Done) continue;
      queued.Answer = DeviceAnswer{};
      queued.Answer.HostStatus = hostStatus;
      queued.Done = true;
    }
  }

  void SendQueued() {
    for (Queued& queued : Queued_) {
      if (queued.Sent || queued.Done) continue;
      queued.Sent = true;
      queued.Device = this;
      queued.Task = StartTask(Context_, queued.Command, OnQueuedCommand, &queued);
      if (queued.Task) continue;
      queued.Answer = DeviceAnswer{};
      queued.Answer.HostStatus = kUnexpectedBusFree;
      queued.Done = true;
    }
  }

  bool LoggingIn() const {
    return Session_ == Session::Connecting || Session_ == Session::LoggingIn || Session_ == Session::Settling;
  }

  void Begin(Work work) {
    Work_ = work;
    Done_ = false;
    Sent_ = false;
    Answer_ = DeviceAnswer{};
    // A connection the target closed while the console was idle (a target restarted,
    // say) is not this request's failure: it just logs in again.
    if (Session_ == Session::Ready && platform::ConnectionClosed(iscsi_get_fd(Context_))) Drop();
    if (Session_ == Session::None) StartLogin();
    Advance();
  }

  void StartLogin() {
    Context_ = iscsi_create_context(kInitiatorName);
    if (!Context_) {
      Finish(kSelectionTimeout);
      FailQueued(kSelectionTimeout);
      return;
    }
    Session_ = Session::Connecting;
    LoginDeadline_ = platform::MonotonicMs() + kLoginMs;
    bool ready = iscsi_set_targetname(Context_, Address_.Target.c_str()) == 0 &&
                 iscsi_set_session_type(Context_, ISCSI_SESSION_NORMAL) == 0 &&
                 iscsi_set_header_digest(Context_, ISCSI_HEADER_DIGEST_NONE) == 0;
    // A dropped connection fails the request it carried; the next request logs in anew.
    iscsi_set_noautoreconnect(Context_, 1);
    if (ready && !Address_.User.empty()) {
      ready = iscsi_set_initiator_username_pwd(Context_, Address_.User.c_str(), Secret_.CStr()) == 0;
    }
    if (!ready || iscsi_connect_async(Context_, Address_.Portal.c_str(), OnConnect, this) != 0) FailLogin();
  }

  // Services the connection until done() or the deadline; the login has its own.
  template <typename Done>
  bool RunUntil(Done done, uint64_t deadlineMs) {
    for (;;) {
      Advance();
      if (done()) return true;
      uint64_t now = platform::MonotonicMs();
      if (LoggingIn() && now >= LoginDeadline_) {
        LoginTimedOut_ = !LoginFailed_;
        LoginFailed_ = true;
        continue;
      }
      if (now >= deadlineMs) return false;
      if (!Context_) {
        platform::SleepUntilMs(deadlineMs);
        return done();
      }
      uint64_t until = LoggingIn() ? std::min(deadlineMs, LoginDeadline_) : deadlineMs;
      int events = iscsi_which_events(Context_);
      if (events == 0) {
        platform::SleepUntilMs(std::min(until, now + kIdleLookMs));
        Pump(0);
        continue;
      }
      short shown = platform::WaitForFd(iscsi_get_fd(Context_), static_cast<short>(events), until);
      if (shown != 0) Pump(shown);
    }
  }

  void Pump(short shown) {
    if (LoggingIn()) {
      if (iscsi_service(Context_, shown) < 0) FailLogin();
      return;
    }
    // What the target sent before it hung up is read first: the answer may be in it.
    short wanted = static_cast<short>(shown & (POLLIN | POLLOUT));
    if ((wanted != 0 || shown == 0) && iscsi_service(Context_, wanted) < 0) Lost_ = true;
    if (shown & (POLLHUP | POLLERR | POLLNVAL)) Lost_ = true;
  }

  // What the callbacks recorded, acted on.
  void Advance() {
    if (LoginFailed_) {
      TellLoginFailure();
      LoginFailed_ = false;
      LoginTimedOut_ = false;
      LoginError_.clear();
      Lost_ = false;
      FailQueued(kSelectionTimeout);
      Drop();
      Finish(kSelectionTimeout);
    }
    if (Lost_) {
      Lost_ = false;
      Drop();
      // The connection went with the request on it: the bus went free under it.
      Finish(kUnexpectedBusFree);
    }
    if (Session_ == Session::Ready && Work_ != Work::Nothing && !Done_ && !Sent_) Send();
    if (Session_ == Session::Ready) SendQueued();
  }

  // The first reason libiscsi gives is the one worth telling; what it says while
  // the failed connection is taken down is not.
  void FailLogin() {
    if (!LoginFailed_ && Context_) {
      const char* error = iscsi_get_error(Context_);
      LoginError_ = error ? error : "";
    }
    LoginFailed_ = true;
  }

  // A failed login answers like an empty slot, as nobody took the selection; the
  // first failure of the entry also tells the user why, once, since a wrong
  // secret or IQN looks the same as no drive at all otherwise.
  void TellLoginFailure() {
    if (LoginFailureTold_) return;
    LoginFailureTold_ = true;
    Notices_.push_back("iSCSI login to " + Address_.Portal + " " + Address_.Target +
                       " failed: " + LoginFailureCause(LoginError_, LoginTimedOut_));
  }

  void Finish(uint8_t hostStatus) {
    if (Work_ == Work::Nothing || Done_) return;
    Answer_ = DeviceAnswer{};
    Answer_.HostStatus = hostStatus;
    Done_ = true;
  }

  void Send() {
    Sent_ = true;
    int result = -1;
    switch (Work_) {
      case Work::Command:
        result = SendCommand();
        break;
      case Work::LunReset:
        result = iscsi_task_mgmt_lun_reset_async(Context_, Command_.Lun, OnResetAnswer, this);
        break;
      case Work::WarmReset:
        result = iscsi_task_mgmt_target_warm_reset_async(Context_, OnResetAnswer, this);
        break;
      case Work::Nothing:
        return;
    }
    if (result != 0) {
      Drop();
      Finish(kUnexpectedBusFree);
    }
  }

  int SendCommand() {
    Task_ = StartTask(Context_, Command_, OnCommand, this);
    return Task_ ? 0 : -1;
  }

  // ABORT TASK for the task (the single request's or a queued one's), which the
  // callbacks clear once libiscsi lets it go.
  void AbortTask(scsi_task*& task) {
    AbortAnswered_ = false;
    if (iscsi_task_mgmt_abort_task_async(Context_, task, OnAbortAnswer, this) == 0) {
      RunUntil([&] { return AbortAnswered_ || !task; }, platform::MonotonicMs() + kAbortMs);
    }
    // The target has let the task go: libiscsi lets it go too.
    if (task && AbortAnswered_ && Context_) {
      Cancelling_ = true;
      iscsi_scsi_cancel_task(Context_, task);
      Cancelling_ = false;
    }
    if (task) Drop();
  }

  // Tears the session down; whatever was in flight is forgotten with it.
  void Drop() {
    if (!Context_) return;
    Dropping_ = true;
    iscsi_destroy_context(Context_);
    Dropping_ = false;
    Context_ = nullptr;
    if (Task_) scsi_free_scsi_task(std::exchange(Task_, nullptr));
    if (SettleTask_) scsi_free_scsi_task(std::exchange(SettleTask_, nullptr));
    for (Queued& queued : Queued_) {
      if (queued.Task) scsi_free_scsi_task(std::exchange(queued.Task, nullptr));
    }
    // The queued commands went with the connection: the bus went free under them.
    FailQueued(kUnexpectedBusFree);
    Session_ = Session::None;
  }

  // --- libiscsi's callbacks ---

  static IscsiDevice& Self(void* self) { return *static_cast<IscsiDevice*>(self); }

  static void OnConnect(iscsi_context*, int status, void*, void* self) { Self(self).Connected(status); }
  void Connected(int status) {
    if (Dropping_) return;
    if (Session_ != Session::Connecting) {
      // libiscsi calls again when a connection it made fails later.
      if (status != SCSI_STATUS_GOOD) (LoggingIn() ? LoginFailed_ : Lost_) = true;
      return;
    }
    if (status != SCSI_STATUS_GOOD) {
      FailLogin();
      return;
    }
    Session_ = Session::LoggingIn;
    if (iscsi_login_async(Context_, OnLogin, this) != 0) FailLogin();
  }

  static void OnLogin(iscsi_context*, int status, void*, void* self) { Self(self).LoggedIn(status); }
  void LoggedIn(int status) {
    if (Dropping_ || Session_ != Session::LoggingIn) return;
    if (status != SCSI_STATUS_GOOD) {
      FailLogin();
      return;
    }
    Session_ = Session::Settling;
    Attentions_ = 0;
    Settle();
  }

  // TEST UNIT READY until the unit attentions of the new session are taken: they
  // tell of the login, not of the drive, and would fail the console's next command.
  // Any other answer (NOT READY too) is the drive's own and left for the console.
  void Settle() {
    SettleTask_ = iscsi_testunitready_task(Context_, static_cast<int>(Address_.Lun), OnSettle, this);
    if (!SettleTask_) FailLogin();
  }

  static void OnSettle(iscsi_context*, int status, void*, void* self) { Self(self).Settled(status); }
  void Settled(int status) {
    scsi_task* task = std::exchange(SettleTask_, nullptr);
    bool attention = status == SCSI_STATUS_CHECK_CONDITION && task && task->sense.key == SCSI_SENSE_UNIT_ATTENTION;
    if (task) scsi_free_scsi_task(task);
    if (Dropping_ || Session_ != Session::Settling) return;
    if (!IsTargetStatus(status)) {
      FailLogin();
    } else if (attention && ++Attentions_ < kMaxLoginAttentions) {
      Settle();
    } else {
      Session_ = Session::Ready;
    }
  }

  static void OnCommand(iscsi_context*, int status, void*, void* self) { Self(self).Answered(status); }
  void Answered(int status) {
    scsi_task* task = std::exchange(Task_, nullptr);
    if (!task) return;
    if (!Dropping_ && !Cancelling_ && Work_ == Work::Command && !Done_) {
      if (IsTargetStatus(status)) {
        Record(status, *task);
      } else {
        // Cancelled under us or failed on the connection: the session is gone.
        Lost_ = true;
      }
    }
    scsi_free_scsi_task(task);
  }

  void Record(int status, const scsi_task& task) {
    Answer_ = AnswerOf(status, task, Command_.Data.size());
    Done_ = true;
  }

  static DeviceAnswer AnswerOf(int status, const scsi_task& task, size_t allocation) {
    DeviceAnswer answer;
    answer.TargetStatus = static_cast<uint8_t>(status);
    if (status == SCSI_STATUS_CHECK_CONDITION) CopySense(task.datain, answer);
    size_t expected = task.xfer_dir == SCSI_XFER_NONE ? 0 : allocation;
    size_t missing = task.residual_status == SCSI_RESIDUAL_UNDERFLOW ? std::min(task.residual, expected) : 0;
    answer.Transferred = static_cast<uint32_t>(expected - missing);
    // The target had more to move than the allocation holds: a data over-run.
    if (task.residual_status == SCSI_RESIDUAL_OVERFLOW) answer.HostStatus = kDataOverrun;
    return answer;
  }

  // The sense of a CHECK CONDITION comes as the target sent it: a two-byte length,
  // then the sense bytes.
  static void CopySense(const scsi_data& in, DeviceAnswer& answer) {
    if (!in.data || in.size < 2) return;
    const size_t length = static_cast<size_t>(in.data[0]) << 8 | in.data[1];
    answer.SetSense(std::span<const uint8_t>(in.data + 2, static_cast<size_t>(in.size) - 2), length);
  }

  // A queued command's callback carries its entry: libiscsi passes no task when it
  // cancels one or tears the session down.
  static void OnQueuedCommand(iscsi_context*, int status, void*, void* entry) {
    Queued& queued = *static_cast<Queued*>(entry);
    queued.Device->QueuedAnswered(status, queued);
  }
  void QueuedAnswered(int status, Queued& queued) {
    scsi_task* task = std::exchange(queued.Task, nullptr);
    if (!task) return;
    if (!Dropping_ && !Cancelling_ && !queued.Done) {
      if (IsTargetStatus(status)) {
        queued.Answer = AnswerOf(status, *task, queued.Command.Data.size());
        queued.Done = true;
      } else {
        Lost_ = true;
      }
    }
    scsi_free_scsi_task(task);
  }

  static void OnAbortAnswer(iscsi_context*, int status, void*, void* self) { Self(self).AbortAnswered(status); }
  void AbortAnswered(int status) {
    if (Dropping_) return;
    if (status == SCSI_STATUS_GOOD) {
      AbortAnswered_ = true;
    } else {
      Lost_ = true;
    }
  }

  static void OnResetAnswer(iscsi_context*, int status, void* data, void* self) {
    Self(self).ResetAnswered(status, data);
  }
  void ResetAnswered(int status, void* data) {
    if (Dropping_ || Done_ || (Work_ != Work::LunReset && Work_ != Work::WarmReset)) return;
    if (status != SCSI_STATUS_GOOD) {
      Lost_ = true;
      return;
    }
    uint32_t response = data ? *static_cast<const uint32_t*>(data) : uint32_t{ISCSI_TMR_FUNC_REJECTED};
    // A target without the warm reset (tgt is one) gets the reset of the unit
    // instead, so that a bus reset still resets every drive on the bus.
    if (Work_ == Work::WarmReset && response != ISCSI_TMR_FUNC_COMPLETE) {
      Work_ = Work::LunReset;
      Sent_ = false;
      return;
    }
    Answer_ = DeviceAnswer{};
    // Nothing answers for a unit the target does not have.
    if (response == ISCSI_TMR_LUN_DOES_NOT_EXIST) Answer_.HostStatus = kSelectionTimeout;
    Done_ = true;
  }

  const IscsiAddress Address_;
  const Secret Secret_;
  std::vector<std::string> Notices_;
  bool LoginFailureTold_ = false;

  iscsi_context* Context_ = nullptr;
  Session Session_ = Session::None;
  uint64_t LoginDeadline_ = 0;
  int Attentions_ = 0;
  scsi_task* SettleTask_ = nullptr;

  Work Work_ = Work::Nothing;
  bool Sent_ = false;
  bool Done_ = false;
  DeviceAnswer Answer_;
  Command Command_;
  scsi_task* Task_ = nullptr;
  // The queued commands, in the order they came (a list: the callbacks find them by
  // their task, and entries stay where they are while others come and go).
  std::list<Queued> Queued_;

  // Set by the callbacks, acted on by Advance.
  bool LoginFailed_ = false;
  bool LoginTimedOut_ = false;
  std::string LoginError_;
  bool Lost_ = false;
  bool AbortAnswered_ = false;
  // Callbacks that come while the device itself cancels or tears down change nothing.
  bool Dropping_ = false;
  bool Cancelling_ = false;
};

}  // namespace

std::unique_ptr<Device> OpenIscsiDevice(std::string_view uri, std::string& error) {
  std::optional<IscsiAddress> address = ParseIscsiUri(uri, error);
  if (!address) return nullptr;
  const char* secret = "";
  if (!address->User.empty()) {
    const char* value = platform::EnvironmentValue(kChapSecretVariable);
    if (!value || !*value) {
      error = "the entry logs in as CHAP user " + address->User + ", and " + kChapSecretVariable + " is not set";
      return nullptr;
    }
    platform::ForbidCoreDumps();
    secret = value;
  }
  return std::make_unique<IscsiDevice>(std::move(*address), secret);
}

}  // namespace scsimgr::iscsi
