#include "bench.h"
#include "shell/program.h"

int main(int argc, char** argv) {
  Bench bench;
  return RunProgram(bench, argc, argv);
}
