#!/usr/bin/env bash
# Writes THIRD-PARTY-NOTICES for the shipped files of a build: what the
# linker took into each (the link map of cmake/VelvoVersionInfo.cmake's
# velvo_shipped: every archive, shared library and start-up object), plus
# the header-only libraries its objects include (their dependency files),
# each traced to the package it came from and that package's own licence
# files, never typed by hand:
#   - under a prefix of scripts/windows-deps.sh: the prefix's
#     share/licenses/MANIFEST names the source package, whose licence files
#     and Debian copyright file the prefix holds;
#   - elsewhere: the Debian package that owns the file (dpkg -S) and its
#     /usr/share/doc/PACKAGE/copyright.
# Packages whose copyright files are the same are one section.
#   third-party-notices.sh OUTPUT MAP:SHIPPED_NAME... [-- PREFIX...]
#   third-party-notices.sh --libraries MAP [PREFIX...]
#       prints "PATH" for every third-party input of one link map (what
#       scripts/check-notices.sh compares the notices with)
set -euo pipefail
usage() { sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; }
case "${1:-}" in
  -h | --help) usage; exit 0 ;;
  "") usage >&2; exit 2 ;;
esac

# The header-only libraries a program may compile in: a header that only
# they have, matched at the end of an included path.
header_only='/httplib\.h$|/CLI/CLI\.hpp$'

# Every third-party input of a link map: archives (of their members taken)
# and shared libraries and objects loaded, outside the build tree, and the
# header-only libraries included by the build tree's objects.
libraries_of() {
  local map=$1 link_dir build_dir ours found
  [ -f "$map" ] && [ -f "${map%.map}.dir" ] || {
    echo "third-party-notices: no link map $map (with ${map%.map}.dir)" >&2
    return 1
  }
  link_dir=$(sed -n 1p "${map%.map}.dir")
  build_dir=$(sed -n 2p "${map%.map}.dir")
  # The build tree: our own files.
  ours=$(sed -n '2,$p' "${map%.map}.dir" | while read -r folder; do realpath -m "$folder"; done |
    sed 's/[][\.*^$]/\\&/g; s|^|^|; s|$|/|' | paste -sd '|' -)
  {
    # "path(member)" lines of the archive member section.
    sed -n '/^Archive member included/,/^Memory Configuration/p' "$map" |
      sed -n 's/^\([^[:space:](][^(]*\.a\)(.*/\1/p'
    # Loaded files: shared libraries, start-up objects.
    sed -n 's/^LOAD \(.*\)$/\1/p' "$map" | { grep -E '\.(so(\.[0-9]+)*|o|obj)$' || true; }
  } | while read -r path; do
    case "$path" in
      /*) realpath -m "$path" ;;
      *) realpath -m "$link_dir/$path" ;;
    esac
  done | { grep -Ev "$ours" || true; } | sort -u
  # The objects of our own sources: the headers they included. Objects are
  # loaded by name, or (MinGW builds) as members of an objects.a archive of
  # the build tree, whose member names have no folder: their dependency
  # files are looked for below the archive's folder first, then anywhere in
  # the build tree.
  {
    sed -n 's/^LOAD \(.*\.\(o\|obj\)\)$/\1/p' "$map" | while read -r object; do
      case "$object" in /*) ;; *) object=$link_dir/$object ;; esac
      echo "$object.d"
    done
    sed -n '/^Archive member included/,/^Memory Configuration/p' "$map" |
      sed -n 's/^\([^[:space:]/][^(]*\.a\)(\([^)]*\.\(o\|obj\)\))$/\1 \2/p' | sort -u |
      while read -r archive member; do
        found=$(find "$(dirname "$link_dir/$archive")" -name "$member.d" -print -quit)
        [ -n "$found" ] || found=$(find "$build_dir" -path '*/CMakeFiles/*' -name "$member.d" -print -quit)
        echo "$found"
      done
  } | while read -r depends; do
    if [ -n "$depends" ] && [ -f "$depends" ]; then tr ' \\' '\n\n' <"$depends"; fi
  done | { grep -E "$header_only" || true; } | while read -r header; do realpath -m "$header"; done | sort -u
}

if [ "$1" = --libraries ]; then
  shift
  libraries_of "$1"
  exit 0
fi

output=$1
shift
shipped=()
while [ "$#" -gt 0 ] && [ "$1" != -- ]; do
  shipped+=("$1")
  shift
done
if [ "${1:-}" = -- ]; then shift; fi
prefixes=("$@")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Every input of every map, then the Debian owner of each outside the
# prefixes, asked in one call (dpkg -S is slow to start). Files copied
# into the build tree (CLI11's headers, for the cross build) name their
# origin in a .velvo-copied-from file of their folder's top.
declare -A inputs_of owner_of
all_inputs=()
for pair in "${shipped[@]}"; do
  inputs_of[$pair]=$(libraries_of "${pair%%:*}")
  while read -r path; do
    [ -n "$path" ] && all_inputs+=("$path")
  done <<<"${inputs_of[$pair]}"
done
in_prefix() {
  local prefix
  for prefix in "${prefixes[@]}"; do
    case "$1" in "$(realpath -m "$prefix")"/*) return 0 ;; esac
  done
  return 1
}
original_of() {
  local path=$1 folder=$1
  while [ "$folder" != / ]; do
    folder=$(dirname "$folder")
    if [ -f "$folder/.velvo-copied-from" ]; then
      echo "$(cat "$folder/.velvo-copied-from")${path#"$folder"}"
      return
    fi
  done
  echo "$path"
}
# The names dpkg may know a file by: as found, with a merged /usr undone.
candidates() { local p; p=$(original_of "$1"); echo "$p"; case "$p" in /usr/lib/* | /usr/bin/*) echo "${p#/usr}" ;; esac; }
asked=()
for path in $(printf '%s\n' "${all_inputs[@]}" | sort -u); do
  in_prefix "$path" || while read -r name; do asked+=("$name"); done < <(candidates "$path")
done
if [ "${#asked[@]}" -gt 0 ]; then
  while IFS= read -r line; do
    owner=${line%%: /*}
    owner=${owner%%,*}
    owner=${owner%%:*}
    owner_of[${line#*: }]=$owner
  done < <(dpkg -S "${asked[@]}" 2>/dev/null || true)
fi

# Each input traced to a folder of licence files, keyed by the package (and
# version) it belongs to.
resolve() {
  local path=$1 prefix relative package owner name
  for prefix in "${prefixes[@]}"; do
    prefix=$(realpath -m "$prefix")
    case "$path" in
      "$prefix"/*)
        relative=${path#"$prefix"/}
        package=$(awk -v f="$relative" '$1 == f { print $2 }' "$prefix/share/licenses/MANIFEST")
        if [ -z "$package" ]; then
          echo "third-party-notices: $path is in no package of $prefix/share/licenses/MANIFEST" >&2
          return 1
        fi
        echo "prefix $prefix/share/licenses/$package $package $(cat "$prefix/share/licenses/$package/VERSION")"
        return 0
        ;;
    esac
  done
  owner=
  while read -r name; do
    owner=${owner_of[$name]:-}
    [ -z "$owner" ] || break
  done < <(candidates "$path")
  if [ -z "$owner" ]; then
    echo "third-party-notices: no Debian package owns $path" >&2
    return 1
  fi
  echo "debian /usr/share/doc/$owner/copyright $owner $(dpkg-query -W -f='${Version}\n' "$owner" 2>/dev/null | head -n 1)"
}

declare -A section_files section_packages section_libraries section_shipped section_order
order=0
for pair in "${shipped[@]}"; do
  name=${pair#*:}
  while read -r path; do
    [ -n "$path" ] || continue
    info=$(resolve "$path") || exit 1
    read -r kind where package version <<<"$info"
    if [ "$kind" = prefix ]; then
      files=$(find "$where" -maxdepth 1 -type f ! -name VERSION | sort)
    else
      [ -f "$where" ] || { echo "third-party-notices: $where missing" >&2; exit 1; }
      files=$where
    fi
    # One section per distinct licence text.
    # shellcheck disable=SC2086
    digest=$(cat $files | sha256sum | cut -c1-16)
    if [ -z "${section_order[$digest]:-}" ]; then
      order=$((order + 1))
      section_order[$digest]=$order
      section_files[$digest]=$files
    fi
    entry="$package $version"
    case ";${section_packages[$digest]:-};" in *";$entry;"*) ;; *) section_packages[$digest]+="$entry;" ;; esac
    library=$(basename "$path")
    case ";${section_libraries[$digest]:-};" in *";$library;"*) ;; *) section_libraries[$digest]+="$library;" ;; esac
    case ";${section_shipped[$digest]:-};" in *";$name;"*) ;; *) section_shipped[$digest]+="$name;" ;; esac
  done <<<"${inputs_of[$pair]}"
done

list() { printf '%s' "$1" | tr ';' '\n' | grep . | sort -u | paste -sd ',' - | sed 's/,/, /g'; }
{
  echo "THIRD-PARTY NOTICES"
  echo
  echo "The programs and libraries of this package contain the third-party"
  echo "software below, linked in statically or compiled in from headers. Each"
  echo "section names the package, the files of it that were linked (or the"
  echo "header that was compiled in), the shipped files that contain them, and"
  echo "then gives the licence texts that package itself carries. This file is"
  echo "written by the build from those licence files."
  for digest in $(for d in "${!section_order[@]}"; do echo "${section_order[$d]} $d"; done | sort -n | cut -d' ' -f2); do
    echo
    echo "========================================================================"
    echo "Package: $(list "${section_packages[$digest]}")"
    echo "Libraries: $(list "${section_libraries[$digest]}")"
    echo "Contained in: $(list "${section_shipped[$digest]}")"
    echo "========================================================================"
    for file in ${section_files[$digest]}; do
      echo
      echo "--- $(basename "$(dirname "$file")")/$(basename "$file")"
      echo
      cat "$file"
    done
  done
} >"$work/notices"
mv "$work/notices" "$output"
