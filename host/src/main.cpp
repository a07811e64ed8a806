/*
 * Hands control to korvane::run and exits with 0 once it returns.
 */
#include "run.h"

int main() {
  korvane::run();
  return 0;
}
