// A scratch directory per test, removed with everything in it afterwards.
#pragma once

#include <string>

namespace trovik::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return root; }
  std::string pathOf(const std::string& name) const { return root + "/" + name; }

  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;

 private:
  std::string root;
};

// The whole content of the file at `path`.
std::string readFile(const std::string& path);

// Every "\n" in `text` as "\r\n": the report's form of a text.
std::string withCrLf(const std::string& text);

}  // namespace trovik::testing
