// A whole run over any list file and up to three logs, in a scratch
// directory. The input is split at the byte sequence "\n--\n" into the
// list and the logs "a", "b" and "c"; a '/' in the list becomes '_' so that
// every name stays inside the scratch directory. What must always hold:
// the run ends; "output.txt" begins with the banner and ends with the
// summary, "Items" and one line per item the summary counted; every line
// ends with CR LF. Each input is run twice: on the workers of this build's
// shape, and with a thread that fails to start (the first or the second,
// by the input's size), so that the run falls back to one thread; both
// must leave the same report, byte for byte.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "driver/run.hpp"
#include "platform/posix_system_calls.hpp"

namespace {

[[noreturn]] void fail(const char* what) {
  static_cast<void>(std::fputs(what, stderr));
  std::abort();
}

std::vector<std::string> splitParts(const std::string& input) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (parts.size() < 3) {
    const std::size_t separator = input.find("\n--\n", start);
    if (separator == std::string::npos) {
      break;
    }
    parts.push_back(input.substr(start, separator - start));
    start = separator + 4;
  }
  parts.push_back(input.substr(start));
  return parts;
}

void writeFile(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

constexpr const char* kRunFiles[] = {"loglist.txt", "a", "b", "c", "output.txt"};

std::string& scratchDirectory() {
  static std::string path;
  return path;
}

// Removes the run's files and the scratch directory when the fuzzer exits.
void removeScratchDirectory() {
  for (const char* name : kRunFiles) {
    static_cast<void>(std::remove(name));
  }
  static_cast<void>(chdir("/"));
  static_cast<void>(rmdir(scratchDirectory().c_str()));
}

void enterScratchDirectory() {
  if (!scratchDirectory().empty()) {
    return;
  }
  std::string path = "/tmp/trovik-fuzz-run-XXXXXX";
  if (mkdtemp(path.data()) == nullptr || chdir(path.c_str()) != 0) {
    fail("cannot make the scratch directory\n");
  }
  scratchDirectory() = path;
  static_cast<void>(std::atexit(removeScratchDirectory));
}

void checkReport(const std::string& report) {
  const std::string banner = "Hiya - Vorlane's Trovik log parser, version 0.0\r\n";
  if (report.compare(0, banner.size(), banner) != 0) {
    fail("the report does not begin with the banner\n");
  }
  for (std::size_t at = report.find('\n'); at != std::string::npos;
       at = report.find('\n', at + 1)) {
    if (at == 0 || report[at - 1] != '\r') {
      fail("a line does not end with CR LF\n");
    }
  }
  if (report.size() < 2 || report.compare(report.size() - 2, 2, "\r\n") != 0) {
    fail("the report does not end with CR LF\n");
  }
  // The summary is found from its start: no line before it can hold its
  // texts (names have no spaces), while an item line can, since a log may
  // be the report itself, read back.
  const std::size_t start = report.find("\r\n\r\nTotal PP gross: ");
  const std::string itemsLabel = "\r\nTotal different items sold: ";
  const std::size_t label =
      start == std::string::npos ? std::string::npos : report.find(itemsLabel, start);
  const std::size_t heading =
      label == std::string::npos ? std::string::npos : report.find("\r\n\r\nItems\r\n", label);
  if (heading == std::string::npos) {
    fail("the summary is missing\n");
  }
  const long items = std::strtol(report.c_str() + label + itemsLabel.size(), nullptr, 10);
  const std::string itemLines = report.substr(heading + 11);
  if (std::count(itemLines.begin(), itemLines.end(), '\n') != items) {
    fail("the item lines do not match the item count\n");
  }
}

// Thread starts to let through before one fails; -1: none fails.
int threadStartsBeforeFailure = -1;

int threadCreateFailingOnce(pthread_t* thread, const pthread_attr_t* attributes,
                            void* (*body)(void*), void* context) {
  if (threadStartsBeforeFailure >= 0 && threadStartsBeforeFailure-- == 0) {
    return EAGAIN;
  }
  return trovik::realPosixSystemCalls().threadCreate(thread, attributes, body, context);
}

std::string reportOfRun(int startsBeforeFailure) {
  threadStartsBeforeFailure = startsBeforeFailure;
  trovik::posixSystemCalls().threadCreate = threadCreateFailingOnce;
  static_cast<void>(trovik::runInWorkingDirectory());
  trovik::posixSystemCalls() = trovik::realPosixSystemCalls();
  std::string report = readFile("output.txt");
  checkReport(report);
  return report;
}

}  // namespace

// The entry point libFuzzer calls; its name is fixed by libFuzzer.
extern "C" int LLVMFuzzerTestOneInput(  // NOLINT(readability-identifier-naming)
    const std::uint8_t* data, std::size_t size) {
  enterScratchDirectory();
  std::vector<std::string> parts =
      splitParts(std::string(reinterpret_cast<const char*>(data), size));
  std::replace(parts[0].begin(), parts[0].end(), '/', '_');
  for (const char* name : kRunFiles) {
    static_cast<void>(std::remove(name));
  }
  writeFile("loglist.txt", parts[0]);
  const char* const logNames[] = {"a", "b", "c"};
  for (std::size_t log = 1; log < parts.size(); ++log) {
    writeFile(logNames[log - 1], parts[log]);
  }
  const std::string onWorkers = reportOfRun(-1);
  if (reportOfRun(static_cast<int>(size % 2)) != onWorkers) {
    fail("the run that fell back to one thread wrote another report\n");
  }
  return 0;
}
