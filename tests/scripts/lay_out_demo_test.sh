#!/usr/bin/env bash
# scripts/lay-out-demo lays out what is missing and refreshes only the build
# products: a second run keeps the user's changed and added files.
set -euo pipefail
REPO=$(cd "$(dirname "$0")/../.." && pwd)
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
BUILD=$TMP/build
DEMO=$TMP/demo
mkdir -p "$BUILD/solver" "$BUILD/docs"
echo solver-1 > "$BUILD/solver/1dpoi.exe"
echo manual-1 > "$BUILD/docs/1Z Idadaze Manual.pdf"

fail() { echo "lay_out_demo_test: $*" >&2; exit 1; }

bash "$REPO/scripts/lay-out-demo" "$BUILD" "$DEMO"
for f in "$REPO"/workspace/Input/* "$REPO"/workspace/Output/* "$REPO"/workspace/Docu/*.txt; do
  cmp -s "$f" "$DEMO/${f#"$REPO"/workspace/}" || fail "${f#"$REPO"/} not laid out"
done
[ "$(cat "$DEMO/Output/1dpoi.exe")" = solver-1 ] || fail "solver not laid out"

# The user changes a template file of each folder, deletes one and adds one.
echo "# mine" > "$DEMO/Output/materials.txt"
echo "# mine" > "$DEMO/Input/quantum_well.txt"
echo "# mine" > "$DEMO/Docu/ReadMe.txt"
rm "$DEMO/Input/gan_hemt.txt"
echo "# added" > "$DEMO/Input/own.txt"
echo solver-2 > "$BUILD/solver/1dpoi.exe"
echo manual-2 > "$BUILD/docs/1Z Idadaze Manual.pdf"

bash "$REPO/scripts/lay-out-demo" "$BUILD" "$DEMO"
for f in Output/materials.txt Input/quantum_well.txt Docu/ReadMe.txt; do
  [ "$(cat "$DEMO/$f")" = "# mine" ] || fail "$f overwritten"
done
[ "$(cat "$DEMO/Input/own.txt")" = "# added" ] || fail "the user's own script lost"
cmp -s "$REPO/workspace/Input/gan_hemt.txt" "$DEMO/Input/gan_hemt.txt" || fail "a deleted sample not laid out again"
[ "$(cat "$DEMO/Output/1dpoi.exe")" = solver-2 ] || fail "solver not refreshed"
[ "$(cat "$DEMO/Docu/1Z Idadaze Manual.pdf")" = manual-2 ] || fail "manual not refreshed"
echo "lay_out_demo_test: fine"
