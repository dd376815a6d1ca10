# Run at every build (cmake -P): writes the version of this build, the
# project version with `git describe` of the checkout appended, and the date
# of its last commit. Files are rewritten only when their text changes, so
# an unchanged checkout rebuilds nothing.
#   -DSOURCE_DIR=... -DOUT_DIR=... -DPROJECT_VERSION=...
#   -DMAINTAINER=... -DCHANGELOG_TEMPLATE=...

set(describe "")
set(commit_date "")
find_program(GIT_PROGRAM git)
if(GIT_PROGRAM AND EXISTS "${SOURCE_DIR}/.git")
  execute_process(COMMAND "${GIT_PROGRAM}" -C "${SOURCE_DIR}" describe --always --dirty
    OUTPUT_VARIABLE describe OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE describe_failed ERROR_QUIET)
  execute_process(COMMAND "${GIT_PROGRAM}" -C "${SOURCE_DIR}" log -1 --format=%ct
    OUTPUT_VARIABLE commit_date OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE date_failed ERROR_QUIET)
  if(describe_failed)
    set(describe "")
  endif()
  if(date_failed)
    set(commit_date "")
  endif()
endif()

# A build of the release tag itself is that release; any other checkout
# carries its describe text after a "+". Hyphens become dots so that the one
# version string is also a valid version of a Debian native package.
set(version "${PROJECT_VERSION}")
if(describe AND NOT describe STREQUAL "v${PROJECT_VERSION}")
  string(REPLACE "-" "." suffix "${describe}")
  set(version "${PROJECT_VERSION}+${suffix}")
endif()

# The date of the last commit keeps rebuilds of one checkout identical;
# outside a checkout SOURCE_DATE_EPOCH, else today, serves.
if(commit_date)
  set(ENV{SOURCE_DATE_EPOCH} "${commit_date}")
endif()
string(TIMESTAMP release_date "%Y-%m-%d" UTC)
string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)

function(write_if_changed path text)
  if(EXISTS "${path}")
    file(READ "${path}" old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE "${path}.tmp" "${text}")
  file(RENAME "${path}.tmp" "${path}")
endfunction()

file(MAKE_DIRECTORY "${OUT_DIR}")
write_if_changed("${OUT_DIR}/vantel_version.h"
"#pragma once
// Written by the build (cmake/write_version.cmake).
#define VANTEL_VERSION \"${version}\"
#define VANTEL_RELEASE_DATE \"${release_date}\"
")
# For cpack, which packages what the last build made.
write_if_changed("${OUT_DIR}/version.cmake"
"set(VANTEL_VERSION \"${version}\")
")

# The Debian changelog, its latest entry at this version.
set(VANTEL_VERSION "${version}")
set(VANTEL_MAINTAINER "${MAINTAINER}")
set(VANTEL_CHANGELOG_DATE "${changelog_date}")
configure_file("${CHANGELOG_TEMPLATE}" "${OUT_DIR}/changelog.new" @ONLY)
file(READ "${OUT_DIR}/changelog.new" changelog)
file(REMOVE "${OUT_DIR}/changelog.new")
if(EXISTS "${OUT_DIR}/changelog")
  file(READ "${OUT_DIR}/changelog" old_changelog)
else()
  set(old_changelog "")
endif()
if(NOT old_changelog STREQUAL changelog OR NOT EXISTS "${OUT_DIR}/changelog.gz")
  write_if_changed("${OUT_DIR}/changelog" "${changelog}")
  execute_process(COMMAND gzip -9nf "${OUT_DIR}/changelog" -c
    OUTPUT_FILE "${OUT_DIR}/changelog.gz" RESULT_VARIABLE gzip_failed)
  if(gzip_failed)
    message(FATAL_ERROR "gzip of the changelog failed")
  endif()
endif()
