// The texts of one generated slip page, the same for every writer measured.
#include "SlipData.h"

namespace marquill::bench {

namespace {
// Decimal digits and the minus sign are ASCII, so widening each char gives valid UTF-16.
std::u16string Num(long long v) {
  std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}
}  // namespace

// Depends on `index` alone, which counts from 0 and must not be negative, as its remainders pick
// array elements.
SlipPage MakeSlipPage(int index) {
  static const char16_t* kCompanies[] = {u"株式会社山田商店", u"有限会社鈴木工業",
                                         u"田中物産株式会社", u"ミナト電機"};
  static const char16_t* kItems[] = {u"ボールペン（黒）", u"ノート　Ａ４", u"消しゴム",
                                     u"ホチキス針", u"クリアファイル"};
  SlipPage p;
  p.slipNo = u"伝票番号：" + Num(index + 1);
  p.company = kCompanies[index % 4];
  p.address = u"〒100-0001\u3000東京都千代田区千代田1-" + Num(index % 50 + 1);
  p.date = u"2026/12/" + Num(index % 28 + 1);
  p.pageNo = Num(index + 1);
  for (int r = 0; r < 10; ++r) {
    // Prices stay within 100 to 999 and counts within 1 to 12. Index 3, row 2 gives 100 + 47 =
    // 147, count 6 and amount 882.
    long long price = 100 + (index * 7 + r * 13) % 900;
    long long count = 1 + (index + r) % 12;
    p.rows[r] = {u"A-" + Num(1000 + r), kItems[(index + r) % 5], Num(price), Num(count),
                 Num(price * count)};
  }
  return p;
}

}  // namespace marquill::bench
