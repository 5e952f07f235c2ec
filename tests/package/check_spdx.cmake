# SPDX-License-Identifier: Apache-2.0
# Fails when a source of the given folders has no SPDX licence line among
# its first three lines (run as `cmake -P`):
#   -DSOURCE=... -DFOLDERS=a;b;... -DFILES=x;y;...
# Data is left out: fuzz corpora and regressions, the committed digest,
# pictures, JSON (which has no comments), Debian's copyright and changelog
# (formats of their own).
set(missing "")
set(checked 0)
set(candidates "")
foreach(folder IN LISTS FOLDERS)
  file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE "${SOURCE}" "${SOURCE}/${folder}/*")
  list(APPEND candidates ${found})
endforeach()
list(APPEND candidates ${FILES})
foreach(file IN LISTS candidates)
  if(file MATCHES "^fuzz/(corpus|regressions)/|\\.(expected|png|h2m|json)$|^cmake/debian/|/node_modules/")
    continue()
  endif()
  file(STRINGS "${SOURCE}/${file}" head LIMIT_COUNT 3)
  math(EXPR checked "${checked} + 1")
  if(NOT head MATCHES "SPDX-License-Identifier: Apache-2\\.0")
    list(APPEND missing "${file}")
  endif()
endforeach()
if(missing)
  list(JOIN missing "\n  " listing)
  message(FATAL_ERROR "no SPDX-License-Identifier line in:\n  ${listing}")
endif()
message(STATUS "${checked} files, each with its SPDX line")
