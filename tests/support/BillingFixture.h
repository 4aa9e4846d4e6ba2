// Three months of a billing cycle for tests: two customers (A closes on the 20th and starts
// with an opening balance of 5,000 yen; B at the month's end), products at both rates,
// slips and payments from April to June 2024, written straight into a slip database that
// has the billing tables. Header-only: the tests that use it link the application.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "BillingCycle.h"
#include "marquill/data/DbConnection.h"

namespace marquill::test {

// Fills a database with a small set of billing rows whose dates and amounts sit on the edges of
// the billing periods and of tax rounding. FillThreeMonths() writes the seller first, then
// customers and products, then slips and payments, because the slips and payments need the keys
// that the earlier inserts returned. Those keys come back in this struct, so that a test can name
// the rows. ClearBilling() empties the same tables again but leaves the seller's row.
struct BillingFixture {
  std::int64_t a = 0, b = 0;     // 取引先ID
  std::int64_t p10 = 0, f8 = 0;  // 商品ID at 10% and 8%
  std::int64_t aprilSlipA = 0;   // A's slip of 2024-04-05
};

struct FixtureLine {
  std::int64_t product;
  std::int64_t priceYen;
  std::int64_t quantity;
};

// Reads back the key of the row just inserted. The SQL has to ask for the highest key of that
// table, and nothing else may insert into it in between.
inline std::int64_t LastKey(platform::TDbConnection& c, const char16_t* sql) {
  return c.SelectRows(sql).at(0).at(0).AsInteger();
}

// The slip's own row goes in before its lines, since each line stores the slip number read back
// from the database.
inline std::int64_t AddSlip(platform::TDbConnection& c, std::int64_t customer,
                            const std::u16string& when, const std::vector<FixtureLine>& lines) {
  c.ExecSQL(u"INSERT INTO T_伝票 (年月日, 取引先ID) VALUES (?, ?)",
            {platform::TVariant(when), platform::TVariant(customer)});
  const std::int64_t slip = LastKey(c, u"SELECT MAX(伝票番号) FROM T_伝票");
  for (const FixtureLine& l : lines) {
    c.ExecSQL(u"INSERT INTO T_明細 (伝票番号, 商品ID, 価格, 数量) VALUES (?, ?, ?, ?)",
              {platform::TVariant(slip), platform::TVariant(l.product),
               platform::TVariant(platform::Currency::FromInteger(l.priceYen)),
               platform::TVariant(l.quantity)});
  }
  return slip;
}

inline std::int64_t AddCustomer(platform::TDbConnection& c, const std::u16string& name,
                                std::optional<int> closingDay, const std::u16string& terms,
                                std::int64_t openingYen = 0,
                                const std::u16string& openingDate = {}) {
  c.ExecSQL(u"INSERT INTO TM_取引先 (取引先名, 取引先郵便番号, 取引先住所) VALUES (?, ?, ?)",
            {platform::TVariant(name), platform::TVariant(u"100-0001"),
             platform::TVariant(u"東京都千代田区千代田1-1")});
  app::TBillingCustomer k;
  k.id = LastKey(c, u"SELECT MAX(取引先ID) FROM TM_取引先");
  k.closingDay = closingDay;
  k.terms = terms;
  // Balances are held in ten-thousandths of a yen: 5,000 yen becomes 50,000,000.
  k.openingBalance = openingYen * 10000;
  k.openingDate = openingDate;
  app::WriteCustomerBilling(c, k);
  return k.id;
}

inline std::int64_t AddProduct(platform::TDbConnection& c, const std::u16string& number,
                               const std::u16string& name, int rate) {
  c.ExecSQL(u"INSERT INTO TM_商品 (商品番号, 商品名, 標準価格, 税率) VALUES (?, ?, 0, ?)",
            {platform::TVariant(number), platform::TVariant(name), platform::TVariant(rate)});
  return LastKey(c, u"SELECT MAX(商品ID) FROM TM_商品");
}

inline void SetSeller(platform::TDbConnection& c, const std::u16string& rounding) {
  // The insert runs only when row 1 is absent, so a second call on the same database just sets the
  // rounding and writes the bank details again.
  if (c.SelectRows(u"SELECT 1 FROM TM_自社 WHERE ID = 1").empty()) {
    c.ExecSQL(
        u"INSERT INTO TM_自社 (ID, 自社名, 登録番号, 郵便番号, 住所, 電話番号) VALUES (1, "
        u"'マーキル商会株式会社', 'T7010001000009', '150-0001', "
        u"'東京都渋谷区神宮前1-2-3', '03-1234-5678')");
  }
  c.ExecSQL(u"UPDATE TM_自社 SET 端数処理 = ? WHERE ID = 1", {platform::TVariant(rounding)});
  app::TBillingIssuer bank;
  bank.bank = u"みずほ銀行";
  bank.branch = u"渋谷支店";
  bank.accountType = u"普通";
  bank.accountNumber = u"1234567";
  bank.accountHolder = u"マーキルショウカイ（カ";
  app::WriteIssuerBank(c, bank);
}

inline void AddPayment(platform::TDbConnection& c, std::int64_t customer, const char16_t* date,
                       std::int64_t yen, const char16_t* method) {
  app::TPayment p;
  p.customer = customer;
  p.date = date;
  p.amount = yen * 10000;
  p.method = method;
  app::AddPayment(c, p);
}

inline BillingFixture FillThreeMonths(platform::TDbConnection& c, const std::u16string& rounding) {
  SetSeller(c, rounding);
  BillingFixture f;
  f.a = AddCustomer(c, u"株式会社山田商事", 20, u"翌月末払い", 5000, u"2024-03-31");
  f.b = AddCustomer(c, u"有限会社鈴木食品", app::kMonthEnd, u"翌月10日払い");
  f.p10 = AddProduct(c, u"P-10", u"事務用品セット", 10);
  f.f8 = AddProduct(c, u"F-08", u"緑茶ティーバッグ", 8);
  // 10% of 1,005 is 100.5 and 8% of 1,015 is 81.2: both leave a fraction of a yen, so the tax
  // depends on the rounding given to SetSeller().
  f.aprilSlipA = AddSlip(c, f.a, u"2024-04-05 00:00:00", {{f.p10, 1005, 1}, {f.f8, 1015, 1}});
  AddSlip(c, f.a, u"2024-04-25 00:00:00", {{f.p10, 2000, 3}});
  // A closes on the 20th, so this slip, at 15:00 on the closing day, still belongs to the period
  // ending 20 May, while the next one, on the 21st, opens a new period. A comparison with midnight
  // of the 20th would miss it.
  AddSlip(c, f.a, u"2024-05-20 15:00:00", {{f.f8, 1005, 1}});
  AddSlip(c, f.a, u"2024-05-21 00:00:00", {{f.p10, 105, 1}});
  AddSlip(c, f.a, u"2024-06-25 00:00:00", {{f.p10, 300, 1}});
  AddSlip(c, f.b, u"2024-04-15 00:00:00", {{f.p10, 1005, 2}, {f.f8, 1015, 1}});
  AddSlip(c, f.b, u"2024-05-31 15:00:00", {{f.p10, 100, 1}});
  AddSlip(c, f.b, u"2024-06-30 00:00:00", {{f.f8, 2500, 1}});
  // The same 5,000 yen as A's opening balance, which this payment settles in full.
  AddPayment(c, f.a, u"2024-04-10", 5000, u"振込");
  AddPayment(c, f.a, u"2024-05-15", 1500, u"振込");
  AddPayment(c, f.a, u"2024-05-15", 440, u"振込手数料");
  AddPayment(c, f.a, u"2024-06-10", 7000, u"現金");
  // B's April slip is 2 x 1,005 + 1,015 = 3,025 yen, about 3,307 with tax added, so this payment
  // is more than the slip comes to.
  AddPayment(c, f.b, u"2024-05-10", 4000, u"振込");
  return f;
}

// Removes every close, payment, slip, customer and product (the closes first, so that the
// closed periods open again).
inline void ClearBilling(platform::TDbConnection& c) {
  c.ExecSQL(u"DELETE FROM T_請求伝票");
  // Payments refer to a close through 請求ID. T_請求 is emptied before T_入金 below, so the references
  // have to go first.
  c.ExecSQL(u"UPDATE T_入金 SET 請求ID = NULL");
  for (const char16_t* sql :
       {u"DELETE FROM T_請求", u"DELETE FROM T_入金", u"DELETE FROM T_明細", u"DELETE FROM T_伝票",
        u"DELETE FROM TM_取引先", u"DELETE FROM TM_商品"}) {
    c.ExecSQL(sql);
  }
}

}  // namespace marquill::test
