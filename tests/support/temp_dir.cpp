/*
 * Makes a uniquely named directory, writes and reads whole files in it byte for byte, and deletes
 * the tree on destruction.
 */
#include "support/temp_dir.hpp"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace trovik::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "trovik-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so `pattern` must be writable and afterwards holds the real
  // path.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  root = pattern;
}

TempDir::~TempDir() {
  // With an error code, a failed removal does not throw out of the destructor, which would end the
  // process.
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
}

void TempDir::write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(pathOf(name), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Catches a failed open too, which leaves the stream failed.
  if (!out) {
    throw std::runtime_error("cannot write " + pathOf(name));
  }
}

std::string TempDir::read(const std::string& name) const {
  return readFile(pathOf(name));
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::runtime_error("cannot read " + path);
  }
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string withCrLf(const std::string& text) {
  std::string result;
  for (const char byte : text) {
    // An existing CR is not looked for: "a\r\n" becomes "a\r\r\n".
    if (byte == '\n') {
      result += '\r';
    }
    result += byte;
  }
  return result;
}

}  // namespace trovik::testing
