#!/usr/bin/env bash
# Holds the code to the one "may use" table of docs/architecture.md, for every folder of src/:
#   - the folder's CMake target links exactly the project libraries its row names;
#   - every include of a project header from the folder names the folder itself or a library its
#     row reaches, directly or through the rows it names (the build enforces the same through the
#     per-library include views; this check also covers headers no file compiles);
#   - every folder of src/ that builds a library has a row.
# Names in a row that are no project library (Boost.JSON, libcurl, ...) are outside libraries.
set -uo pipefail
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
doc="$root/docs/architecture.md"
cd "$root/src" || exit 2
status=0
fail() {
  echo "layers: $*"
  status=1
}

# Every library folder: engine/<name> or <name>, known by its leaf name.
declare -A folder_of
for dir in engine/*/ */; do
  dir=${dir%/}
  [ -f "$dir/CMakeLists.txt" ] || continue
  [ "$dir" = engine ] && continue
  folder_of[${dir##*/}]=$dir
done

# The table: "| `src/<folder>` (`sp_...`...) | holds | may use |".
declare -A uses
while IFS=$'\t' read -r dir may; do
  dir=${dir#src/}
  [ -n "${folder_of[${dir##*/}]:-}" ] || {
    fail "docs/architecture.md names src/$dir, which builds no library"
    continue
  }
  # Drop what is said in brackets or after a semicolon; keep the names of project libraries.
  may=$(echo "$may" | sed -E 's/\([^)]*\)//g; s/;.*//; s/`//g' | tr ',' '\n' | sed -E 's/^ +| +$//g')
  list=""
  while read -r name; do
    [ -n "$name" ] && [ -n "${folder_of[$name]:-}" ] && list="$list $name"
  done <<<"$may"
  uses[${dir##*/}]=${list# }
done < <(sed -nE 's/^\| `src\/([a-z_/0-9]+)` \([^|]*\| [^|]*\| ([^|]*) \|$/src\/\1\t\2/p' "$doc")

# The folders each row reaches, itself included.
reach() {
  local seen=" $1 " todo=$1 next name
  while [ -n "$todo" ]; do
    next=""
    for name in $todo; do
      for dep in ${uses[$name]:-}; do
        case $seen in *" $dep "*) ;; *) seen="$seen$dep " next="$next $dep" ;; esac
      done
    done
    todo=$next
  done
  echo "$seen"
}

for name in "${!folder_of[@]}"; do
  dir=${folder_of[$name]}
  if [ -z "${uses[$name]+set}" ]; then
    fail "src/$dir has no row in docs/architecture.md"
    continue
  fi
  # The project libraries its CMakeLists.txt links, less the targets it defines itself.
  cmake=$(tr '\n' ' ' <"$dir/CMakeLists.txt")
  defined=$(echo "$cmake" | grep -oE '(sp_layer|add_library)\( *[a-z0-9_]+' | grep -oE '[a-z0-9_]+$')
  linked=$(echo "$cmake" | grep -oE '(sp_layer|target_link_libraries)\([^)]*\)' |
    grep -oE '\bsp_[a-z0-9_]+' | sort -u)
  got=""
  for lib in $linked; do
    echo "$defined" | grep -qx "$lib" && continue
    [ -n "${folder_of[${lib#sp_}]:-}" ] && got="$got ${lib#sp_}"
  done
  want=$(echo ${uses[$name]} | tr ' ' '\n' | sort -u | paste -sd' ')
  got=$(echo $got | tr ' ' '\n' | sort -u | paste -sd' ')
  [ "$want" = "$got" ] ||
    fail "src/$dir links \"$got\" but its row in docs/architecture.md says \"$want\""

  allowed=$(reach "$name")
  while IFS=: read -r file line target; do
    [ -n "$file" ] || continue
    target=${target#*\"}
    leaf=$(echo "$target" | sed -E 's#^engine/##; s#/.*##')
    [ -n "${folder_of[$leaf]:-}" ] || continue
    case $allowed in *" $leaf "*) ;; *)
      fail "src/$file:$line includes $target, which src/$dir may not use" ;;
    esac
  done < <(grep -rnoE '#include "[a-z_0-9]+(/[a-z_0-9]+)?/' "$dir" --include='*.h' --include='*.cpp')
done

[ $status -eq 0 ] && echo "layers: every link and include is one docs/architecture.md allows"
exit $status
