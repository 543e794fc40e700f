#!/usr/bin/env bash
# usage: check_layers.sh [root]
#
# The layers' arrows point down only. Checks the tree at root (by default the
# one this script belongs to) and prints every place that breaks a rule:
# - a file includes its own folder's headers and those of the folders below
#   it, never one above; an include is followed as the compiler follows it,
#   relative to the including file first, then from the root, for "..." and
#   <...> alike;
# - a "..." include that names no file from there goes through an include
#   path of its own, which the check cannot follow: only generated forms
#   (ui_*.h) and the tests may do that;
# - a target links only targets of its own folder and the folders below it,
#   each target belonging to the folder whose CMakeLists.txt defines it;
# - no logic or run unit includes a window header, and no logic target links
#   a window target or Qt Widgets.
# Exits non-zero when it finds one.
#
# A window unit is a unit with a Qt Designer form (.ui) beside it, a unit of a
# window target, or anything in app/. A window target is a target with a form
# among its sources, or one defined in app/. A window header is a generated
# form, a Qt Widgets header, the header of a unit with a form, a header in
# app/, or a header that includes one of these.
set -euo pipefail
root=$(cd "${1:-$(dirname "${BASH_SOURCE[0]}")/..}" && pwd)
cd "$root"

# Each folder, and the folders its code may include and link besides its own.
declare -A below=(
  [platform]=""
  [text]=""
  [link]="platform"
  [sim]="platform"
  [catalogues]="text platform"
  [timedata]="text platform"
  [tools]="link platform"
  [update]="catalogues timedata link text platform"
  [app]="update catalogues timedata link text platform"
  [bench]="update catalogues timedata link text platform sim tools"
  [tests]="app update catalogues timedata link text platform sim tools"
)
# The folders whose code may use windows: the program, its tests and
# benchmarks, and platform/, which puts Qt's message boxes and file dialogs
# behind a seam of its own.
windows_allowed=" app tests bench platform "

status=0
fail() {
  echo "$*"
  status=1
}

# The top folder of a path from the root, in $top ("." for the root itself).
top_of() {
  if [[ $1 == */* ]]; then top=${1%%/*}; else top=.; fi
}
# A path from the root with its "." and ".." steps taken, in $norm.
normalize() {
  local part parts out=()
  IFS=/ read -ra parts <<<"$1"
  for part in "${parts[@]}"; do
    case $part in
      "" | .) ;;
      ..) if ((${#out[@]})) && [ "${out[-1]}" != .. ]; then unset 'out[-1]'; else out+=(..); fi ;;
      *) out+=("$part") ;;
    esac
  done
  local IFS=/
  norm="${out[*]}"
}

# Build trees (a CMakeCache.txt) and hidden folders hold no sources of ours.
prune=(\( -name '.*')
while IFS= read -r tree; do prune+=(-o -path "$tree"); done < <(
  find . -mindepth 2 -name '.*' -prune -o -name CMakeCache.txt -printf '%h\n')
prune+=(\) -prune -o)
mapfile -t sources < <(find . -mindepth 1 "${prune[@]}" -type f \
  \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' \) -print | sed 's|^\./||' | sort)
mapfile -t forms < <(find . -mindepth 1 "${prune[@]}" -type f -name '*.ui' -print | sed 's|^\./||')
mapfile -t cmake_files < <(find . -mindepth 1 "${prune[@]}" -type f -name CMakeLists.txt -print |
  sed 's|^\./||' | sort)

declare -A layer_folder=()
for f in "${!below[@]}"; do layer_folder[$f]=1; done
for f in "${sources[@]}"; do
  top_of "$f"
  [ -n "${layer_folder[$top]:-}" ] || fail "$f: folder '$top' has no place in the layers"
done

# Qt Widgets headers: those of the installed QtWidgets folder that neither
# QtGui nor QtCore has as well.
widgets_dir=${ZANTER_QT_WIDGETS_DIR:-}
if [ -z "$widgets_dir" ]; then
  for d in /usr/include/*/qt6/QtWidgets /usr/include/qt6/QtWidgets /usr/local/include/qt6/QtWidgets; do
    if [ -d "$d" ]; then
      widgets_dir=$d
      break
    fi
  done
fi
if [ ! -d "$widgets_dir" ]; then
  echo "no Qt Widgets headers found: name their folder in ZANTER_QT_WIDGETS_DIR"
  exit 2
fi
declare -A qt_widgets=()
for h in "$widgets_dir"/*; do
  name=${h##*/}
  [ -e "$widgets_dir/../QtGui/$name" ] || [ -e "$widgets_dir/../QtCore/$name" ] ||
    qt_widgets[$name]=1
done

# --- CMake targets -----------------------------------------------------------

# One line per CMake command: its folder, its name and its arguments.
cmake_commands() {
  awk '
      function take(text,   i, c) {
        for (i = 1; i <= length(text); i++) {
          c = substr(text, i, 1)
          if (c == "(") depth++
          else if (c == ")" && --depth == 0) {
            gsub(/"/, "", args)
            gsub(/[ \t]+/, " ", args)
            print dir "\t" tolower(name) "\t" args
            return
          }
          args = args c
        }
        args = args " "
      }
      FNR == 1 {
        depth = 0
        dir = FILENAME
        sub(/\/?CMakeLists.txt$/, "", dir)
        if (dir == "") dir = "."
      }
      {
        line = $0
        sub(/(^|[ \t])#.*$/, "", line)
        if (depth > 0) take(line)
        else if (match(line, /^[ \t]*[A-Za-z_][A-Za-z0-9_]*[ \t]*\(/)) {
          name = substr(line, RSTART, RLENGTH - 1)
          gsub(/[ \t]/, "", name)
          args = ""
          depth = 1
          take(substr(line, RSTART + RLENGTH))
        }
      }' "${cmake_files[@]}"
}
mapfile -t commands < <(cmake_commands)

declare -A target_folder=() window_target=() window_unit=() sources_of=() source_dir=()
for c in "${commands[@]}"; do
  IFS=$'\t' read -r dir cmd args <<<"$c"
  read -ra a <<<"$args"
  case $cmd in
    add_library | add_executable | zanter_add_test)
      target=${a[0]}
      top_of "$dir/"
      target_folder[$target]=$top
      [ -n "${layer_folder[$top]:-}" ] ||
        fail "$dir/CMakeLists.txt: target $target stands outside the layers"
      [ "$top" = app ] && window_target[$target]=1
      ;;
    target_sources) ;;
    *) continue ;;
  esac
  sources_of[${a[0]}]+=" ${a[*]:1}"
  source_dir[${a[0]}]=$dir
  case " ${a[*]:1} " in
    *".ui "*) window_target[${a[0]}]=1 ;;
  esac
done
for target in "${!window_target[@]}"; do
  for src in ${sources_of[$target]:-}; do
    normalize "${source_dir[$target]}/$src"
    window_unit[${norm%.*}]=1
  done
done
for f in "${forms[@]}"; do window_unit[${f%.ui}]=1; done
for f in "${sources[@]}"; do
  top_of "$f"
  [ "$top" = app ] && window_unit[${f%.*}]=1
done

may_use() {  # folder, folder it uses -> true when the arrow is allowed
  [ "$1" = "$2" ] && return 0
  case " ${below[$1]:-} " in
    *" $2 "*) return 0 ;;
  esac
  return 1
}

for c in "${commands[@]}"; do
  IFS=$'\t' read -r dir cmd args <<<"$c"
  [ "$cmd" = target_link_libraries ] || continue
  read -ra a <<<"$args"
  target=${a[0]}
  if [ -z "${target_folder[$target]+set}" ]; then
    fail "$dir/CMakeLists.txt: links $target, which no CMakeLists.txt defines"
    continue
  fi
  folder=${target_folder[$target]}
  logic=yes
  [ -n "${window_target[$target]:-}" ] && logic=""
  case $windows_allowed in
    *" $folder "*) logic="" ;;
  esac
  for lib in "${a[@]:1}"; do
    case $lib in
      PUBLIC | PRIVATE | INTERFACE) continue ;;
      Qt6::*Widgets | Qt::*Widgets)
        [ -n "$logic" ] && fail "$dir/CMakeLists.txt: logic target $target links $lib"
        continue
        ;;
    esac
    [ -n "${target_folder[$lib]+set}" ] || continue  # not one of ours
    may_use "$folder" "${target_folder[$lib]}" ||
      fail "$dir/CMakeLists.txt: $target ($folder) links $lib (${target_folder[$lib]})"
    if [ -n "$logic" ] && [ -n "${window_target[$lib]:-}" ]; then
      fail "$dir/CMakeLists.txt: logic target $target links window target $lib"
    fi
  done
done

# --- Includes ----------------------------------------------------------------

# Every include of every file, resolved: "file<TAB>kind<TAB>what", where kind
# is "file" (what: its path from the root), "form", "widgets", "unresolved"
# or "other" (a system or Qt header).
declare -A includes_of=()
resolved=()
while IFS= read -r hit; do
  file=${hit%%:*}
  text=${hit#*:}
  [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*([\"\<])([^\"\>]+) ]] || continue
  quote=${BASH_REMATCH[1]}
  name=${BASH_REMATCH[2]}
  kind=other
  what=$name
  dir=.
  [[ $file != */* ]] || dir=${file%/*}
  top_of "$name"
  if [ "$quote" = '"' ] && [ -f "$dir/$name" ]; then
    kind=file
    what=$dir/$name
  elif [ -f "$name" ] && [ -n "${layer_folder[$top]:-}" ]; then
    kind=file
  elif [[ ${name##*/} == ui_*.h ]]; then
    kind=form
  elif [ -n "${qt_widgets[$name]:-}" ] || [[ $name == QtWidgets || $name == QtWidgets/* ]]; then
    kind=widgets
  elif [ "$quote" = '"' ]; then
    kind=unresolved
  fi
  if [ $kind = file ]; then
    case $what in
      *..* | ./*)
        normalize "$what"
        what=$norm
        ;;
    esac
    includes_of[$file]+=" $what"
  fi
  resolved+=("$file"$'\t'"$kind"$'\t'"$what")
done < <(grep -HE '^[[:space:]]*#[[:space:]]*include' "${sources[@]}" /dev/null || true)

# Window headers: forms, Qt Widgets, the headers of units with a form and of
# app/, then every header that includes one of them, until none is added.
declare -A window_header=()
for f in "${forms[@]}"; do
  for h in "${f%.ui}.h" "${f%.ui}.hpp"; do
    [ -f "$h" ] && window_header[$h]="its unit has a form"
  done
done
for f in "${sources[@]}"; do
  top_of "$f"
  [ "$top" = app ] && window_header[$f]="it belongs to app/"
done
for r in "${resolved[@]}"; do
  IFS=$'\t' read -r file kind what <<<"$r"
  case $kind in
    form | widgets) [ -z "${window_header[$file]:-}" ] && window_header[$file]="it includes $what" ;;
  esac
done
added=1
while [ $added = 1 ]; do
  added=0
  for file in "${!includes_of[@]}"; do
    [ -n "${window_header[$file]:-}" ] && continue
    for what in ${includes_of[$file]}; do
      if [ -n "${window_header[$what]:-}" ]; then
        window_header[$file]="it includes $what"
        added=1
        break
      fi
    done
  done
done

for r in "${resolved[@]}"; do
  IFS=$'\t' read -r file kind what <<<"$r"
  top_of "$file"
  folder=$top
  [ -n "${layer_folder[$folder]:-}" ] || continue  # reported above
  if [ $kind = unresolved ] && [ "$folder" != tests ]; then
    fail "$file: includes \"$what\", found neither beside it nor from the root"
  fi
  if [ $kind = file ]; then
    top_of "$what"
    may_use "$folder" "$top" || fail "$file: layer $folder includes $what ($top)"
  fi
  case $windows_allowed in
    *" $folder "*) continue ;;
  esac
  [ -n "${window_unit[${file%.*}]:-}" ] && continue
  case $kind in
    form | widgets) fail "$file: a logic unit includes the window header $what" ;;
    file)
      if [ -n "${window_header[$what]:-}" ]; then
        fail "$file: a logic unit includes the window header $what (${window_header[$what]})"
      fi
      ;;
  esac
done
exit $status
