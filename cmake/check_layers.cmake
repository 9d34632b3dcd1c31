# Checks that each library of the app, the host and the stand-in server includes only the
# libraries it links, and that every source of theirs is built (a test of the suite,
# "build/layers"):
#   cmake -DSOURCE_DIR=<checkout> -DRULES=<build>/layer_rules.cmake -P cmake/check_layers.cmake
# The static libraries cannot tell: an undefined symbol of one is found in whatever the
# program links, so a kit file that included the store would build and link. Nor can the
# compiler: every library has the whole of app/ on its include path, and Qt's include root
# lets the core reach <QtWidgets/QWidget> although its precompiled header holds no widgets.
#
# RULES is written by cmake/layer_rules.cmake from the targets' sources and links. For each
# library <id> of `layers`:
#   layer_<id>_name        its folder, as includes name it (base, features/chat, main, host)
#   layer_<id>_files       the folders its sources are compiled from (app/core, app/core/api):
#                          their own .h, .cpp and .inc files, not those of folders below
#   layer_<id>_allowed     the folders its files may include from
#   layer_<id>_widgets     whether it may include Qt's widget modules (the kit and above)
#   layer_<id>_exceptions  headers of other folders it may include all the same
#
# An include, quoted or in angle brackets, names a folder of the checkout when its first part
# is a folder of app/ or of the checkout's top (features/<f> for a feature): that folder must
# be allowed. An include without a folder is the file's own folder's or a generated header's;
# one by a relative path ("../", "./"), which could climb out of its folder, is refused, and
# so is a file of app/, messaging/, host/ or devserver/ that belongs to no library: a source in
# a folder no target compiles from (features/chat/ui/x.cpp) would be written and never built.
cmake_minimum_required(VERSION 3.25)

if(NOT RULES OR NOT EXISTS "${RULES}")
  message(FATAL_ERROR "RULES names no file: configuring the build writes <build>/layer_rules.cmake")
endif()
include(${RULES})

# The folders an include can name in this checkout: the libraries' and every other one.
set(project_folders)
foreach(layer ${layers})
  string(REGEX REPLACE "/.*$" "" top "${layer_${layer}_name}")
  list(APPEND project_folders ${top})
endforeach()
file(GLOB entries LIST_DIRECTORIES true ${SOURCE_DIR}/* ${SOURCE_DIR}/app/*)
foreach(entry ${entries})
  if(IS_DIRECTORY ${entry})
    get_filename_component(name ${entry} NAME)
    list(APPEND project_folders ${name})
  endif()
endforeach()
# Qt's widget modules, whose headers a library below the kit must not reach.
set(widget_modules "^(QtWidgets|QtSvg|QtSvgWidgets|QtPdfWidgets|QtMultimediaWidgets|QtOpenGLWidgets|QtPrintSupport)$")

set(failures)
set(checked)
foreach(layer ${layers})
  set(globs)
  foreach(dir ${layer_${layer}_files})
    list(APPEND globs ${SOURCE_DIR}/${dir}/*.h ${SOURCE_DIR}/${dir}/*.cpp ${SOURCE_DIR}/${dir}/*.inc)
  endforeach()
  set(files)
  if(globs)
    file(GLOB files ${globs})
  endif()
  list(APPEND checked ${files})
  set(allowed ${layer_${layer}_allowed})
  list(JOIN allowed ", " allowed_text)
  foreach(file ${files})
    file(RELATIVE_PATH name ${SOURCE_DIR} ${file})
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]+[\">]")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">].*$" "\\1" path "${line}")
      if(path MATCHES "(^|/)\\.\\.?/")
        list(APPEND failures "${name} includes ${path} (includes name the folder from the top)")
        continue()
      endif()
      if(NOT path MATCHES "/")
        continue()
      endif()
      string(REGEX REPLACE "/.*$" "" top "${path}")
      if(top MATCHES "${widget_modules}")
        if(NOT layer_${layer}_widgets)
          list(APPEND failures
            "${name} includes ${path} (a widget module, below the kit: ${layer_${layer}_name} links no varnel_ui)")
        endif()
        continue()
      endif()
      if(NOT top IN_LIST project_folders OR path IN_LIST layer_${layer}_exceptions)
        continue()
      endif()
      set(folder ${top})
      if(top STREQUAL "features" AND path MATCHES "^features/([^/]+)/")
        set(folder features/${CMAKE_MATCH_1})
      endif()
      if(NOT folder IN_LIST allowed)
        list(APPEND failures
          "${name} includes ${path} (${layer_${layer}_name} may include ${allowed_text}: it links no library of ${folder})")
      endif()
    endforeach()
  endforeach()
endforeach()

# Every file of the app, the host and the stand-in is some library's.
set(all)
foreach(top app messaging host devserver)
  file(GLOB_RECURSE found ${SOURCE_DIR}/${top}/*.h ${SOURCE_DIR}/${top}/*.cpp ${SOURCE_DIR}/${top}/*.inc)
  list(APPEND all ${found})
endforeach()
if(checked)
  list(REMOVE_ITEM all ${checked})
endif()
foreach(file ${all})
  file(RELATIVE_PATH name ${SOURCE_DIR} ${file})
  list(APPEND failures "${name} belongs to no library (no target compiles the sources of its folder)")
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "Includes across the layers:\n  ${text}")
endif()
message(STATUS "Each library includes only the libraries it links, and every source is built")
