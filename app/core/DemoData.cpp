// Ours: the demo data set that `init --demo` puts into an empty database.
#include "DemoData.h"

#include "MasterQueries.h"
#include "SellerQueries.h"

#include <utility>
#include <vector>

#include "marquill/platform/DateTime.h"

namespace marquill::app {

using platform::TVariant;

namespace {

// Writes fixed sample rows through the data module's tables. FillDemoData comes first: it accepts
// only an empty database and adds customers, products, a seller and slips. FillInvoiceDemoData
// then reads the product and customer IDs back and adds foods at the reduced rate with slips that
// use them. Its slips name rows by position, so it depends on the order the first function left.
// Each function works in one transaction, rolled back before the exception goes on to the caller.
struct Customer {
  const char16_t *name, *postalCode, *address;
};
struct Product {
  const char16_t *number, *name, *price;
};

constexpr Customer kCustomers[] = {
    {u"株式会社山田商事", u"100-0005", u"東京都千代田区丸の内一丁目1番1号"},
    {u"有限会社佐藤製作所", u"530-0001", u"大阪府大阪市北区梅田二丁目2番2号"},
    {u"鈴木電機株式会社", u"460-0008", u"愛知県名古屋市中区栄三丁目3番3号"},
    {u"合同会社高橋フーズ", u"060-0001", u"北海道札幌市中央区北一条西四丁目4番地"},
};

constexpr Product kProducts[] = {
    {u"A-1001", u"ボールペン（黒）", u"120"},        {u"A-1002", u"ボールペン（赤）", u"120"},
    {u"B-2001", u"大学ノート　Ａ４", u"180.5"},      {u"B-2002", u"消しゴム", u"80"},
    {u"C-3001", u"コピー用紙　Ａ４　500枚", u"450"}, {u"D-4001", u"ホッチキス", u"980"},
    {u"D-4002", u"ホッチキス針　No.10", u"150"},     {u"E-5001", u"付箋　75×75mm", u"298.5"},
    {u"F-6001", u"ネジ　M3×8（1本）", u"2.75"},      {u"F-6002", u"ワッシャー　M3（1個）", u"0.1"},
};

struct Slip {
  int year, month, day, hour, minute;
  int customer;  // 1-based; 0 for none
  int lines;
};

constexpr Slip kSlips[] = {
    {2024, 4, 1, 0, 0, 1, 23},  // three pages: 10 + 10 + 3
    {2024, 4, 2, 0, 0, 2, 10},  // exactly one full page
    {2024, 4, 3, 0, 0, 3, 0},   // no lines
    {2024, 4, 4, 0, 0, 0, 3},   // no customer
    {2024, 4, 5, 14, 30, 4, 2},
};

}  // namespace

TDemoCounts FillDemoData(TDataModule1& m) {
  // Tested before the rules are switched off and the transaction begins, so a refusal leaves
  // nothing to undo.
  if (!m.TM_取引先.IsEmpty() || !m.TM_商品.IsEmpty() || !m.T_伝票.IsEmpty()) {
    throw platform::EDatabaseError(
        "The database already holds data; demo data is only added to an empty database");
  }
  TDemoCounts counts;
  // The demo keeps a slip without a customer, as files from before the
  // entry rules have them, so that the exports of such slips stay covered.
  struct RulesOff {
    TDataModule1& m;
    bool was;
    // Runs on return and on an exception alike, after the catch block's rollback, because rulesOff
    // lives outside the try.
    ~RulesOff() { m.EntryRules = was; }
  } rulesOff{m, m.EntryRules};
  m.EntryRules = false;
  m.ADOConnection1.BeginTrans();
  try {
    std::vector<TVariant> customerIds, productIds;
    for (const auto& c : kCustomers) {
      m.TM_取引先.Append();
      m.TM_取引先取引先名->SetAsString(c.name);
      m.TM_取引先取引先郵便番号->SetAsString(c.postalCode);
      m.TM_取引先取引先住所->SetAsString(c.address);
      m.TM_取引先.Post();
      // Read after Post, once the row is stored; the slips below refer to customers by these IDs.
      customerIds.push_back(m.TM_取引先取引先ID->Value());
      ++counts.customers;
    }
    for (const auto& p : kProducts) {
      m.TM_商品.Append();
      m.TM_商品商品番号->SetAsString(p.number);
      m.TM_商品商品名->SetAsString(p.name);
      m.TM_商品標準価格->SetAsString(p.price);
      m.TM_商品.Post();
      productIds.push_back(m.TM_商品商品ID->Value());
      ++counts.products;
    }
    seller_queries::TSellerEntry seller;
    seller.name = u"マーキル文具株式会社";
    seller.registrationNumber = u"T9234567890123";
    seller.postalCode = u"150-0001";
    seller.address = u"東京都渋谷区神宮前五丁目5番5号　マーキルビル3階";
    seller.phone = u"03-1234-5678";
    seller.rounding = u"切り捨て";
    seller_queries::AddSeller(m.ADOConnection1, seller);
    // Counts on across slips instead of restarting: the first slip uses 0 to 22, so the second
    // starts at 23 % 10 = 3, the eraser.
    int line = 0;
    for (const auto& s : kSlips) {
      m.T_伝票.Append();
      platform::DateTimeParts parts;
      parts.year = s.year;
      parts.month = s.month;
      parts.day = s.day;
      parts.hour = s.hour;
      parts.minute = s.minute;
      m.T_伝票年月日->SetValue(TVariant::FromDateTime(platform::EncodeDateTime(parts)));
      // Customer 4 is customerIds[3]; for 0 the field is left unset, which needs EntryRules off.
      if (s.customer > 0) m.T_伝票取引先ID->SetValue(customerIds[s.customer - 1]);
      m.T_伝票.Post();
      ++counts.slips;
      for (int i = 0; i < s.lines; ++i, ++line) {
        m.T_明細.Append();
        // Choosing the product fills in its price and a quantity of 1.
        m.T_明細商品ID->SetValue(productIds[line % productIds.size()]);
        if (line % 3 == 1) m.T_明細数量->SetValue(TVariant(1 + line % 7));
        m.T_明細.Post();
        ++counts.lines;
      }
    }
    m.ADOConnection1.CommitTrans();
  } catch (...) {
    // The transaction may already be over when CommitTrans is what failed, so it is rolled back
    // only while still open.
    if (m.ADOConnection1.InTransaction()) m.ADOConnection1.RollbackTrans();
    throw;
  }
  return counts;
}

namespace {

constexpr Product kFoods[] = {
    {u"G-7001", u"緑茶　500ml", u"128"},
    {u"G-7002", u"クッキー詰め合わせ", u"1080"},
    {u"G-7003", u"コーヒー豆　200g", u"980.5"},
};

// Each slip: its customer (1-based), and lines as (product: 1-10 the stationery, 11- the
// foods, quantity).
struct MixedSlip {
  int day, customer;
  std::vector<std::pair<int, int>> lines;
};
// At the product prices, the first slip has 1440 + 902.5 = 2342.5 yen at the standard rate and
// 3072 + 3240 + 980.5 = 7292.5 at the reduced one.
const MixedSlip kMixedSlips[] = {
    {10, 1, {{1, 12}, {11, 24}, {3, 5}, {12, 3}, {13, 1}}},
    {11, 4, {{11, 7}, {12, 1}}},  // reduced rate only
};

}  // namespace

TDemoCounts FillInvoiceDemoData(TDataModule1& m) {
  TDemoCounts counts;
  m.ADOConnection1.BeginTrans();
  try {
    std::vector<TVariant> productIds;
    // Product numbers 1 to 10 hold only if the table lists exactly the ten stationery products, in
    // kProducts order; the foods are appended behind them as 11 to 13.
    for (m.TM_商品.First(); !m.TM_商品.Eof(); m.TM_商品.Next()) {
      productIds.push_back(m.TM_商品商品ID->Value());
    }
    std::vector<TVariant> customerIds;
    for (m.TM_取引先.First(); !m.TM_取引先.Eof(); m.TM_取引先.Next()) {
      customerIds.push_back(m.TM_取引先取引先ID->Value());
    }
    for (const auto& p : kFoods) {
      m.TM_商品.Append();
      m.TM_商品商品番号->SetAsString(p.number);
      m.TM_商品商品名->SetAsString(p.name);
      m.TM_商品標準価格->SetAsString(p.price);
      m.TM_商品.Post();
      productIds.push_back(m.TM_商品商品ID->Value());
      // Needs the ID of the posted row, and runs on the same connection, inside the transaction.
      master_queries::SetProductRate(m.ADOConnection1, productIds.back(), 8);
      ++counts.products;
    }
    for (const auto& s : kMixedSlips) {
      m.T_伝票.Append();
      platform::DateTimeParts parts;
      parts.year = 2024;
      parts.month = 4;
      parts.day = s.day;
      m.T_伝票年月日->SetValue(TVariant::FromDateTime(platform::EncodeDateTime(parts)));
      m.T_伝票取引先ID->SetValue(customerIds.at(static_cast<std::size_t>(s.customer - 1)));
      m.T_伝票.Post();
      ++counts.slips;
      for (const auto& [product, quantity] : s.lines) {
        m.T_明細.Append();
        // Product 11 is index 10, the first food. A number past the end makes at() throw, and the
        // whole addition is rolled back.
        m.T_明細商品ID->SetValue(productIds.at(static_cast<std::size_t>(product - 1)));
        m.T_明細数量->SetValue(TVariant(quantity));
        m.T_明細.Post();
        ++counts.lines;
      }
    }
    m.ADOConnection1.CommitTrans();
  } catch (...) {
    if (m.ADOConnection1.InTransaction()) m.ADOConnection1.RollbackTrans();
    throw;
  }
  return counts;
}

}  // namespace marquill::app
