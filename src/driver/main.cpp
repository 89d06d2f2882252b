// Takes no arguments, reads no environment: everything the run needs is in
// the working directory.
#include "driver/run.hpp"

int main() {
  return trovik::runInWorkingDirectory();
}
