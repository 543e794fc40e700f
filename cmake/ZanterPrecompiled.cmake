# Precompiled headers: the Qt, GoogleTest and standard headers that nearly
# every file includes are parsed once per build instead of once per file,
# which is about half the compile time of a fresh build.
#
# Three groups, each sharing one precompiled header: the targets of tests/,
# with the shared test main; the window targets (a form among their sources,
# or app/); and every other target that links the platform layer, with the
# platform layer itself, which gets Qt Core and the standard library only, so
# that no logic unit compiles with a window header it did not include. The
# compiler reuses a precompiled header only where every macro defined when it
# was made is defined the same way: each group's first target has the fewest
# (the test main, zanter_platform), and all of a group see the same Qt modules.
#
# Off by default: through a precompiled header GCC 12 reports false
# array-bounds warnings in inlined standard-library code, and the normal build
# keeps every warning an error. The sanitizer build of scripts/test.sh, whose
# warnings are not errors, turns it on.
option(ZANTER_PRECOMPILED_HEADERS "Precompile the common headers" OFF)

set(zanter_precompiled_std
  <algorithm> <cstdint> <cstring> <functional> <map> <memory> <optional> <string> <vector>)
set(zanter_precompiled_core
  ${zanter_precompiled_std} <QByteArray> <QDir> <QFile> <QFileInfo> <QString> <QTimer>)
set(zanter_precompiled_windows ${zanter_precompiled_core} <QApplication> <QDialog> <QWidget>)
set(zanter_precompiled_tests
  ${zanter_precompiled_windows} <gtest/gtest.h> <gmock/gmock.h> <random> <QTemporaryDir>)

# Every target defined in dir and the folders below it.
function(zanter_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    zanter_targets_below(${sub} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The targets of ours that target links, directly or through others.
function(zanter_linked_targets target out)
  set(pending ${target})
  set(seen "")
  while(NOT pending STREQUAL "")
    list(POP_FRONT pending t)
    if(NOT TARGET ${t} OR t IN_LIST seen)
      continue()
    endif()
    get_target_property(imported ${t} IMPORTED)
    if(imported)
      continue()
    endif()
    list(APPEND seen ${t})
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(libs ${t} ${property})
      if(libs)
        list(TRANSFORM libs REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1")
        list(APPEND pending ${libs})
      endif()
    endforeach()
  endwhile()
  list(REMOVE_ITEM seen ${target})
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# The group of target: tests, windows, core, or nothing.
function(zanter_precompiled_group target out)
  set(group "")
  get_target_property(type ${target} TYPE)
  if(type STREQUAL STATIC_LIBRARY OR type STREQUAL EXECUTABLE)
    get_target_property(sources ${target} SOURCES)
    get_target_property(dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH dir ${PROJECT_SOURCE_DIR} ${dir})
    list(FILTER sources INCLUDE REGEX "\\.ui$")
    zanter_linked_targets(${target} linked)
    if(dir MATCHES "^tests(/|$)")
      set(group tests)
    elseif(sources OR dir MATCHES "^app(/|$)")
      set(group windows)
    elseif(target STREQUAL zanter_platform OR zanter_platform IN_LIST linked)
      set(group core)
    endif()
  endif()
  set(${out} ${group} PARENT_SCOPE)
endfunction()

function(zanter_precompile_headers)
  zanter_targets_below(${PROJECT_SOURCE_DIR} targets)
  set(groups tests windows core)
  foreach(group IN LISTS groups)
    set(members_${group} "")
  endforeach()
  foreach(target IN LISTS targets)
    zanter_precompiled_group(${target} group)
    if(group)
      list(APPEND members_${group} ${target})
    endif()
  endforeach()
  # Each group's header is made with a target that links no other target of
  # the group: the others then wait for it without waiting for themselves.
  set(owner_tests zanter_test_main)
  set(owner_core zanter_platform)
  foreach(target IN LISTS members_windows)
    zanter_linked_targets(${target} linked)
    set(links_windows FALSE)
    foreach(other IN LISTS members_windows)
      if(other IN_LIST linked)
        set(links_windows TRUE)
      endif()
    endforeach()
    if(NOT links_windows)
      set(owner_windows ${target})
      break()
    endif()
  endforeach()
  foreach(group IN LISTS groups)
    foreach(target IN LISTS members_${group})
      if(target STREQUAL owner_${group})
        target_precompile_headers(${target} PRIVATE ${zanter_precompiled_${group}})
      else()
        target_precompile_headers(${target} REUSE_FROM ${owner_${group}})
      endif()
    endforeach()
  endforeach()
endfunction()

if(ZANTER_PRECOMPILED_HEADERS)
  zanter_precompile_headers()
endif()
