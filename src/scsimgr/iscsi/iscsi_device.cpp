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
  std::array<uint8_t, 16> cdb{};
  size_t cdbLength = 0;
  std::span<uint8_t> data;
  DataPhase phase = DataPhase::None;
  uint32_t lun = 0;

  // The console's LUN 0 is the unit the entry names; others count on from it.
  void Take(const DeviceRequest& request, uint32_t entryLun) {
    cdbLength = std::min(request.cdb.size(), cdb.size());
    std::copy_n(request.cdb.begin(), cdbLength, cdb.begin());
    data = request.data;
    phase = request.phase;
    lun = entryLun + request.lun;
  }
};

// A SCSI task for the command, handed to the session; null when libiscsi would not take it.
scsi_task* StartTask(iscsi_context* context, Command& command, iscsi_command_cb callback, void* self) {
  int direction = command.phase == DataPhase::ToDevice     ? SCSI_XFER_WRITE
                  : command.phase == DataPhase::FromDevice ? SCSI_XFER_READ
                                                           : SCSI_XFER_NONE;
  int length = direction == SCSI_XFER_NONE ? 0 : static_cast<int>(command.data.size());
  scsi_task* task = scsi_create_task(static_cast<int>(command.cdbLength), command.cdb.data(), direction, length);
  if (!task) return nullptr;
  uint8_t* buffer = command.data.data();
  int added = 0;
  if (direction == SCSI_XFER_READ && length > 0) added = scsi_task_add_data_in_buffer(task, length, buffer);
  if (direction == SCSI_XFER_WRITE && length > 0) added = scsi_task_add_data_out_buffer(task, length, buffer);
  if (added != 0 ||
      iscsi_scsi_command_async(context, static_cast<int>(command.lun), task, callback, nullptr, self) != 0) {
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
  explicit Secret(const char* text) : text_(text ? text : "") {}
  ~Secret() { platform::WipeMemory(text_.data(), text_.size()); }
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  const char* c_str() const { return text_.c_str(); }

 private:
  std::string text_;
};

struct LoginStatusText {
  uint16_t status;   // status class << 8 | status detail of the login response
  const char* text;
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
      if (row.status == *status) return row.text;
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
  IscsiDevice(IscsiAddress address, const char* secret) : address_(std::move(address)), secret_(secret) {}
  ~IscsiDevice() override { Drop(); }
  IscsiDevice(const IscsiDevice&) = delete;
  IscsiDevice& operator=(const IscsiDevice&) = delete;

  void Submit(const DeviceRequest& request) override {
    command_.Take(request, address_.lun);
    Begin(Work::Command);
  }

  // The ASPI reset of the device: a LUN reset.
  void SubmitReset() override {
    command_.lun = address_.lun;
    Begin(Work::LunReset);
  }

  bool Service(uint64_t deadlineMs, DeviceAnswer& answer) override {
    if (work_ == Work::Nothing) return false;
    if (!RunUntil([this] { return done_; }, deadlineMs)) return false;
    answer = answer_;
    work_ = Work::Nothing;
    done_ = false;
    return true;
  }

  // A command still running is aborted at the target (ABORT TASK) before the request
  // block and the buffer are given back; a target that does not answer the abort
  // loses the connection instead, which ends the task as surely.
  void Abort() override {
    if (work_ == Work::Nothing) return;
    if (work_ == Work::Command && task_ && session_ == Session::Ready && !done_) {
      AbortTask(task_);
    } else if (!done_ && (LoggingIn() || sent_)) {
      // A login the request waited for, or a reset in flight, is given up with it.
      Drop();
    }
    work_ = Work::Nothing;
    done_ = false;
    sent_ = false;
  }

  // The reset signal on the bus: a target warm reset.
  void BusReset() override {
    Abort();
    command_.lun = address_.lun;
    Begin(Work::WarmReset);
    RunUntil([this] { return done_; }, platform::MonotonicMs() + kLoginMs + kResetMs);
    Abort();
  }

  // Queued commands go on the session side by side, each its own task (libiscsi
  // gives each an initiator task tag of its own); they complete in whatever order
  // the target answers them.
  size_t QueueDepth() const override { return kQueueDepth; }

  void SubmitQueued(uint32_t tag, const DeviceRequest& request) override {
    Queued& queued = queued_.emplace_back();
    queued.tag = tag;
    queued.command.Take(request, address_.lun);
    if (session_ == Session::Ready && platform::ConnectionClosed(iscsi_get_fd(context_)) && !AnyQueuedSent()) Drop();
    if (session_ == Session::None) StartLogin();
    Advance();
  }

  bool ServiceQueued(uint64_t deadlineMs, uint32_t& tag, DeviceAnswer& answer) override {
    auto done = [this] { return std::find_if(queued_.begin(), queued_.end(), [](const Queued& q) { return q.done; }); };
    if (queued_.empty() || !RunUntil([&] { return done() != queued_.end(); }, deadlineMs)) return false;
    auto first = done();
    tag = first->tag;
    answer = first->answer;
    queued_.erase(first);
    return true;
  }

  void AbortQueued(uint32_t tag) override {
    auto queued = std::find_if(queued_.begin(), queued_.end(), [&](const Queued& q) { return q.tag == tag; });
    if (queued == queued_.end()) return;
    if (queued->task && session_ == Session::Ready && !queued->done) AbortTask(queued->task);
    queued_.erase(queued);
  }

  std::string_view AdapterName() const override { return "ISCSI INITIATOR"; }

  std::vector<std::string> TakeNotices() override { return std::exchange(notices_, {}); }

 private:
  enum class Session { None, Connecting, LoggingIn, Settling, Ready };
  enum class Work { Nothing, Command, LunReset, WarmReset };

  struct Queued {
    uint32_t tag = 0;
    Command command;
    scsi_task* task = nullptr;
    IscsiDevice* device = nullptr;
    bool sent = false;
    bool done = false;
    DeviceAnswer answer;
  };

  bool AnyQueuedSent() const {
    return std::any_of(queued_.begin(), queued_.end(), [](const Queued& q) { return q.sent && !q.done; });
  }

  // Every queued command not yet answered ends with the host adapter status.
  void FailQueued(uint8_t hostStatus) {
    for (Queued& queued : queued_) {
      if (queued.done) continue;
      queued.answer = DeviceAnswer{};
      queued.answer.hostStatus = hostStatus;
      queued.done = true;
    }
  }

  void SendQueued() {
    for (Queued& queued : queued_) {
      if (queued.sent || queued.done) continue;
      queued.sent = true;
      queued.device = this;
      queued.task = StartTask(context_, queued.command, OnQueuedCommand, &queued);
      if (queued.task) continue;
      queued.answer = DeviceAnswer{};
      queued.answer.hostStatus = kUnexpectedBusFree;
      queued.done = true;
    }
  }

  bool LoggingIn() const {
    return session_ == Session::Connecting || session_ == Session::LoggingIn || session_ == Session::Settling;
  }

  void Begin(Work work) {
    work_ = work;
    done_ = false;
    sent_ = false;
    answer_ = DeviceAnswer{};
    // A connection the target closed while the console was idle (a target restarted,
    // say) is not this request's failure: it just logs in again.
    if (session_ == Session::Ready && platform::ConnectionClosed(iscsi_get_fd(context_))) Drop();
    if (session_ == Session::None) StartLogin();
    Advance();
  }

  void StartLogin() {
    context_ = iscsi_create_context(kInitiatorName);
    if (!context_) {
      Finish(kSelectionTimeout);
      FailQueued(kSelectionTimeout);
      return;
    }
    session_ = Session::Connecting;
    loginDeadline_ = platform::MonotonicMs() + kLoginMs;
    bool ready = iscsi_set_targetname(context_, address_.target.c_str()) == 0 &&
                 iscsi_set_session_type(context_, ISCSI_SESSION_NORMAL) == 0 &&
                 iscsi_set_header_digest(context_, ISCSI_HEADER_DIGEST_NONE) == 0;
    // A dropped connection fails the request it carried; the next request logs in anew.
    iscsi_set_noautoreconnect(context_, 1);
    if (ready && !address_.user.empty()) {
      ready = iscsi_set_initiator_username_pwd(context_, address_.user.c_str(), secret_.c_str()) == 0;
    }
    if (!ready || iscsi_connect_async(context_, address_.portal.c_str(), OnConnect, this) != 0) FailLogin();
  }

  // Services the connection until done() or the deadline; the login has its own.
  template <typename Done>
  bool RunUntil(Done done, uint64_t deadlineMs) {
    for (;;) {
      Advance();
      if (done()) return true;
      uint64_t now = platform::MonotonicMs();
      if (LoggingIn() && now >= loginDeadline_) {
        loginTimedOut_ = !loginFailed_;
        loginFailed_ = true;
        continue;
      }
      if (now >= deadlineMs) return false;
      if (!context_) {
        platform::SleepUntilMs(deadlineMs);
        return done();
      }
      uint64_t until = LoggingIn() ? std::min(deadlineMs, loginDeadline_) : deadlineMs;
      int events = iscsi_which_events(context_);
      if (events == 0) {
        platform::SleepUntilMs(std::min(until, now + kIdleLookMs));
        Pump(0);
        continue;
      }
      short shown = platform::WaitForFd(iscsi_get_fd(context_), static_cast<short>(events), until);
      if (shown != 0) Pump(shown);
    }
  }

  void Pump(short shown) {
    if (LoggingIn()) {
      if (iscsi_service(context_, shown) < 0) FailLogin();
      return;
    }
    // What the target sent before it hung up is read first: the answer may be in it.
    short wanted = static_cast<short>(shown & (POLLIN | POLLOUT));
    if ((wanted != 0 || shown == 0) && iscsi_service(context_, wanted) < 0) lost_ = true;
    if (shown & (POLLHUP | POLLERR | POLLNVAL)) lost_ = true;
  }

  // What the callbacks recorded, acted on.
  void Advance() {
    if (loginFailed_) {
      TellLoginFailure();
      loginFailed_ = false;
      loginTimedOut_ = false;
      loginError_.clear();
      lost_ = false;
      FailQueued(kSelectionTimeout);
      Drop();
      Finish(kSelectionTimeout);
    }
    if (lost_) {
      lost_ = false;
      Drop();
      // The connection went with the request on it: the bus went free under it.
      Finish(kUnexpectedBusFree);
    }
    if (session_ == Session::Ready && work_ != Work::Nothing && !done_ && !sent_) Send();
    if (session_ == Session::Ready) SendQueued();
  }

  // The first reason libiscsi gives is the one worth telling; what it says while
  // the failed connection is taken down is not.
  void FailLogin() {
    if (!loginFailed_ && context_) {
      const char* error = iscsi_get_error(context_);
      loginError_ = error ? error : "";
    }
    loginFailed_ = true;
  }

  // A failed login answers like an empty slot, as nobody took the selection; the
  // first failure of the entry also tells the user why, once, since a wrong
  // secret or IQN looks the same as no drive at all otherwise.
  void TellLoginFailure() {
    if (loginFailureTold_) return;
    loginFailureTold_ = true;
    notices_.push_back("iSCSI login to " + address_.portal + " " + address_.target +
                       " failed: " + LoginFailureCause(loginError_, loginTimedOut_));
  }

  void Finish(uint8_t hostStatus) {
    if (work_ == Work::Nothing || done_) return;
    answer_ = DeviceAnswer{};
    answer_.hostStatus = hostStatus;
    done_ = true;
  }

  void Send() {
    sent_ = true;
    int result = -1;
    switch (work_) {
      case Work::Command:
        result = SendCommand();
        break;
      case Work::LunReset:
        result = iscsi_task_mgmt_lun_reset_async(context_, command_.lun, OnResetAnswer, this);
        break;
      case Work::WarmReset:
        result = iscsi_task_mgmt_target_warm_reset_async(context_, OnResetAnswer, this);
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
    task_ = StartTask(context_, command_, OnCommand, this);
    return task_ ? 0 : -1;
  }

  // ABORT TASK for the task (the single request's or a queued one's), which the
  // callbacks clear once libiscsi lets it go.
  void AbortTask(scsi_task*& task) {
    abortAnswered_ = false;
    if (iscsi_task_mgmt_abort_task_async(context_, task, OnAbortAnswer, this) == 0) {
      RunUntil([&] { return abortAnswered_ || !task; }, platform::MonotonicMs() + kAbortMs);
    }
    // The target has let the task go: libiscsi lets it go too.
    if (task && abortAnswered_ && context_) {
      cancelling_ = true;
      iscsi_scsi_cancel_task(context_, task);
      cancelling_ = false;
    }
    if (task) Drop();
  }

  // Tears the session down; whatever was in flight is forgotten with it.
  void Drop() {
    if (!context_) return;
    dropping_ = true;
    iscsi_destroy_context(context_);
    dropping_ = false;
    context_ = nullptr;
    if (task_) scsi_free_scsi_task(std::exchange(task_, nullptr));
    if (settleTask_) scsi_free_scsi_task(std::exchange(settleTask_, nullptr));
    for (Queued& queued : queued_) {
      if (queued.task) scsi_free_scsi_task(std::exchange(queued.task, nullptr));
    }
    // The queued commands went with the connection: the bus went free under them.
    FailQueued(kUnexpectedBusFree);
    session_ = Session::None;
  }

  // --- libiscsi's callbacks ---

  static IscsiDevice& Self(void* self) { return *static_cast<IscsiDevice*>(self); }

  static void OnConnect(iscsi_context*, int status, void*, void* self) { Self(self).Connected(status); }
  void Connected(int status) {
    if (dropping_) return;
    if (session_ != Session::Connecting) {
      // libiscsi calls again when a connection it made fails later.
      if (status != SCSI_STATUS_GOOD) (LoggingIn() ? loginFailed_ : lost_) = true;
      return;
    }
    if (status != SCSI_STATUS_GOOD) {
      FailLogin();
      return;
    }
    session_ = Session::LoggingIn;
    if (iscsi_login_async(context_, OnLogin, this) != 0) FailLogin();
  }

  static void OnLogin(iscsi_context*, int status, void*, void* self) { Self(self).LoggedIn(status); }
  void LoggedIn(int status) {
    if (dropping_ || session_ != Session::LoggingIn) return;
    if (status != SCSI_STATUS_GOOD) {
      FailLogin();
      return;
    }
    session_ = Session::Settling;
    attentions_ = 0;
    Settle();
  }

  // TEST UNIT READY until the unit attentions of the new session are taken: they
  // tell of the login, not of the drive, and would fail the console's next command.
  // Any other answer (NOT READY too) is the drive's own and left for the console.
  void Settle() {
    settleTask_ = iscsi_testunitready_task(context_, static_cast<int>(address_.lun), OnSettle, this);
    if (!settleTask_) FailLogin();
  }

  static void OnSettle(iscsi_context*, int status, void*, void* self) { Self(self).Settled(status); }
  void Settled(int status) {
    scsi_task* task = std::exchange(settleTask_, nullptr);
    bool attention = status == SCSI_STATUS_CHECK_CONDITION && task && task->sense.key == SCSI_SENSE_UNIT_ATTENTION;
    if (task) scsi_free_scsi_task(task);
    if (dropping_ || session_ != Session::Settling) return;
    if (!IsTargetStatus(status)) {
      FailLogin();
    } else if (attention && ++attentions_ < kMaxLoginAttentions) {
      Settle();
    } else {
      session_ = Session::Ready;
    }
  }

  static void OnCommand(iscsi_context*, int status, void*, void* self) { Self(self).Answered(status); }
  void Answered(int status) {
    scsi_task* task = std::exchange(task_, nullptr);
    if (!task) return;
    if (!dropping_ && !cancelling_ && work_ == Work::Command && !done_) {
      if (IsTargetStatus(status)) {
        Record(status, *task);
      } else {
        // Cancelled under us or failed on the connection: the session is gone.
        lost_ = true;
      }
    }
    scsi_free_scsi_task(task);
  }

  void Record(int status, const scsi_task& task) {
    answer_ = AnswerOf(status, task, command_.data.size());
    done_ = true;
  }

  static DeviceAnswer AnswerOf(int status, const scsi_task& task, size_t allocation) {
    DeviceAnswer answer;
    answer.targetStatus = static_cast<uint8_t>(status);
    if (status == SCSI_STATUS_CHECK_CONDITION) CopySense(task.datain, answer);
    size_t expected = task.xfer_dir == SCSI_XFER_NONE ? 0 : allocation;
    size_t missing = task.residual_status == SCSI_RESIDUAL_UNDERFLOW ? std::min(task.residual, expected) : 0;
    answer.transferred = static_cast<uint32_t>(expected - missing);
    // The target had more to move than the allocation holds: a data over-run.
    if (task.residual_status == SCSI_RESIDUAL_OVERFLOW) answer.hostStatus = kDataOverrun;
    return answer;
  }

  // The sense of a CHECK CONDITION comes as the target sent it: a two-byte length,
  // then the sense bytes.
  static void CopySense(const scsi_data& in, DeviceAnswer& answer) {
    if (!in.data || in.size < 2) return;
    size_t length = static_cast<size_t>(in.data[0]) << 8 | in.data[1];
    length = std::min({length, static_cast<size_t>(in.size) - 2, answer.sense.size()});
    std::copy_n(in.data + 2, length, answer.sense.begin());
    answer.senseLength = static_cast<uint8_t>(length);
  }

  // A queued command's callback carries its entry: libiscsi passes no task when it
  // cancels one or tears the session down.
  static void OnQueuedCommand(iscsi_context*, int status, void*, void* entry) {
    Queued& queued = *static_cast<Queued*>(entry);
    queued.device->QueuedAnswered(status, queued);
  }
  void QueuedAnswered(int status, Queued& queued) {
    scsi_task* task = std::exchange(queued.task, nullptr);
    if (!task) return;
    if (!dropping_ && !cancelling_ && !queued.done) {
      if (IsTargetStatus(status)) {
        queued.answer = AnswerOf(status, *task, queued.command.data.size());
        queued.done = true;
      } else {
        lost_ = true;
      }
    }
    scsi_free_scsi_task(task);
  }

  static void OnAbortAnswer(iscsi_context*, int status, void*, void* self) { Self(self).AbortAnswered(status); }
  void AbortAnswered(int status) {
    if (dropping_) return;
    if (status == SCSI_STATUS_GOOD) {
      abortAnswered_ = true;
    } else {
      lost_ = true;
    }
  }

  static void OnResetAnswer(iscsi_context*, int status, void* data, void* self) {
    Self(self).ResetAnswered(status, data);
  }
  void ResetAnswered(int status, void* data) {
    if (dropping_ || done_ || (work_ != Work::LunReset && work_ != Work::WarmReset)) return;
    if (status != SCSI_STATUS_GOOD) {
      lost_ = true;
      return;
    }
    uint32_t response = data ? *static_cast<const uint32_t*>(data) : uint32_t{ISCSI_TMR_FUNC_REJECTED};
    // A target without the warm reset (tgt is one) gets the reset of the unit
    // instead, so that a bus reset still resets every drive on the bus.
    if (work_ == Work::WarmReset && response != ISCSI_TMR_FUNC_COMPLETE) {
      work_ = Work::LunReset;
      sent_ = false;
      return;
    }
    answer_ = DeviceAnswer{};
    // Nothing answers for a unit the target does not have.
    if (response == ISCSI_TMR_LUN_DOES_NOT_EXIST) answer_.hostStatus = kSelectionTimeout;
    done_ = true;
  }

  const IscsiAddress address_;
  const Secret secret_;
  std::vector<std::string> notices_;
  bool loginFailureTold_ = false;

  iscsi_context* context_ = nullptr;
  Session session_ = Session::None;
  uint64_t loginDeadline_ = 0;
  int attentions_ = 0;
  scsi_task* settleTask_ = nullptr;

  Work work_ = Work::Nothing;
  bool sent_ = false;
  bool done_ = false;
  DeviceAnswer answer_;
  Command command_;
  scsi_task* task_ = nullptr;
  // The queued commands, in the order they came (a list: the callbacks find them by
  // their task, and entries stay where they are while others come and go).
  std::list<Queued> queued_;

  // Set by the callbacks, acted on by Advance.
  bool loginFailed_ = false;
  bool loginTimedOut_ = false;
  std::string loginError_;
  bool lost_ = false;
  bool abortAnswered_ = false;
  // Callbacks that come while the device itself cancels or tears down change nothing.
  bool dropping_ = false;
  bool cancelling_ = false;
};

}  // namespace

std::unique_ptr<Device> OpenIscsiDevice(std::string_view uri, std::string& error) {
  std::optional<IscsiAddress> address = ParseIscsiUri(uri, error);
  if (!address) return nullptr;
  const char* secret = "";
  if (!address->user.empty()) {
    const char* value = platform::EnvironmentValue(kChapSecretVariable);
    if (!value || !*value) {
      error = "the entry logs in as CHAP user " + address->user + ", and " + kChapSecretVariable + " is not set";
      return nullptr;
    }
    platform::ForbidCoreDumps();
    secret = value;
  }
  return std::make_unique<IscsiDevice>(std::move(*address), secret);
}

}  // namespace scsimgr::iscsi
