// Test helper for the Windows build: opens a file the way another program
// might, without sharing read access, and holds it until a stop file
// appears (or a minute passes). Writes "<file>.held" once it holds it.
// Usage: hold_file.exe FILE STOPFILE
#include <windows.h>

#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    return 2;
  }
  const HANDLE held = CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (held == INVALID_HANDLE_VALUE) {
    return 1;
  }
  const std::string marker = std::string(argv[1]) + ".held";
  const HANDLE markerFile = CreateFileA(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
  CloseHandle(markerFile);
  for (int waited = 0; waited < 600; ++waited) {
    if (GetFileAttributesA(argv[2]) != INVALID_FILE_ATTRIBUTES) {
      break;
    }
    Sleep(100);
  }
  CloseHandle(held);
  return 0;
}
