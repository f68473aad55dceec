#!/usr/bin/env bash
# Converts the same extraction files with two builds of the project (say the 64-bit and
# the 32-bit one) and fails unless the two client databases are identical to the byte:
# every client directory record, family file, member (identifier and permanent record:
# fixed record and client image) and member record.
#
#   tests/bitness/compare_builds.sh BUILD_A BUILD_B
#
# The files: both shipped samples and, for each package, generated clients of the three
# kinds (typical, full and odd input), made once with BUILD_A's generator. Every file is
# converted with the same --year and --first-account in a folder without a check-point
# file, with a clock fixed by the preloaded shim kxw_fixed_clock, so that nothing is
# masked: the stamps and the time of storing agree as well. The conversion log tables of
# t3xfer (which name the files and the run times) are not compared.
set -euo pipefail

if (($# != 2)); then
  echo "usage: $0 BUILD_A BUILD_B" >&2
  exit 2
fi
build_a=$(cd "$1" && pwd)
build_b=$(cd "$2" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Generated clients per package and kind.
kinds=(typical:120:11 full:40:12 odd:60:13)

mkdir -p "$work/in"
cp "$source_dir/examples/fernwick.xtr" "$work/in/00-fernwick-sample.xtr"
cp "$source_dir/examples/quillan.xtr" "$work/in/00-quillan-sample.xtr"
for package in fernwick quillan; do
  for spec in "${kinds[@]}"; do
    IFS=: read -r kind clients seed <<<"$spec"
    "$build_a/tests/generator/kxw_generate" --package "$package" --kind "$kind" --clients "$clients" \
      --seed "$seed" "$work/in/10-$package-$kind.xtr"
  done
done

# Converts every file with one build, each into a database of its own (the generated
# files of a package share source accounts, which convert refuses as already converted
# within one database): $work/NAME/FILE.db. The exit status of each conversion goes into
# $work/NAME/statuses.
convert_all() {
  local build="$1" name="$2"
  local out="$work/$name"
  local first=1
  mkdir -p "$out"
  for file in "$work"/in/*.xtr; do
    local status=0
    (cd "$out" && LD_PRELOAD="$build/tests/bitness/libkxw_fixed_clock.so" "$build/host/t3xfer/t3xfer" convert \
      "$file" --keywords "$build/examples/keywords.kw" --db "$out/$(basename "$file" .xtr).db" --year 2024 \
      --first-account "$first" --quiet >>"$out/log" 2>&1) || status=$?
    if ((status >= 128)); then
      echo "compare_builds: t3xfer of $name died on $(basename "$file") (status $status)" >&2
      tail -n 20 "$out/log" >&2
      exit 1
    fi
    echo "$(basename "$file") $status" >>"$out/statuses"
    first=$((first + 1000))
  done
}

# Every row of the client tables of every database of one build, blobs in hexadecimal,
# in file and key order.
dump() {
  local db
  for db in "$1"/*.db; do
    sqlite3 "$db" <<SQL
SELECT 'client_directory', account, hex(record) FROM client_directory ORDER BY account;
SELECT 'family_file', account, year FROM family_file ORDER BY account, year;
SELECT 'member', account, year, member_id, identifier, hex(perm_record) FROM member
  ORDER BY account, year, member_id;
SELECT 'member_record', account, year, member_id, record_no, hex(data) FROM member_record
  ORDER BY account, year, member_id, record_no;
SQL
  done
}

convert_all "$build_a" a
convert_all "$build_b" b
cmp -s "$build_a/examples/keywords.kw" "$build_b/examples/keywords.kw" || {
  echo "compare_builds: the two builds made different sample keyword files" >&2
  exit 1
}
if ! diff -u "$work/a/statuses" "$work/b/statuses" >&2; then
  echo "compare_builds: the conversions ended differently" >&2
  exit 1
fi
# The shim took effect: every fixed record holds its second (1735689600, little-endian
# 80 85 74 67) as the time of storing, at offset 116.
for db in "$work"/a/*.db "$work"/b/*.db; do
  unfixed=$(sqlite3 "$db" \
    "SELECT count(*) FROM member WHERE length(perm_record) >= 120 AND hex(substr(perm_record, 117, 4)) <> '80857467'")
  if [ "$unfixed" != 0 ]; then
    echo "compare_builds: the fixed clock did not take effect for $db" >&2
    exit 1
  fi
done
dump "$work/a" >"$work/a.dump"
dump "$work/b" >"$work/b.dump"
if ! cmp -s "$work/a.dump" "$work/b.dump"; then
  echo "compare_builds: the databases differ (first ten rows: table|key: lengths, first differing byte):" >&2
  # Rows by their key (every column but the last); the last column is compared.
  awk -F'|' '
    function key() { k = $1; for (i = 2; i < NF; i++) k = k "|" $i; return k }
    NR == FNR { a[key()] = $NF; next }
    {
      k = key()
      if (!(k in a)) { print "only in " ARGV[2] ": " k; if (++n >= 10) exit; next }
      if (a[k] != $NF) {
        x = a[k]; y = $NF
        for (j = 1; j <= length(x) && substr(x, j, 2) == substr(y, j, 2); j += 2) {}
        print k ": " length(x) / 2 " and " length(y) / 2 " bytes, first difference at byte " (j - 1) / 2
        if (++n >= 10) exit
      }
      delete a[k]
    }
    END { for (k in a) { if (n++ >= 10) break; print "only in " ARGV[1] ": " k } }
  ' "$work/a.dump" "$work/b.dump" >&2
  exit 1
fi
clients=$(grep -c '^client_directory|' "$work/a.dump" || true)
members=$(grep -c '^member|' "$work/a.dump" || true)
records=$(grep -c '^member_record|' "$work/a.dump" || true)
echo "compare_builds: identical: $clients clients, $members members, $records member records" \
  "from $(ls "$work/in" | wc -l) files"
