#!/bin/sh
# Demo: builds the conversion library and the host command, checks the first shipped
# sample extraction file (a dry run that writes nothing, with an HTML report a preparer
# opens in a browser), converts both samples into a fresh client database (the first
# with a report of every client block), lists the
# clients and shows one of them (the Quebec trust) with its fixed record and decoded
# client image.
#
# Usage: examples/demo.sh [BUILD_DIR]      (default: build)
set -eu
cd "$(dirname "$0")/.."
BUILD=${1:-build}
T3XFER="$BUILD/host/t3xfer/t3xfer"
KEYWORDS="$BUILD/examples/keywords.kw"
DB="$BUILD/demo.db"

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release
# As many build jobs as the machine has processors.
JOBS=$(nproc 2>/dev/null || getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)
cmake --build "$BUILD" --target t3xfer kxwxfrt3 kxw_sample_keywords -j "$JOBS"

rm -f "$DB" "$DB-wal" "$DB-shm"
echo "== $("$T3XFER" count examples/fernwick.xtr) clients in examples/fernwick.xtr"
echo "== check examples/fernwick.xtr (writes nothing; report in $BUILD/fernwick-check.html)"
"$T3XFER" check examples/fernwick.xtr --keywords "$KEYWORDS" --db "$DB" --report "$BUILD/fernwick-check.html"
echo "== convert examples/fernwick.xtr (one row per client block in $BUILD/fernwick-convert.csv)"
"$T3XFER" convert examples/fernwick.xtr --keywords "$KEYWORDS" --db "$DB" --report "$BUILD/fernwick-convert.csv"
echo "== $("$T3XFER" count examples/quillan.xtr) clients in examples/quillan.xtr"
"$T3XFER" convert examples/quillan.xtr --keywords "$KEYWORDS" --db "$DB"
echo "== clients of $DB"
"$T3XFER" clients --db "$DB"
echo "== client 3"
"$T3XFER" show --db "$DB" 3 --keywords "$KEYWORDS"
