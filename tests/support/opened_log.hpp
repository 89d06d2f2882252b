// A log opened by name and read by a LogReader from its first byte, as the
// tool reads a log on one thread; closed when it goes.
#pragma once

#include "input/log_reader.hpp"
#include "input/text_source.hpp"
#include "platform/file_system.hpp"

namespace trovik::testing {

struct OpenedLog {
  OpenedLog() = default;
  OpenedLog(const OpenedLog&) = delete;
  OpenedLog& operator=(const OpenedLog&) = delete;
  ~OpenedLog() { closeInputFile(file); }

  // Opens `name` and starts `reader` on it, through `buffer`; false, with
  // `error` set, when it opens no regular file.
  bool open(const char* name, ReadBuffer& buffer, SystemError& error) {
    if (!openInputFile(name, file, error)) {
      return false;
    }
    reader.startOn(file, buffer, 0, false, 0);
    return true;
  }

  InputFile file;
  LogReader reader;
};

}  // namespace trovik::testing
