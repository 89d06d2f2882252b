// The log line reader on any file contents. What must always hold: every
// piece is at most 199 bytes; the reads end (each consumes a byte or meets
// the end); and the pieces, joined with the line feeds the reads consumed,
// give back the text as the rules define it: cut before the first Ctrl-Z,
// with every CR that stands before an LF dropped. Read again as text, the
// same file gives each piece up to its first NUL, with the same end flags.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "input/log_reader.hpp"

namespace {

[[noreturn]] void fail(const char* what) {
  static_cast<void>(std::fputs(what, stderr));
  std::abort();
}

std::string textByTheRules(const std::string& content) {
  const std::string text = content.substr(0, content.find('\x1A'));
  std::string folded;
  for (std::size_t index = 0; index < text.size(); ++index) {
    if (!(text[index] == '\r' && index + 1 < text.size() && text[index + 1] == '\n')) {
      folded += text[index];
    }
  }
  return folded;
}

const std::string& scratchPath() {
  static const std::string path = "/tmp/trovik-fuzz-log-" + std::to_string(getpid());
  return path;
}

}  // namespace

// The entry point libFuzzer calls; its name is fixed by libFuzzer.
extern "C" int LLVMFuzzerTestOneInput(  // NOLINT(readability-identifier-naming)
    const std::uint8_t* data, std::size_t size) {
  const std::string content(reinterpret_cast<const char*>(data), size);
  FILE* file = std::fopen(scratchPath().c_str(), "wb");
  if (file == nullptr || std::fwrite(content.data(), 1, content.size(), file) != content.size() ||
      std::fclose(file) != 0) {
    fail("cannot write the scratch file\n");
  }
  static const auto buffer = std::make_unique<trovik::ReadBuffer>();
  trovik::LogReader reader;
  trovik::SystemError error = 0;
  if (!reader.open(scratchPath().c_str(), *buffer, error)) {
    fail("cannot open the scratch file\n");
  }
  const std::string expected = textByTheRules(content);
  std::string joined;
  std::vector<std::string> pieces;
  trovik::LineBuffer line{};
  std::size_t reads = 0;
  while (!reader.atEnd()) {
    if (++reads > expected.size() + 2) {
      fail("the reads do not end\n");
    }
    const std::size_t stored = reader.readLine(line);
    if (stored > trovik::kLinePieceLimit || line.bytes[stored] != '\0') {
      fail("piece too long or not terminated\n");
    }
    joined.append(line.bytes, stored);
    pieces.emplace_back(line.bytes, stored);
    if (stored < trovik::kLinePieceLimit && !reader.atEnd()) {
      joined += '\n';  // the read ended on a line feed, which it consumed
    }
  }
  reader.close();
  if (joined != expected) {
    fail("the pieces do not give back the text\n");
  }
  if (!reader.open(scratchPath().c_str(), *buffer, error)) {
    fail("cannot open the scratch file again\n");
  }
  for (std::size_t index = 0; index < pieces.size(); ++index) {
    const trovik::LineText text = reader.readLineText(line);
    const std::string& piece = pieces[index];
    if (std::string(text.bytes, text.length) != piece.substr(0, piece.find('\0')) ||
        reader.atEnd() != (index + 1 == pieces.size())) {
      fail("a text differs from its piece\n");
    }
  }
  reader.close();
  return 0;
}
