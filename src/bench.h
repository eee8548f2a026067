// The console's whole state, in one object that every handler takes by reference.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "address/address_state.h"
#include "console/output_state.h"
#include "console/results_log_state.h"
#include "platform/io_buffer.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "scsimgr/device.h"
#include "shell/shell_state.h"
#include "target/target_state.h"
#include "transport/transport_state.h"

namespace drvbench {

constexpr size_t kDataBufferSize = 65536;

struct Bench {
  Bench();
  ~Bench();
  Bench(const Bench&) = delete;
  Bench& operator=(const Bench&) = delete;

  platform::Terminal Terminal;
  console::OutputState Output;
  shell::ShellState Shell;
  transport::TransportState Transport;
  target::TargetState Target;
  address::AddressState Address;
  console::ResultsLogState Log;
  // The one data buffer of every transfer; its contents stay from command to command.
  platform::IoBuffer DataBuffer;
  // The two doors from the console to the system outside its drives: what runs a
  // line no command fits (DOS) and what opens each device of the adapter table.
  // A test that runs the console in its own process gives its own, so nothing it
  // types starts a shell and its drives can be its own.
  std::function<int(platform::Terminal&, const std::string& shell, const std::string& line)> RunShellCommand =
      platform::RunShellCommand;
  scsimgr::DeviceOpener OpenDevice = scsimgr::OpenDevice;
};

}  // namespace drvbench
