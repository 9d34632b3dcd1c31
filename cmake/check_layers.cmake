# Checks that each layer of the app includes only the layers below it (a test of the suite,
# "build/layers"): cmake -DSOURCE_DIR=<checkout> -P cmake/check_layers.cmake
# The static libraries cannot tell: an undefined symbol of one is found in whatever the
# program links, so a kit file that included the store would build and link.
#
# For each folder under app/, the folders its files may include from ("<folder>/..."); an
# include without a folder (a generated header) is always allowed. A listed file is an
# exception that includes a header only, no code.
cmake_minimum_required(VERSION 3.25)

set(layer_base base messaging)
set(layer_platform base platform)
set(layer_platform_exceptions core/models/user_models.h) # a record in a seam's signature
set(layer_l10n base l10n)
set(layer_ui base l10n platform ui)
set(layer_core base platform core messaging)

set(failures)
foreach(layer base platform l10n ui core)
  file(GLOB_RECURSE files ${SOURCE_DIR}/app/${layer}/*.h ${SOURCE_DIR}/app/${layer}/*.cpp
    ${SOURCE_DIR}/app/${layer}/*.inc)
  foreach(file ${files})
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+/[^\"]+\"")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" path "${line}")
      string(REGEX REPLACE "/.*$" "" folder "${path}")
      if(NOT folder IN_LIST layer_${layer} AND NOT path IN_LIST layer_${layer}_exceptions)
        file(RELATIVE_PATH name ${SOURCE_DIR} ${file})
        list(JOIN layer_${layer} ", " allowed)
        list(APPEND failures "${name} includes ${path} (app/${layer} may include ${allowed})")
      endif()
    endforeach()
  endforeach()
endforeach()

# No file of the app includes the host's.
file(GLOB_RECURSE files ${SOURCE_DIR}/app/*.h ${SOURCE_DIR}/app/*.cpp)
foreach(file ${files})
  file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"host/")
  if(includes)
    file(RELATIVE_PATH name ${SOURCE_DIR} ${file})
    list(APPEND failures "${name} includes a file of the host")
  endif()
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "Includes across the layers:\n  ${text}")
endif()
message(STATUS "The layers include only the layers below them")
