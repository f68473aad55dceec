#!/usr/bin/env bash
# Converts the same extraction files with the native build (t3xfer convert into SQLite
# databases) and with kxwxfrt3.dll built for a host compiled with Microsoft's compiler
# (the stand-in host's driver under Wine), and fails unless both stored the same bytes:
# every client directory record, family file, member (identifier and permanent record)
# and member record. The words derived from the clock are masked on both sides: the
# stamp (directory record offset 52, fixed record offset 76, record prefix offset 6) and
# the time of storing (fixed record offset 116).
#
#   tests/hostabi/compare_host.sh NATIVE_BUILD WINDOWS_BUILD
#
# The files: both shipped samples and, for each package, generated clients of three kinds
# (typical, full and odd), made with the native build's generator; each file is converted
# with --year 2024 into a database of its own, in a folder without a check-point file,
# every client stored also when its source account was converted before
# (--allow-duplicates: the driver keeps no conversion log). Under Wine the heap is watched
# (WINEDEBUG=warn+heap): a block freed on another heap than it came from fails. Last, a
# file of another extraction utility version must show the version message box and store
# nothing. Needs wine and sqlite3; WINEPREFIX as the caller set it.
set -euo pipefail

if (($# != 2)); then
  echo "usage: $0 NATIVE_BUILD WINDOWS_BUILD" >&2
  exit 2
fi
native=$(cd "$1" && pwd)
windows=$(cd "$2" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
driver=$windows/bin/kxw_host_driver.exe
keywords=$native/examples/keywords.kw
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

kinds=(typical:150:31 full:60:32 odd:100:33)
mkdir -p "$work/in"
cp "$source_dir/examples/fernwick.xtr" "$work/in/00-fernwick-sample.xtr"
cp "$source_dir/examples/quillan.xtr" "$work/in/00-quillan-sample.xtr"
for package in fernwick quillan; do
  for spec in "${kinds[@]}"; do
    IFS=: read -r kind clients seed <<<"$spec"
    "$native/tests/generator/kxw_generate" --package "$package" --kind "$kind" --clients "$clients" \
      --seed "$seed" "$work/in/10-$package-$kind.xtr"
  done
done

# The rows of one table of a dump with the clock words masked: hexadecimal column
# (the last), bytes at offset and of count 4 each.
mask() {
  awk -F'|' -v OFS='|' '
    function hide(offsets,   n, parts, i, at) {
      n = split(offsets, parts, " ")
      for (i = 1; i <= n; i++) {
        at = parts[i] * 2 + 1
        if (length($NF) >= at + 7) $NF = substr($NF, 1, at - 1) "########" substr($NF, at + 8)
      }
    }
    $1 == "client_directory" { hide("52") }
    $1 == "member" { hide("76 116") }
    $1 == "member_record" && length($NF) >= 20 { hide("6") }
    { print }'
}

first=1
: >"$work/native.dump"
: >"$work/windows.dump"
for file in "$work"/in/*.xtr; do
  name=$(basename "$file" .xtr)
  mkdir -p "$work/native/$name" "$work/windows/$name"
  status=0
  (cd "$work/native/$name" && "$native/host/t3xfer/t3xfer" convert "$file" --keywords "$keywords" \
    --db stored.db --year 2024 --first-account "$first" --allow-duplicates --quiet \
    >log 2>&1) || status=$?
  if ((status >= 128)) || [ ! -f "$work/native/$name/stored.db" ]; then
    echo "compare_host: t3xfer failed on $name (status $status)" >&2
    tail -n 20 "$work/native/$name/log" >&2
    exit 1
  fi
  sqlite3 "$work/native/$name/stored.db" <<SQL | mask >>"$work/native.dump"
SELECT 'client_directory', account, hex(record) FROM client_directory ORDER BY account;
SELECT 'family_file', account, year FROM family_file ORDER BY account, year;
SELECT 'member', account, year, member_id, identifier, hex(perm_record) FROM member
  ORDER BY account, year, member_id;
SELECT 'member_record', account, year, member_id, record_no, hex(data) FROM member_record
  ORDER BY account, year, member_id, record_no;
SQL
  status=0
  (cd "$work/windows/$name" && WINEDEBUG=warn+heap wine "$driver" "$file" "$keywords" stored.dump \
    2024 "$first" >log 2>heap) || status=$?
  if ((status != 0)); then
    echo "compare_host: the driver failed on $name (status $status)" >&2
    tail -n 20 "$work/windows/$name/log" "$work/windows/$name/heap" >&2
    exit 1
  fi
  if grep -i "mismatching heap" "$work/windows/$name/heap" >&2; then
    echo "compare_host: a block was freed on another heap than it came from ($name)" >&2
    exit 1
  fi
  tr -d '\r' <"$work/windows/$name/stored.dump" | mask >>"$work/windows.dump"
  echo "$name: $(tail -n 1 "$work/windows/$name/log" | tr -d '\r')"
  first=$((first + 1000))
done

if ! cmp -s "$work/native.dump" "$work/windows.dump"; then
  echo "compare_host: the stored rows differ (native, then Windows; first twenty lines):" >&2
  diff "$work/native.dump" "$work/windows.dump" | cut -c1-200 | head -n 20 >&2
  exit 1
fi

# A file of another utility version: the message box, result 4, nothing stored.
mkdir -p "$work/version"
printf '#{FW3 T3 extract 2023.4 V2023\r\n#{/S1\r\nHARR-0417\r\n####\r\n' >"$work/version/old.xtr"
status=0
(cd "$work/version" && wine "$driver" old.xtr "$keywords" stored.dump >log 2>&1) || status=$?
if ! grep -q "message box: Kexmar: ERROR! Conversion extraction utility version does not match Kexmar." \
  "$work/version/log" || ! grep -q "^result 4:" "$work/version/log" || [ -s "$work/version/stored.dump" ]; then
  echo "compare_host: the version mismatch did not show its message box and store nothing" >&2
  cat "$work/version/log" >&2
  exit 1
fi

clients=$(grep -c '^client_directory|' "$work/native.dump" || true)
records=$(grep -c '^member_record|' "$work/native.dump" || true)
echo "compare_host: identical: $clients clients, $records member records from $(ls "$work/in" | wc -l) files;" \
  "no heap mismatch; the version message box shown"
