#!/usr/bin/env bash
# scripts/translation-check on a small tree of its own: a finished catalogue passes; a new text,
# an unfinished one, a lost placeholder, a tr() lupdate cannot place and a helper translating in
# another context than lupdate's each fail, naming the text; then this repository, which must pass.
#   tst_translationcheck.sh <repository root>
set -uo pipefail
source_dir=$1
check="$source_dir/scripts/translation-check"
tree=$(mktemp -d "${TMPDIR:-/tmp}/translation.XXXXXX")
trap 'rm -rf "$tree"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

mkdir -p "$tree/app" "$tree/shell" "$tree/workspace" "$tree/items" "$tree/translations"
cat >"$tree/shell/Frame.h" <<'CPP'
#pragma once
#include <QObject>
class Frame : public QObject
{
    Q_OBJECT
public:
    QString text(int n) const { return tr("第%1张影像").arg(n); }
};
CPP
cat >"$tree/translations/t_en.ts" <<'TS'
<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>Frame</name>
    <message>
        <source>第%1张影像</source>
        <translation>Image %1</translation>
    </message>
</context>
</TS>
TS
cp "$tree/translations/t_en.ts" "$tree/finished.ts"

out=$("$check" "$tree" 2>&1)
[ $? -eq 0 ] || fail "the finished catalogue was refused: $out"

expect_failure() { # what, expected text in the output
    out=$("$check" "$tree" 2>&1)
    rc=$?
    [ $rc -eq 1 ] || fail "$1: exit $rc, not 1: $out"
    grep -qF -- "$2" <<<"$out" || fail "$1: the output does not name it ($2): $out"
}

# A new text in the code, not yet in the catalogue.
sed -i 's|QString text(int n) const|QString more() const { return tr("新的文字"); }\n    QString text(int n) const|' "$tree/shell/Frame.h"
expect_failure "a new text" 'out of date: new text [Frame] "新的文字"'
# The catalogue brought up to date, the new text still unfinished.
"$check" --update "$tree" >/dev/null 2>&1
expect_failure "an unfinished text" 'untranslated [Frame] "新的文字"'
sed -i 's|<translation type="unfinished"></translation>|<translation>New text</translation>|' "$tree/translations/t_en.ts"
out=$("$check" "$tree" 2>&1) || fail "the catalogue finished again was refused: $out"

# A translation that drops its placeholder.
sed -i 's|<translation>Image %1</translation>|<translation>Image</translation>|' "$tree/translations/t_en.ts"
expect_failure "a lost placeholder" 'placeholders differ [Frame] "第%1张影像"'
sed -i 's|<translation>Image</translation>|<translation>Image %1</translation>|' "$tree/translations/t_en.ts"

# A text gone from the code is out of date too.
sed -i 's|QString more() const { return tr("新的文字"); }||' "$tree/shell/Frame.h"
expect_failure "a text gone" 'text no longer in the code [Frame] "新的文字"'
cp "$tree/finished.ts" "$tree/translations/t_en.ts"

# tr() in a free function: lupdate cannot give it a context and never extracts it.
cat >"$tree/workspace/Free.cpp" <<'CPP'
#include <QCoreApplication>
namespace {
QString tr(const char *text) { return QCoreApplication::translate("Free", text); }
QString said() { return tr("自由的文字"); }
}
CPP
expect_failure "a free tr()" 'workspace/Free.cpp:4'
rm "$tree/workspace/Free.cpp"

# A file's helper translates in one context while lupdate files its class's texts under another.
cat >"$tree/items/Item.h" <<'CPP'
#pragma once
#include <QString>
class Item { public: QString name() const; };
CPP
cat >"$tree/items/Item.cpp" <<'CPP'
#include "items/Item.h"
#include <QCoreApplication>
namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("OtherContext", text);
}
}
QString Item::name() const { return tr("影像项"); }
CPP
"$check" --update "$tree" >/dev/null 2>&1
sed -i 's|<translation type="unfinished"></translation>|<translation>Image item</translation>|' "$tree/translations/t_en.ts"
expect_failure "a helper in another context" 'items/Item.cpp:9: lupdate files "影像项" under Item, but the file translates in OtherContext'
rm "$tree/items/Item.h" "$tree/items/Item.cpp"
cp "$tree/finished.ts" "$tree/translations/t_en.ts"

# This repository.
out=$("$check" "$source_dir" 2>&1) || fail "this repository: $out"

if [ $failures -gt 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "translation-check: every case as expected"
