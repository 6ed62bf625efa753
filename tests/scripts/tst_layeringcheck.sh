#!/usr/bin/env bash
# scripts/layering-check on a small tree of its own: a clean tree passes, each deliberately bad
# include fails with its file, line and rule, a tree without rules cannot be checked; then this
# repository, which must pass.   tst_layeringcheck.sh <repository root>
set -uo pipefail
source_dir=$1
check="$source_dir/scripts/layering-check"
tree=$(mktemp -d "${TMPDIR:-/tmp}/layering.XXXXXX")
trap 'rm -rf "$tree"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

mkdir -p "$tree/docs" "$tree/items" "$tree/shell" "$tree/workspace/basics" "$tree/workspace/pictures" \
    "$tree/workspace/session"
cp "$source_dir/docs/architecture.md" "$tree/docs/"
printf '#pragma once\n#include <QPointF>\n' >"$tree/workspace/basics/Plain.h"
printf '#pragma once\n#include "workspace/basics/Plain.h"\n#include <QUndoCommand>\n' \
    >"$tree/workspace/session/Step.h"
printf '#include "workspace/session/Step.h"\n' >"$tree/workspace/session/Step.cpp"
printf '#pragma once\n#include <QImage>\n' >"$tree/workspace/pictures/JpegDecoder.h"
printf '#include "workspace/pictures/JpegDecoder.h"\n' >"$tree/workspace/pictures/JpegDecoder.cpp"
printf '#pragma once\n#include "workspace/basics/Plain.h"\n#include <QGraphicsItem>\n' >"$tree/items/Mark.h"
printf '#pragma once\n#include <QWidget>\n' >"$tree/workspace/OpertaionFrame.h"
printf '#include "workspace/OpertaionFrame.h"\n#include "ui_Main.h"\n' >"$tree/shell/Main.cpp"

out=$("$check" "$tree" 2>&1)
[ $? -eq 0 ] || fail "the clean tree was refused: $out"

# file | include line added as its line 2 | the rule it breaks
while IFS='|' read -r file line rule; do
    [ -n "$file" ] || continue
    cp "$tree/$file" "$tree/$file.orig"
    sed -i "1a $line" "$tree/$file"
    out=$("$check" "$tree" 2>&1)
    rc=$?
    expected="$file:2: #include ${line#\#include }: rule $rule:"
    if [ $rc -ne 1 ] || ! grep -qF -- "$expected" <<<"$out"; then
        fail "$line in $file: exit $rc, expected \"$expected\" in: $out"
    else
        echo "refused as expected: $(grep -F -- "$expected" <<<"$out")"
    fi
    mv "$tree/$file.orig" "$tree/$file"
done <<'CASES'
workspace/session/Step.h|#include "items/Mark.h"|2
workspace/session/Step.h|#include <QWidget>|2
workspace/session/Step.h|#include <QtWidgets/QGraphicsView>|2
workspace/session/Step.cpp|#include "shell/Main.cpp"|2
workspace/pictures/JpegDecoder.cpp|#include "workspace/session/Step.h"|3
workspace/pictures/JpegDecoder.cpp|#include <QLabel>|4
items/Mark.h|#include "workspace/session/Step.h"|5
items/Mark.h|#include "workspace/OpertaionFrame.h"|1
shell/Main.cpp|#include "workspace/pictures/JpegDecoder.h"|6
workspace/basics/Plain.h|#include "items/Mark.h"|8
workspace/session/Step.cpp|#include "Plain.h"|0
workspace/session/Step.cpp|#include "../basics/Plain.h"|0
CASES

# Only the table says what is allowed: without it nothing can be checked.
mv "$tree/docs/architecture.md" "$tree/docs/rules.md"
out=$("$check" "$tree" 2>&1)
rc=$?
[ $rc -eq 2 ] || fail "a tree without docs/architecture.md gave exit $rc: $out"
mv "$tree/docs/rules.md" "$tree/docs/architecture.md"

out=$("$check" "$source_dir" 2>&1)
[ $? -eq 0 ] || fail "this repository breaks its rules: $out"
echo "$out" | tail -n 1

[ $failures -eq 0 ] || { echo "$failures case(s) failed"; exit 1; }
