#!/usr/bin/env bash
# Checks the shipped KeltoLoyalty.msi without installing it (32-bit code cannot run here): an
# Intel package whose product version is the module's, carrying exactly this 32-bit module as a
# 32-bit component, with the registry rows of the 64-bit twin (proven against regsvr32 under
# Wine) save the type library's platform key, every path row naming the installed module.
# Usage: check_package.sh <KeltoLoyalty.msi> <KeltoLoyalty.dll> <64-bit KeltoLoyalty.msi>
set -euo pipefail
msi=$1 dll=$2 twin=$3
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -f "$twin" ] || { echo "skipped: no 64-bit package at $twin (build the win64 preset)"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
table() { msiinfo export "$1" "$2" | tail -n +4 | tr -d '\r'; }

# The four parts of VS_FIXEDFILEINFO's file version, after its signature 0xFEEF04BD.
module_version() {
  local hex ms ls
  hex=$(wrestool -x --raw --type=16 "$1" | od -An -tx1 -v | tr -d ' \n')
  hex=${hex#*bd04effe}
  le32() { echo $((16#${1:6:2}${1:4:2}${1:2:2}${1:0:2})); }
  ms=$(le32 "${hex:8:8}") ls=$(le32 "${hex:16:8}")
  echo "$((ms >> 16)).$((ms & 0xffff)).$((ls >> 16)).$((ls & 0xffff))"
}

msiinfo suminfo "$msi" | grep -qx 'Template: Intel;1033' || fail "not an Intel (x86) package"

version=$(module_version "$dll")
product_version=$(table "$msi" Property | awk -F'\t' '$1 == "ProductVersion" { print $2 }')
[ "$product_version" = "$version" ] || fail "product version $product_version, module $version"

# File: File, Component_, FileName, FileSize, Version, ...
[ "$(table "$msi" File | wc -l)" = 1 ] || fail "the package carries more than the module"
file_column() { table "$msi" File | awk -F'\t' -v n="$1" '{ print $n }'; }
file_id=$(file_column 1) component=$(file_column 2) name=$(file_column 3)
size=$(file_column 4) file_version=$(file_column 5)
[ "${name#*|}" = KeltoLoyalty.dll ] || fail "the package's file is $name"
[ "$size" = "$(stat -c %s "$dll")" ] || fail "the packaged file is not this module (size)"
[ "$file_version" = "$version" ] || fail "the packaged file's version is $file_version"
attributes=$(table "$msi" Component | awk -F'\t' -v c="$component" '$1 == c { print $4 }')
((attributes & 256)) && fail "the module's component is 64-bit"
msiextract -C "$work/files" "$msi" >/dev/null
cmp -s "$dll" "$(find "$work/files" -name KeltoLoyalty.dll)" || fail "the packaged DLL differs"

# Registry: Registry, Root, Key, Name, Value, Component_. The 32-bit module's type library
# registers under win32 where the 64-bit one has win64, and the 32-bit package writes only its
# own registry view, which the 64-bit one writes below Wow6432Node; nothing else may differ.
rows() { table "$1" Registry | awk -F'\t' -v OFS='\t' '{ print $2, $3, $4, $5, $6 }' | sort; }
rows "$msi" >"$work/x86.txt"
rows "$twin" | grep -v '	Software\\Classes\\Wow6432Node\\' |
  sed 's/\\0\\win64\t/\\0\\win32\t/' | sort >"$work/x64.txt"
diff "$work/x64.txt" "$work/x86.txt" || fail "registry rows differ from the 64-bit package's"
grep -q '\\0\\win32	' "$work/x86.txt" || fail "no 32-bit type library path row"
paths=$(awk -F'\t' -v f="[#$file_id]" '$4 == f && $5 == "'"$component"'"' "$work/x86.txt" | wc -l)
[ "$paths" -ge 10 ] || fail "only $paths rows name the installed module (9 classes, 1 library)"
# The folders of the logs, the outbox and the kept store data are locked to the host's users,
# the administrators and SYSTEM, inheriting nothing from Program Files.
for folder in LOGSDIR CACHEDIR; do
  table "$msi" CreateFolder | grep -q "^$folder	" || fail "the package does not create $folder"
  sddl=$(table "$msi" MsiLockPermissionsEx | awk -F'\t' -v f="$folder" '$2 == f && $3 == "CreateFolder" { print $4 }')
  [ "$sddl" = 'D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;[KLCASHIERS])' ] ||
    fail "$folder is not locked (SDDL '$sddl')"
done
[ "$(table "$msi" Property | awk -F'\t' '$1 == "KLCASHIERS" { print $2 }')" = BU ] ||
  fail "the cashiers' group does not default to the built-in Users"
echo "ok: $msi (Intel, version $version, the 32-bit module, $(wc -l <"$work/x86.txt") registry rows)"
