# Checks that every source of the checkout keeps the checked-in .clang-format (a test of the
# suite, "build/format"):
#   cmake -DSOURCE_DIR=<checkout> -DCLANG_FORMAT=<clang-format> [-DGIT=<git>] -P cmake/check_format.cmake
# The sources are the .cpp and .h files git tracks; without git (an exported tree), those of
# every folder of the checkout that is not a build folder. scripts/test checks the files a
# working tree changed before it builds; this checks all of them, on a clean clone too.
cmake_minimum_required(VERSION 3.25)

if(NOT CLANG_FORMAT OR NOT EXISTS "${CLANG_FORMAT}")
  message(FATAL_ERROR "clang-format was not found when the build was configured; scripts/setup installs it")
endif()

set(files)
if(GIT AND EXISTS ${SOURCE_DIR}/.git)
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} ls-files -- *.cpp *.h
    OUTPUT_VARIABLE listed RESULT_VARIABLE git_failed ERROR_QUIET)
  if(NOT git_failed)
    string(REGEX REPLACE "\n$" "" listed "${listed}")
    string(REPLACE "\n" ";" listed "${listed}")
    foreach(name ${listed})
      # A file deleted in the working tree but not yet in the index.
      if(EXISTS ${SOURCE_DIR}/${name})
        list(APPEND files ${SOURCE_DIR}/${name})
      endif()
    endforeach()
  endif()
endif()
if(NOT files)
  file(GLOB entries LIST_DIRECTORIES true ${SOURCE_DIR}/*)
  foreach(entry ${entries})
    if(IS_DIRECTORY ${entry} AND NOT EXISTS ${entry}/CMakeCache.txt)
      file(GLOB_RECURSE found ${entry}/*.cpp ${entry}/*.h)
      list(APPEND files ${found})
    endif()
  endforeach()
endif()
if(NOT files)
  message(FATAL_ERROR "No sources found under ${SOURCE_DIR}")
endif()

execute_process(COMMAND ${CLANG_FORMAT} --version OUTPUT_VARIABLE version
  OUTPUT_STRIP_TRAILING_WHITESPACE)
# Run from the checkout, so that the file names it reports are the checkout's; each file takes
# its style from the .clang-format above it, the checkout's own.
set(differing)
set(chunk)
list(LENGTH files count)
math(EXPR last "${count} - 1")
foreach(index RANGE ${last})
  list(GET files ${index} file)
  file(RELATIVE_PATH name ${SOURCE_DIR} ${file})
  list(APPEND chunk ${name})
  list(LENGTH chunk size)
  if(size EQUAL 200 OR index EQUAL last)
    execute_process(COMMAND ${CLANG_FORMAT} --style=file --dry-run -Werror ${chunk}
      WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE failed ERROR_VARIABLE report
      OUTPUT_QUIET)
    if(failed)
      string(REGEX MATCHALL "[^\n]+: error: [^\n]+" errors "${report}")
      if(NOT errors)
        message(FATAL_ERROR "${CLANG_FORMAT} failed:\n${report}")
      endif()
      foreach(error ${errors})
        string(REGEX REPLACE ":[0-9]+:[0-9]+: error: .*$" "" differs "${error}")
        list(APPEND differing ${differs})
      endforeach()
    endif()
    set(chunk)
  endif()
endforeach()

if(differing)
  list(REMOVE_DUPLICATES differing)
  list(JOIN differing "\n  " text)
  message(FATAL_ERROR
    "These files differ from .clang-format (${version}); clang-format -i them:\n  ${text}")
endif()
message(STATUS "${count} sources keep .clang-format (${version})")
