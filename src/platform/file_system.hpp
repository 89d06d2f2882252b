// The ground floor: the file system behind one small seam.
//
// Every byte the tool reads or writes passes through these functions, and no
// other code names an operating-system call or includes a system header.
// Inputs open only as regular files and never block: a directory, FIFO,
// device or socket fails to open just like a missing name, so nothing a
// user can put in the working directory or the list makes a run hang. Each
// function reports failure through a SystemError, the platform's own error
// code (0 for none), so that the caller decides what a failure means and
// describeSystemError() (process.hpp) can name the reason. One form of the
// seam per platform: posix.cpp and windows.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

namespace trovik {

// The platform's error code: errno on POSIX, GetLastError() on Windows.
using SystemError = int;

// A file descriptor on POSIX, a HANDLE on Windows; kNoFile while closed.
using NativeFile = std::intptr_t;
inline constexpr NativeFile kNoFile = -1;

// Which file an open file is, whatever name reached it (a link, a path
// of its own): its volume and its number there, as the system gives them
// for the open file. Unknown where the system would not say.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t object = 0;
  bool known = false;
};

// Whether two open files may be one: unless both identities are known and
// differ, they may.
inline bool mayBeSameFile(const FileIdentity& left, const FileIdentity& right) {
  return !left.known || !right.known ||
         (left.volume == right.volume && left.object == right.object);
}

struct InputFile {
  NativeFile handle = kNoFile;
  std::uint64_t sizeAtOpen = 0;  // what the file held when it opened; it may grow or shrink
  bool readsAtOffsets = false;   // readInputFileAt() works on it (it is seekable)
  FileIdentity identity;         // as it opened
};

struct OutputFile {
  NativeFile handle = kNoFile;
};

struct ReadOutcome {
  std::size_t count = 0;  // bytes delivered; 0 with error 0 means end of file
  SystemError error = 0;  // set when the read failed; count is then 0
};

// Opens the existing regular file `name` (relative to the working directory
// unless it names another) for reading only, sharing it with other programs.
// Fails, leaving `file` closed and `error` set, for a missing or empty name,
// anything but a regular file (a symlink to one is fine), or no permission.
bool openInputFile(const char* name, InputFile& file, SystemError& error);

// Whether an open failed only for want of a free handle (the process's or
// the system's limit on open files), and so may work once another file
// is closed.
bool isOutOfFileHandles(SystemError error);

// Reads up to `capacity` bytes into `into`. Retries interrupted reads itself;
// never waits for data that is not there (a file on which a read would
// block fails with the platform's error, EAGAIN on POSIX).
ReadOutcome readInputFile(InputFile& file, char* into, std::size_t capacity);

// Reads up to `capacity` bytes from byte `offset` of the file into `into`,
// as readInputFile() does, without moving or using the file's own position:
// several threads may read one file at once this way. A count short of
// `capacity` means only that no more was there then.
ReadOutcome readInputFileAt(const InputFile& file, std::uint64_t offset, char* into,
                            std::size_t capacity);

// Releases an open input file; does nothing on a closed one.
void closeInputFile(InputFile& file);

// Creates `name` or empties it, for writing only, sharing it with other
// programs. Fails, leaving `file` closed and `error` set, when the file
// cannot be created or emptied; never waits for a reader of a FIFO.
bool createOutputFile(const char* name, OutputFile& file, SystemError& error);

// Hands all `count` bytes to the file; returns 0, or the error that stopped
// it. A write that would raise a signal (a closed pipe, a file-size limit)
// comes back as an error, never as a killed process (see prepareProcess).
SystemError writeOutputFile(OutputFile& file, const char* bytes, std::size_t count);

// The identity of an open output file; unknown when the system will not
// give it.
FileIdentity identityOf(const OutputFile& file);

// Closes an open output file; returns the error the close reported, if any.
SystemError closeOutputFile(OutputFile& file);

}  // namespace trovik
