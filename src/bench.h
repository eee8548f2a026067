// The console's whole state, in one object that every handler takes by reference.
#pragma once
#include <cstdint>
#include <memory>

#include "address/address_state.h"
#include "console/output_state.h"
#include "console/results_log_state.h"
#include "platform/terminal.h"
#include "shell/shell_state.h"
#include "target/target_state.h"
#include "transport/transport_state.h"

constexpr size_t kDataBufferSize = 65536;

struct Bench {
  Bench();
  ~Bench();
  Bench(const Bench&) = delete;
  Bench& operator=(const Bench&) = delete;

  platform::Terminal terminal;
  OutputState output;
  ShellState shell;
  TransportState transport;
  TargetState target;
  AddressState address;
  ResultsLogState log;
  // The one data buffer of every transfer; its contents stay from command to command.
  std::unique_ptr<uint8_t[]> DataBuffer;
  // For tests that run the console inside their own process: when set, EndProgram
  // calls it once the program has said "End of Program", in place of ending the
  // process. It must not return (such a test throws an exception of its own).
  void (*EndProgramHook)(Bench&) = nullptr;
};
