#!/usr/bin/env bash
# Checks a built KeltoLoyalty.dll without running it: its machine type, that it exports exactly
# the five server entry points with undecorated names, and that its first type-library resource
# is the module's type library, which refers to the host's interfaces instead of defining them.
# Usage: check_module.sh <dll> <objdump> <expected file format, e.g. pei-i386> [extra exports]
#        [shipped|test-hooks]
# (builds that are not shipped also export the UI automation entry point, and only they may
# take their module settings from the file named by KL_MODULE_SETTINGS)
set -euo pipefail
dll=$1 objdump=$2 format=$3 extra=${4:-} kind=${5:-shipped}
fail() { echo "FAIL: $*" >&2; exit 1; }

"$objdump" -f "$dll" | grep -q "file format $format" || fail "$dll is not $format"
if [ "$format" = pei-i386 ]; then
  file "$dll" | grep -q 'PE32 executable (DLL).*Intel 80386' || fail "not a 32-bit i386 DLL"
fi

exports=$("$objdump" -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
          grep -oE '^\s+\[ *[0-9]+\] [A-Za-z0-9_@]+' | awk '{print $NF}' | sort | tr '\n' ' ')
expected=$(printf '%s\n' DllCanUnloadNow DllGetClassObject DllInstall DllRegisterServer \
           DllUnregisterServer $extra | sort | tr '\n' ' ')
[ "$exports" = "$expected" ] || fail "exports are '$exports', expected '$expected'"

if [ "$kind" = shipped ]; then
  ! grep -qa KL_MODULE_SETTINGS "$dll" || fail "the shipped module reads KL_MODULE_SETTINGS"
else
  grep -qa KL_MODULE_SETTINGS "$dll" || fail "a test build without KL_MODULE_SETTINGS"
fi

wrestool -l "$dll" | grep -q -- "--type='TYPELIB' --name=1 " || fail "no TYPELIB resource 1"
tlb=$(mktemp)
trap 'rm -f "$tlb"' EXIT
wrestool -x --raw --type=TYPELIB --name=1 "$dll" >"$tlb"
[ "$(head -c 4 "$tlb")" = MSFT ] || fail "TYPELIB resource 1 is not a type library"
grep -q 'KeltoLoyaltyDiscover' "$tlb" || fail "type library lacks the discovery coclass"
grep -q 'Plugins.tlb' "$tlb" || fail "type library does not refer to the host's library"
! grep -qaE 'IDiscover|IConfigure|ISideButtonPlugin|IEntityUpdatePlugin' "$tlb" ||
  fail "type library defines host interfaces of its own"
echo "ok: $dll ($format, exports as expected, type library embedded)"
