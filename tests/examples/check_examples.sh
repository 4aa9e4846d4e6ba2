#!/usr/bin/env bash
# Runs the example programs and checks what they write with the real PDF
# tools: sound files, their text, their images, their pages and bookmarks.
#   check_examples.sh INVOICE DELIVERY_NOTE EXAMPLES_SOURCE_DIR WORK_DIR
set -euo pipefail
invoice=$1 delivery_note=$2 examples=$3 work=$4
rm -rf "$work" && mkdir -p "$work"

fail() { echo "FAILED: $*" >&2; exit 1; }
has_text() {  # FILE TEXT...
  local file=$1 text
  shift
  text=$(pdftotext -enc UTF-8 "$file" -)
  for want in "$@"; do
    grep -qF -- "$want" <<<"$text" || fail "$file: no \"$want\" in its text"
  done
}
pages() { pdfinfo "$1" | awk '/^Pages:/ {print $2}'; }

"$invoice" "$work/invoice.pdf" "$examples/invoice/logo.jpg"
qpdf --check "$work/invoice.pdf" >/dev/null || fail "qpdf --check invoice.pdf"
[ "$(pages "$work/invoice.pdf")" = 2 ] || fail "invoice.pdf has not 2 pages"
has_text "$work/invoice.pdf" 請求書 Invoice 株式会社マーキル文具 "Ballpoint pen, blue" \
  A4コピー用紙 "Amount (JPY)" 57,600 合計 409,100 "Page 1 of 2" "Page 2 of 2"
# The logo: one JPEG object, shown on both pages, its bytes as they are.
images=$(pdfimages -list "$work/invoice.pdf" | tail -n +3)
[ "$(wc -l <<<"$images")" = 2 ] || fail "invoice.pdf shows the logo not twice: $images"
[ "$(awk '{print $9 "/" $11}' <<<"$images" | sort -u)" = "jpeg/5" ] ||
  fail "the logo is not one JPEG object: $images"
# Amounts are right-aligned: every number in the amount column (right of x
# 460) ends within a point of the same x.
spread=$(pdftotext -bbox "$work/invoice.pdf" - |
  sed -nE 's/.*xMin="([0-9.]+)".*xMax="([0-9.]+)".*>([0-9,]+)<.*/\1 \2/p' |
  awk '$1 > 460 { n++; if (min == "" || $2 < min) min = $2; if ($2 > max) max = $2 }
       END { print n, max - min }')
read -r count width <<<"$spread"
[ "$count" -ge 43 ] && awk -v w="$width" 'BEGIN { exit !(w < 1) }' ||
  fail "amounts are not right-aligned (count, spread of right edges): $spread"
outline=$(qpdf --json "$work/invoice.pdf" | grep -o '"title": "Page [0-9]"' | sort -u | wc -l)
[ "$outline" = 2 ] || fail "invoice.pdf has not a bookmark per page"

"$delivery_note" "$examples/report/delivery_note.layout" "$work/delivery_note.pdf"
qpdf --check "$work/delivery_note.pdf" >/dev/null || fail "qpdf --check delivery_note.pdf"
[ "$(pages "$work/delivery_note.pdf")" = 3 ] || fail "delivery_note.pdf has not 3 pages"
has_text "$work/delivery_note.pdf" 納品書 "Delivery note" 山田商店様 ボールペン（黒） 1520 \
  "Page 1 of 3" "Page 3 of 3"
echo "examples checked"
