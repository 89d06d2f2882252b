// One chunk of a log: the part of a log that one worker reads when a log is
// read on several threads, turned into sale records.
//
// A log is cut into chunks of bytes [begin, end). A line belongs to the
// chunk in which it starts: chunk 0 owns the line at byte 0, and every
// other chunk owns the lines that start after an LF at or after its byte
// begin - 1 and before its end. The owner of a line reads on past the
// chunk's end to that line's LF, so the 199-byte pieces, a CR LF across the
// edge and a NUL inside the line come out as in one straight read of the
// log, and so every sale record is the one that read would give. A line
// without "] " carries the buyer of whatever came before it, which only
// the tallies know; its record says so (see sale_record.hpp).
#pragma once

#include <cstdint>

#include "common/sale_record.hpp"
#include "input/byte_classes.hpp"
#include "input/log_reader.hpp"
#include "input/text_source.hpp"
#include "platform/file_system.hpp"

namespace trovik {

// `end` for a chunk that is the whole log, read straight from where the
// file stands, as a single thread would.
inline constexpr std::uint64_t kWholeLog = UINT64_MAX;

struct ChunkBounds {
  std::uint64_t begin = 0;
  std::uint64_t end = kWholeLog;
};

struct ChunkOutcome {
  // The text of the log ended in this chunk (end of file, Ctrl-Z or a
  // failed read): no later chunk of the log counts.
  bool endsLog = false;
  SystemError error = 0;  // the failed read that ended the text, or 0
};

// Reads the lines that chunk `bounds` of the open log `file` owns, and adds
// a record to `records` for each sale line among them, in order. Reads
// through `readBuffer` and `spare`, which belong to the calling worker, with
// the byte classes in `form` (one that bestByteClassForm() allows).
ChunkOutcome readChunk(const InputFile& file, ChunkBounds bounds, ReadBuffer& readBuffer,
                       LineBuffer& spare, SaleRecordWriter& records, ByteClassForm form);

}  // namespace trovik
