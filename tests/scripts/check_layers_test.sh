#!/usr/bin/env bash
# usage: check_layers_test.sh <source root>
#
# The layer check passes the tree as it is, and fails on each kind of arrow
# that points up once it is planted into a copy of the tree. The planted files
# bring their own targets along, so that the cases hold whatever the real
# units are called.
set -euo pipefail
source_root=$(cd "$1" && pwd)
check=$source_root/scripts/check_layers.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The sources without their build trees.
mkdir "$work/clean"
for entry in "$source_root"/*; do
  [ -e "$entry/CMakeCache.txt" ] || cp -r "$entry" "$work/clean/"
done

plant() {  # file, lines: appends the lines to the file, made when missing
  local file=$1
  shift
  mkdir -p "${file%/*}"
  printf '%s\n' "$@" >>"$file"
}
header() {  # file: an empty header
  plant "$1" '#pragma once'
}
form() {  # unit: a window unit, with its form
  header "$1.h"
  plant "$1.cpp" "#include \"$1.h\"" "#include \"ui_${1##*/}.h\"" '#include <QDialog>'
  plant "$1.ui" '<ui version="4.0"/>'
}

failed=0
# Plants what the function names into a fresh copy and runs the check on it:
# it must print the expected text and fail, or pass when none is expected.
expect() {  # what, expected text or "", planting function
  local what=$1 expected=$2 planting=$3 out rc=0
  rm -rf "$work/tree"
  cp -r "$work/clean" "$work/tree"
  (cd "$work/tree" && $planting)
  out=$(bash "$check" "$work/tree" 2>&1) || rc=$?
  if [ -z "$expected" ]; then
    [ $rc = 0 ] && return
    echo "FAILED: $what: the check failed:"
  elif [ $rc = 0 ]; then
    echo "FAILED: $what: the check passed"
  elif [ $rc = 1 ] && grep -qF -- "$expected" <<<"$out"; then
    return
  else
    echo "FAILED: $what: the check did not say '$expected' (exit $rc):"
  fi
  echo "$out"
  failed=1
}

nothing() { :; }
expect "the tree as it is" "" nothing

upward_include() {
  header update/planted.h
  plant tools/planted.cpp '#include "update/planted.h"'
}
expect "an upward include" "tools/planted.cpp: layer tools includes update/planted.h" upward_include

relative_include() {
  header update/planted.h
  plant text/planted.cpp '#include "../update/planted.h"'
}
expect "a relative upward include" "text/planted.cpp: layer text includes update/planted.h" \
  relative_include

angle_include() {
  header catalogues/planted.h
  plant link/planted.cpp '  #  include <catalogues/planted.h>'
}
expect "an upward include in angle brackets" "link/planted.cpp: layer link includes catalogues/planted.h" \
  angle_include

include_path() {
  header update/planted.h
  plant tools/CMakeLists.txt 'add_library(zanter_planted STATIC planted.cpp)' \
    'target_include_directories(zanter_planted PRIVATE ../update)'
  plant tools/planted.cpp '#include "planted.h"'
}
expect "an include through an include path of its own" \
  'tools/planted.cpp: includes "planted.h", found neither beside it nor from the root' include_path

upward_link() {
  plant update/CMakeLists.txt 'add_library(zanter_planted_upper STATIC planted.cpp)'
  plant text/CMakeLists.txt 'add_library(zanter_planted STATIC planted.cpp)' \
    'target_link_libraries(zanter_planted # the upper floor' '  PRIVATE' '  zanter_planted_upper)'
}
expect "an upward link" "zanter_planted (text) links zanter_planted_upper (update)" upward_link

generated_form() {
  plant sim/planted.cpp '#include "ui_planted_form.h"'
}
expect "a generated form in a logic unit" \
  "sim/planted.cpp: a logic unit includes the window header ui_planted_form.h" generated_form

widgets_header() {
  plant link/planted.h '#include <QtWidgets/QWidget>'
  plant text/planted.h '#include <QDialog>'
}
expect "a Qt Widgets header in a logic unit" \
  "link/planted.h: a logic unit includes the window header QtWidgets/QWidget" widgets_header
expect "a Qt Widgets header in a logic unit" \
  "text/planted.h: a logic unit includes the window header QDialog" widgets_header

window_unit_header() {
  form timedata/planted_form
  plant timedata/planted.cpp '#include "timedata/planted_form.h"'
}
expect "a window unit's header in a logic unit" \
  "timedata/planted.cpp: a logic unit includes the window header timedata/planted_form.h" \
  window_unit_header

# Two headers of a window target without a form of their own: the first
# includes the second, which includes Qt Widgets.
window_header_within() {
  form timedata/planted_form
  plant timedata/planted_parts.h '#include <QTableView>'
  plant timedata/planted_view.h '#include "timedata/planted_parts.h"'
  plant timedata/CMakeLists.txt 'add_library(zanter_planted_windows STATIC planted_form.cpp' \
    '  planted_form.ui planted_parts.cpp)' 'target_sources(zanter_planted_windows PRIVATE planted_view.cpp)'
  plant timedata/planted.cpp '#include "planted_view.h"'
}
expect "a window header reached through other headers" \
  "timedata/planted.cpp: a logic unit includes the window header timedata/planted_view.h (it includes timedata/planted_parts.h)" \
  window_header_within

widgets_link() {
  plant link/CMakeLists.txt 'add_library(zanter_planted STATIC planted.cpp)' \
    'target_link_libraries(zanter_planted PUBLIC Qt6::Widgets)'
}
expect "a logic target linking Qt Widgets" "logic target zanter_planted links Qt6::Widgets" widgets_link

window_link() {
  form timedata/planted_form
  plant timedata/CMakeLists.txt \
    'add_library(zanter_planted_windows STATIC planted_form.cpp planted_form.ui)' \
    'add_library(zanter_planted STATIC planted.cpp)' \
    'target_link_libraries(zanter_planted PRIVATE zanter_planted_windows)'
}
expect "a logic target linking a window target" \
  "logic target zanter_planted links window target zanter_planted_windows" window_link

new_folder() {
  plant extras/planted.cpp '#include "update/planted.h"'
}
expect "a folder outside the layers" "extras/planted.cpp: folder 'extras' has no place in the layers" \
  new_folder

# What the layers allow stays allowed once planted: downward includes and
# links, Qt Widgets behind platform's seam, and windows in a window target.
allowed() {
  header platform/planted.h
  plant platform/planted.cpp '#include "planted.h"' '#include <QMessageBox>'
  plant platform/CMakeLists.txt 'add_library(zanter_planted_lower STATIC planted.cpp)' \
    'target_link_libraries(zanter_planted_lower PRIVATE Qt6::Widgets)'
  plant link/planted.cpp '#include "../platform/planted.h"' '#include <platform/planted.h>' \
    '#include <QString>'
  plant link/CMakeLists.txt 'add_library(zanter_planted STATIC planted.cpp)' \
    'target_link_libraries(zanter_planted PUBLIC zanter_planted_lower Qt6::Core)'
  form update/planted_form
  plant update/planted_view.cpp '#include <QTableView>' '#include "link/planted.cpp"'
  plant update/CMakeLists.txt \
    'add_library(zanter_planted_windows STATIC planted_form.cpp planted_form.ui planted_view.cpp)' \
    'target_link_libraries(zanter_planted_windows PRIVATE zanter_planted Qt6::Widgets)'
}
expect "what the layers allow" "" allowed

exit $failed
