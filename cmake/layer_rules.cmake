# The rules of the layers test (cmake/check_layers.cmake), taken from the targets themselves, so
# that the two cannot drift: the files of each library include only from its own folder and from
# the folders of the libraries it links, directly or through them; below the kit (what links no
# varnel_ui) they include no widget module of Qt. A library's files are those of the folders its
# sources are compiled from, one level each: a source in a folder below them is built by nobody,
# and the check says so. The host and the stand-in server are layers of their own: the host
# talks to the app only through the channel messaging, the stand-in to nothing of ours.
# Included by the top CMakeLists.txt once every target is declared.
function(varnel_layer_folder target out)
  if(target STREQUAL "app")
    set(folder main)
  elseif(target MATCHES "^varnel_feature_(.+)$")
    set(folder features/${CMAKE_MATCH_1})
  elseif(target MATCHES "^varnel_(host|devserver)_lib$")
    set(folder ${CMAKE_MATCH_1})
  else()
    string(REGEX REPLACE "^varnel_" "" folder ${target})
  endif()
  set(${out} ${folder} PARENT_SCOPE)
endfunction()

function(varnel_linked_targets target out)
  get_target_property(direct ${target} LINK_LIBRARIES)
  set(found)
  set(pending ${direct})
  while(pending)
    list(POP_FRONT pending dep)
    if(dep MATCHES "^varnel_" AND TARGET ${dep} AND NOT dep IN_LIST found)
      list(APPEND found ${dep})
      get_target_property(more ${dep} INTERFACE_LINK_LIBRARIES)
      if(more)
        list(APPEND pending ${more})
      endif()
    endif()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# The folders (from the checkout's top) that the targets compile sources from.
function(varnel_source_folders out)
  set(folders)
  foreach(target ${ARGN})
    get_target_property(sources ${target} SOURCES)
    get_target_property(dir ${target} SOURCE_DIR)
    foreach(source ${sources})
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} NORMALIZE OUTPUT_VARIABLE file)
      cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${file}" NORMALIZE generated)
      cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${file}" NORMALIZE ours)
      if(ours AND NOT generated)
        cmake_path(GET file PARENT_PATH parent)
        file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${parent})
        list(APPEND folders ${folder})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES folders)
  list(SORT folders)
  set(${out} ${folders} PARENT_SCOPE)
endfunction()

set(rules "# Written by cmake/layer_rules.cmake from the targets' sources and links.\n")
set(layer_ids)
foreach(target varnel_messaging varnel_base varnel_platform varnel_l10n varnel_core varnel_ui
    varnel_shared ${VARNEL_FEATURE_LIBS} varnel_root app varnel_host_lib varnel_devserver_lib)
  varnel_layer_folder(${target} folder)
  string(MAKE_C_IDENTIFIER ${folder} id)
  list(APPEND layer_ids ${id})
  varnel_linked_targets(${target} linked)
  set(allowed)
  set(widgets FALSE)
  foreach(dep ${target} ${linked})
    varnel_layer_folder(${dep} dep_folder)
    list(APPEND allowed ${dep_folder})
    # The kit and what links it; the host's main window is a widget of its own.
    if(dep STREQUAL "varnel_ui" OR dep STREQUAL "varnel_host_lib")
      set(widgets TRUE)
    endif()
  endforeach()
  list(REMOVE_ITEM allowed main)
  # The programs beside each library: the host's main.cpp and varnel-devserver's.
  set(built ${target})
  if(target STREQUAL "varnel_host_lib")
    list(APPEND built varnel_diruzada)
  elseif(target STREQUAL "varnel_devserver_lib")
    list(APPEND built varnel-devserver)
  endif()
  varnel_source_folders(files ${built})
  get_target_property(exceptions ${target} VARNEL_LAYER_EXCEPTIONS)
  if(NOT exceptions)
    set(exceptions)
  endif()
  string(APPEND rules "set(layer_${id}_name ${folder})\n"
    "set(layer_${id}_files ${files})\n"
    "set(layer_${id}_allowed ${allowed})\n"
    "set(layer_${id}_widgets ${widgets})\n"
    "set(layer_${id}_exceptions ${exceptions})\n")
endforeach()
string(APPEND rules "set(layers ${layer_ids})\n")
file(WRITE ${CMAKE_BINARY_DIR}/layer_rules.cmake "${rules}")
