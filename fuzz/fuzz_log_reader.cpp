// The log line reader on any file contents. What must always hold: every
// piece is at most 199 bytes and NUL-terminated; the reads end (each
// consumes a byte or meets the end); and the pieces and their end flags
// are those of the plain byte-by-byte reading of the rules (the text cut
// before the first Ctrl-Z, every CR before an LF dropped, lines cut into
// pieces of 199 bytes). Read again as text, the same file gives each piece
// up to its first NUL, with the same end flags.
//
// The input's first byte says how many of the next bytes are read sizes
// (up to 15): every read of the file then takes at most the next of those
// sizes, in turn, through the platform seam, so that text arrives cut at
// any place and lines, CR LF pairs and Ctrl-Z fall across refills.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "input/log_reader.hpp"
#include "platform/posix_system_calls.hpp"
#include "support/opened_log.hpp"
#include "support/text_rules.hpp"

namespace {

[[noreturn]] void fail(const char* what) {
  static_cast<void>(std::fputs(what, stderr));
  std::abort();
}

// The sizes the reads of this input may take, in turn.
struct ReadSizes {
  std::vector<std::size_t> sizes;
  std::size_t next = 0;
};

ReadSizes readSizes;

ssize_t sizedRead(int descriptor, void* into, std::size_t count) {
  if (!readSizes.sizes.empty()) {
    count = std::min(count, readSizes.sizes[readSizes.next++ % readSizes.sizes.size()]);
  }
  return trovik::realPosixSystemCalls().read(descriptor, into, count);
}

// Takes the read sizes off the front of the input: 1 + 37 times a byte, or
// no limit for a byte of 0.
std::string takeReadSizes(const std::uint8_t* data, std::size_t size) {
  readSizes = ReadSizes{};
  if (size == 0) {
    return {};
  }
  const std::size_t count = std::min<std::size_t>(data[0] % 16U, size - 1);
  for (std::size_t index = 1; index <= count; ++index) {
    readSizes.sizes.push_back(data[index] == 0 ? std::size_t{1} << 30U : 1U + 37U * data[index]);
  }
  return {reinterpret_cast<const char*>(data) + 1 + count, size - 1 - count};
}

void removeScratchFile();

// The file each input is written to; removed when the fuzzer exits (the
// clean-up is registered after the name, so it runs while the name lives).
const std::string& scratchPath() {
  static const std::string path = "/tmp/trovik-fuzz-log-" + std::to_string(getpid());
  static const bool removedAtExit = std::atexit(removeScratchFile) == 0;
  static_cast<void>(removedAtExit);
  return path;
}

void removeScratchFile() {
  static_cast<void>(std::remove(scratchPath().c_str()));
}

}  // namespace

// The entry point libFuzzer calls; its name is fixed by libFuzzer.
extern "C" int LLVMFuzzerTestOneInput(  // NOLINT(readability-identifier-naming)
    const std::uint8_t* data, std::size_t size) {
  const std::string content = takeReadSizes(data, size);
  trovik::posixSystemCalls().read = sizedRead;
  FILE* file = std::fopen(scratchPath().c_str(), "wb");
  if (file == nullptr || std::fwrite(content.data(), 1, content.size(), file) != content.size() ||
      std::fclose(file) != 0) {
    fail("cannot write the scratch file\n");
  }
  static const auto buffer = std::make_unique<trovik::ReadBuffer>();
  trovik::SystemError error = 0;
  trovik::testing::OpenedLog copied;
  if (!copied.open(scratchPath().c_str(), *buffer, error)) {
    fail("cannot open the scratch file\n");
  }
  trovik::LogReader& reader = copied.reader;
  const std::string expected = trovik::testing::textByTheRules(content);
  std::vector<trovik::testing::Piece> pieces;
  trovik::LineBuffer line{};
  while (!reader.atEnd()) {
    if (pieces.size() > expected.size() + 2) {
      fail("the reads do not end\n");
    }
    const std::size_t stored = reader.readLine(line);
    if (stored > trovik::kLinePieceLimit || line.bytes[stored] != '\0') {
      fail("piece too long or not terminated\n");
    }
    pieces.push_back({std::string(line.bytes, stored), reader.atEnd()});
  }
  if (pieces != trovik::testing::modelPieces(content)) {
    fail("the pieces differ from the byte-by-byte reading of the rules\n");
  }
  trovik::testing::OpenedLog inPlace;
  if (!inPlace.open(scratchPath().c_str(), *buffer, error)) {
    fail("cannot open the scratch file again\n");
  }
  for (std::size_t index = 0; index < pieces.size(); ++index) {
    const trovik::LineText text = inPlace.reader.readLineTextAs<trovik::ByteClasses>(line);
    const std::string& piece = pieces[index].bytes;
    if (std::string(text.bytes, text.length) != piece.substr(0, piece.find('\0')) ||
        inPlace.reader.atEnd() != (index + 1 == pieces.size())) {
      fail("a text differs from its piece\n");
    }
  }
  return 0;
}
