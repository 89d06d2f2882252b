#!/usr/bin/env bash
# Formats every C++ file of the project in place with clang-format and the
# project's .clang-format, as scripts/lint.sh checks them.
# Usage: scripts/format.sh
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.cpp' '*.hpp' | xargs -0 clang-format -i
