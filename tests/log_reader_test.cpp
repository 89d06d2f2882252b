/*
 * Checks how LogReader cuts a log into pieces and which paths it refuses to open. Contents go to a
 * temporary file, which is read as counted pieces and then, once for each runnable byte class
 * form, as texts that must match those pieces up to their first NUL. The resulting pieces are held
 * against a hand-written table or against modelPieces, which works them out from the content
 * alone. Several contents are sized from ReadBuffer::kCapacity so that line ends, Ctrl-Z and piece
 * limits fall around a block boundary.
 */
#include "input/log_reader.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/byte_class_forms.hpp"
#include "support/case_label.hpp"
#include "support/opened_log.hpp"
#include "support/temp_dir.hpp"
#include "support/text_rules.hpp"

namespace trovik::testing {

// Found by argument lookup, so it lives beside Piece.
void PrintTo(const Piece& piece, std::ostream* out) {
  *out << "{" << ::testing::PrintToString(piece.bytes) << (piece.atEnd ? ", end}" : "}");
}

}  // namespace trovik::testing

namespace trovik {
namespace {

using testing::modelPieces;
using testing::Piece;
using testing::TempDir;

// Reads a whole file the way the driver does, each piece by
// `readPiece(reader, buffer)`. Stops after `limit` reads so that a reader
// that never ends fails the test instead of hanging it.
template <typename ReadPiece>
std::vector<Piece> readAll(const std::string& path, ReadPiece readPiece, std::size_t limit) {
  // Static, so the bytes of the file read before are still in it when the next one opens. Each
  // lambda type makes its own instance of this template, so the piece reads share one buffer and
  // the text reads another.
  static ReadBuffer buffer;
  testing::OpenedLog log;
  SystemError error = 0;
  EXPECT_TRUE(log.open(path.c_str(), buffer, error));
  LogReader& reader = log.reader;
  std::vector<Piece> pieces;
  // The end is asked for before each read, and a fresh reader must not report it yet: even an
  // empty file has to give one piece, empty and marked as the end.
  while (!reader.atEnd() && pieces.size() < limit) {
    std::string bytes = readPiece(reader, buffer);
    // The end is asked for again after the read, so the flag says whether this piece was the last.
    // The bytes were copied into a string first, because the next read reuses the memory they came
    // from.
    pieces.push_back(Piece{std::move(bytes), reader.atEnd()});
  }
  return pieces;
}

std::vector<Piece> readAllPieces(const std::string& path, std::size_t limit = 1U << 20U) {
  LineBuffer line;
  return readAll(
      path,
      [&line](LogReader& reader, const ReadBuffer&) {
        // The string is built from the count and not from the terminator, so NUL bytes inside a
        // piece survive into the comparison.
        const std::size_t stored = reader.readLine(line);
        EXPECT_EQ(line.bytes[stored], '\0');
        EXPECT_LE(stored, kLinePieceLimit);
        return std::string(line.bytes, stored);
      },
      limit);
}

// The same file read as text: the pieces up to their first NUL, handed
// out in place where they lie whole in the read buffer.
std::vector<Piece> readAllTexts(const std::string& path, ByteClassForm form,
                                std::size_t limit = 1U << 20U) {
  LineBuffer spare;
  return readAll(
      path,
      [&spare, form](LogReader& reader, const ReadBuffer& buffer) {
        const LineText text = testing::readLineTextIn(form, reader, spare);
        // A text may lie in the read buffer or in the spare line. The array that holds it must be
        // known before the offset below is taken, since subtracting pointers into different arrays
        // is undefined.
        const bool inPlace =
            text.bytes >= buffer.bytes && text.bytes < buffer.bytes + sizeof buffer.bytes;
        const char* owner = inPlace ? buffer.bytes : spare.bytes;
        const std::size_t room = inPlace ? sizeof buffer.bytes : sizeof spare.bytes;
        EXPECT_TRUE(inPlace || text.bytes == spare.bytes);
        // Beyond the text itself, kLineTextSlack more bytes must still lie inside the same array,
        // so that a load running that far past the text's end stays within it.
        EXPECT_LE(static_cast<std::size_t>(text.bytes - owner) + text.length + kLineTextSlack,
                  room);
        return std::string(text.bytes, text.length);
      },
      limit);
}

std::vector<Piece> cutAtNul(std::vector<Piece> pieces) {
  for (Piece& piece : pieces) {
    // Without a NUL, find gives npos and substr keeps the whole piece. With one, "ab\0cd" becomes
    // "ab", while the end flag stays as it was.
    piece.bytes = piece.bytes.substr(0, piece.bytes.find('\0'));
  }
  return pieces;
}

// Reads the content both ways, the texts in every form of the byte classes
// the processor runs, and checks that the texts are the pieces up to their
// NULs.
std::vector<Piece> readPiecesOf(const std::string& content) {
  TempDir dir;
  dir.write("a.log", content);
  std::vector<Piece> pieces = readAllPieces(dir.pathOf("a.log"));
  for (const ByteClassForm form : testing::runnableForms()) {
    EXPECT_EQ(readAllTexts(dir.pathOf("a.log"), form), cutAtNul(pieces)) << testing::nameOf(form);
  }
  return pieces;
}

// The content is a std::string and not a C string, because some cases hold NUL bytes.
struct ReaderCase {
  const char* label;
  std::string content;
  std::vector<Piece> pieces;
};

TROVIK_PRINT_CASE_AS_LABEL(ReaderCase)

class LogReaderPiecesTest : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(LogReaderPiecesTest, DeliversThePiecesTheLineRulesGive) {
  EXPECT_EQ(readPiecesOf(GetParam().content), GetParam().pieces);
}

// The letters change where a cut at 199 bytes falls: k200 leaves just "c" for its second piece,
// and k450 splits into 199 d, 199 e and 52 f. A cut one byte off would show in the pieces.
const std::string k199(199, 'a');
const std::string k200 = std::string(199, 'b') + "c";
const std::string k450 = std::string(199, 'd') + std::string(199, 'e') + std::string(52, 'f');

// A piece takes at most 199 bytes of a line. In Line199 the piece is full before the LF is seen,
// so the LF ends a second, empty piece; File199NoLf likewise needs one more read to find the end.
// The literals are split after \x1A where a letter such as c or d follows, since a hex escape
// would take it in as another digit.
INSTANTIATE_TEST_SUITE_P(
    Contents, LogReaderPiecesTest,
    ::testing::Values(
        ReaderCase{"TwoLinesEndedByLf", "abc\ndef\n", {{"abc", false}, {"def", false}, {"", true}}},
        ReaderCase{"LastLineWithoutLf", "abc\ndef", {{"abc", false}, {"def", true}}},
        ReaderCase{"SingleLf", "\n", {{"", false}, {"", true}}},
        ReaderCase{"EmptyFile", "", {{"", true}}},
        ReaderCase{"CrLfLikeLf", "abc\r\ndef\r\n", {{"abc", false}, {"def", false}, {"", true}}},
        ReaderCase{"LoneCrStays", "abc\rdef\n", {{"abc\rdef", false}, {"", true}}},
        ReaderCase{"CrBeforeCrLf", "abc\r\r\n", {{"abc\r", false}, {"", true}}},
        ReaderCase{"CrAtEndOfFile", "abc\r", {{"abc\r", true}}},
        ReaderCase{"CrBeforeCtrlZ", "abc\r\x1A\n", {{"abc\r", true}}},
        ReaderCase{"CtrlZAfterLine",
                   "abc\n\x1A"
                   "def\n",
                   {{"abc", false}, {"", true}}},
        ReaderCase{"CtrlZInLine",
                   "ab\x1A"
                   "cd\n",
                   {{"ab", true}}},
        ReaderCase{"CtrlZFirst",
                   "\x1A"
                   "abc\n",
                   {{"", true}}},
        ReaderCase{"NulIsAByte",
                   std::string("ab\0cd\n", 6),
                   {{std::string("ab\0cd", 5), false}, {"", true}}},
        ReaderCase{"OnlyNuls", std::string(3, '\0'), {{std::string(3, '\0'), true}}},
        ReaderCase{
            "Line199", k199 + "\nz\n", {{k199, false}, {"", false}, {"z", false}, {"", true}}},
        ReaderCase{
            "Line200", k200 + "\n", {{k200.substr(0, 199), false}, {"c", false}, {"", true}}},
        ReaderCase{"Line450",
                   k450 + "\n",
                   {{k450.substr(0, 199), false},
                    {k450.substr(199, 199), false},
                    {k450.substr(398), false},
                    {"", true}}},
        ReaderCase{"File199NoLf", k199, {{k199, false}, {"", true}}},
        ReaderCase{"Line198CrLf", k199.substr(1) + "\r\nz", {{k199.substr(1), false}, {"z", true}}},
        ReaderCase{"Line198CrThenByte",
                   k199.substr(1) + "\rz\n",
                   {{k199.substr(1) + "\r", false}, {"z", false}, {"", true}}},
        ReaderCase{"Line199CrLf", k199 + "\r\nz", {{k199, false}, {"", false}, {"z", true}}},
        ReaderCase{
            "Line198CrAtEnd", k199.substr(1) + "\r", {{k199.substr(1) + "\r", false}, {"", true}}},
        ReaderCase{"HighBytesAndTabs", "\t\x80\xFF x \n", {{"\t\x80\xFF x ", false}, {"", true}}}),
    testing::labelOf<ReaderCase>);

// Places `tail` at the start of a line `offset` bytes before the end of the
// first read block, after filler lines, so that the bytes of interest
// straddle the boundary between two reads.
std::string straddlingBlockBoundary(const std::string& tail, std::size_t offset) {
  std::string content;
  // The tail starts at this index. With offset 1 and the tail "\r\nx\n", the CR is the last byte
  // of the first block and the LF the first byte of the second.
  const std::size_t fillerTarget = ReadBuffer::kCapacity - offset;
  while (content.size() + 100 <= fillerTarget) {
    content += std::string(99, 'f');
    content += '\n';
  }
  // From 0 to 99 bytes are still wanted here. For a target of 250, two lines of 100 are followed
  // by 49 g and an LF. A gap of 0 must be skipped, as the subtraction below would wrap around.
  if (content.size() < fillerTarget) {
    content += std::string(fillerTarget - content.size() - 1, 'g');
    content += '\n';
  }
  return content + tail;
}

TEST(LogReader, CrLfAndCtrlZSplitAcrossReadBlocksFollowTheSameRules) {
  const std::vector<std::string> tails = {"\r\nx\n",
                                          "\r\r\n",
                                          "\rx\n",
                                          "\r\x1A",
                                          "\x1A"
                                          "zz\n",
                                          "ab\r\ncd",
                                          std::string(250, 'h') + "\r\n"};
  for (const std::string& tail : tails) {
    for (std::size_t offset = 0; offset <= 3; ++offset) {
      const std::string content = straddlingBlockBoundary(tail, offset);
      SCOPED_TRACE(::testing::Message()
                   << "tail " << ::testing::PrintToString(tail) << " offset " << offset);
      EXPECT_EQ(readPiecesOf(content), modelPieces(content));
    }
  }
}

TEST(LogReader, PieceEndingInCrAtBlockBoundaryBeforeLf) {
  // 198 bytes then CR as the last byte of the first block and LF as the
  // first byte of the second: the CR belongs to the line end, not the piece.
  std::string content = straddlingBlockBoundary(std::string(198, 'k') + "\r\nafter\n", 199);
  // The 198 k and the CR make 199 bytes, the same as the offset, so the LF opens the second block.
  const std::vector<Piece> pieces = readPiecesOf(content);
  const std::vector<Piece> expected = modelPieces(content);
  EXPECT_EQ(pieces, expected);
  ASSERT_GE(pieces.size(), 3U);
  // The content ends in an LF, so the last three pieces are the k line, "after" and the empty
  // piece at the end.
  EXPECT_EQ(pieces[pieces.size() - 3].bytes, std::string(198, 'k'));
}

TEST(LogReader, MatchesTheByteByByteRulesOnRandomContents) {
  std::mt19937 random(20261221);
  // The length is given because the NUL would otherwise end the literal. Ctrl-Z, at index 8, is
  // beyond the picks below 8 that index this string.
  const std::string alphabet = std::string("ab\r\n\r\n\r\0\x1A", 9);
  for (int round = 0; round < 300; ++round) {
    // Every third round ends within 300 bytes of the block boundary, on either side; the others
    // stay below 1200 bytes.
    const std::size_t size =
        round % 3 == 0 ? ReadBuffer::kCapacity - 300 + random() % 600 : random() % 1200;
    std::string content(size, 'x');
    const bool longLines = round % 2 == 0;
    for (char& byte : content) {
      // Two of the picks are LF. Out of 400 that makes lines of about 200 bytes on average, near
      // the piece limit; out of 12 it makes short ones.
      const auto pick = random() % (longLines ? 400 : 12);
      // Ctrl-Z ends the text, so it is let in only every fifth round; otherwise the bytes after it
      // would seldom be tested.
      byte = pick < 8 ? alphabet[pick] : (pick == 8 && round % 5 == 0 ? '\x1A' : 'x');
    }
    SCOPED_TRACE(::testing::Message() << "round " << round);
    ASSERT_EQ(readPiecesOf(content), modelPieces(content));
  }
}

TEST(LogReader, FreshReaderStartsAtTheNextFilesFirstByte) {
  TempDir dir;
  dir.write("a.log", "tail without line feed");
  dir.write("b.log", "first\n");
  // Both files go through the same static buffer, so bytes left over from a.log would show up in
  // the pieces of b.log.
  EXPECT_EQ(readAllPieces(dir.pathOf("a.log")),
            (std::vector<Piece>{{"tail without line feed", true}}));
  EXPECT_EQ(readAllPieces(dir.pathOf("b.log")), (std::vector<Piece>{{"first", false}, {"", true}}));
}

struct OpenCase {
  const char* label;
  const char* name;  // relative to a temp dir holding file.log and sub/
};

TROVIK_PRINT_CASE_AS_LABEL(OpenCase)

class LogReaderOpenFailsTest : public ::testing::TestWithParam<OpenCase> {};

TEST_P(LogReaderOpenFailsTest, OnlyRegularFilesOpen) {
  TempDir dir;
  dir.write("file.log", "x\n");
  ASSERT_EQ(mkdir(dir.pathOf("sub").c_str(), 0700), 0);
  // Nothing ever writes to this FIFO. A plain blocking open for reading would wait for a writer,
  // and the test would hang instead of failing.
  ASSERT_EQ(mkfifo(dir.pathOf("fifo").c_str(), 0600), 0);
  ReadBuffer buffer;
  testing::OpenedLog log;
  SystemError error = 0;
  const std::string name = GetParam().name;
  // The empty name is passed on as it is, so that open meets an empty path and not one inside the
  // directory.
  const std::string path = name.empty() || name[0] == '/' ? name : dir.pathOf(name);
  EXPECT_FALSE(log.open(path.c_str(), buffer, error));
  EXPECT_NE(error, 0);
}

// /dev/zero exists and can be read without end, so refusing it takes a look at the kind of file,
// not just a failed open.
INSTANTIATE_TEST_SUITE_P(Names, LogReaderOpenFailsTest,
                         ::testing::Values(OpenCase{"Missing", "nothing.log"},
                                           OpenCase{"Empty", ""}, OpenCase{"Directory", "sub"},
                                           OpenCase{"Fifo", "fifo"},
                                           OpenCase{"CharacterDevice", "/dev/zero"}),
                         testing::labelOf<OpenCase>);

}  // namespace
}  // namespace trovik
