#include "driver/problem_line.hpp"

#include <cstddef>

#include "platform/process.hpp"

namespace trovik {
namespace {

// A line of fixed size; text past its end is dropped, never overrun.
struct LineBuilder {
  char bytes[1024];
  std::size_t length = 0;

  void append(const char* text) {
    for (; *text != '\0' && length < sizeof bytes - 1; ++text) {
      bytes[length++] = *text;
    }
  }

  // Control bytes as \\xHH, so that a hostile name cannot drive the terminal.
  void appendShown(const char* name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char* byte = name; *byte != '\0'; ++byte) {
      const auto value = static_cast<unsigned char>(*byte);
      if (value < 0x20 || value == 0x7F) {
        const char shown[] = {'\\', 'x', kHex[value >> 4U], kHex[value & 0xFU], '\0'};
        append(shown);
      } else {
        const char shown[] = {*byte, '\0'};
        append(shown);
      }
    }
  }
};

}  // namespace

void writeProblemLine(const char* action, const char* name, SystemError error) {
  // Built whole and written with one call, so that the line cannot be
  // interleaved with another writer's output.
  LineBuilder line;
  char reason[512];
  line.append("trovik-log-parser: ");
  line.append(action);
  line.append(" ");
  line.appendShown(name);
  line.append(": ");
  line.append(describeSystemError(error, reason, sizeof reason));
  line.bytes[line.length++] = '\n';
  writeToStandardError(line.bytes, line.length);
}

}  // namespace trovik
