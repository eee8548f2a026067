/*
 * Opens the standard streams before the Bench is built and run.
 */
#include "bench.h"
#include "platform/process.h"
#include "shell/program.h"

int main(int argc, char** argv) {
  platform::OpenStandardStreams();
  drvbench::Bench bench;
  return shell::RunProgram(bench, argc, argv);
}
