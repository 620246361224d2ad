#!/bin/sh
# Stands in for VS Code's code.cmd: records how it was called.
printf '%s\n' "code.cmd $*" >> "${VELK_FAKE_LOG:-/dev/null}"
