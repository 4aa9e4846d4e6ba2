// TDataModule1: the connection, the tables and queries with their fields, and the slip/detail link.
#include "Unit2.h"

#include "features/Schema.h"
#include "marquill/platform/Paths.h"
#include "marquill/platform/Text.h"

namespace marquill::app {

using platform::TFieldType;

// With onCreateError the object survives a failed start: its components are set up, but some or
// all tables may still be closed. Without the callback the exception leaves the constructor and no
// module exists.
TDataModule1::TDataModule1(std::u16string databaseSetting,
                           std::function<void(const std::exception&)> onCreateError)
    : databaseSetting_(std::move(databaseSetting)) {
  SetUpComponents();
  try {
    DataModuleCreate();
  } catch (const std::exception& e) {
    if (!onCreateError) throw;
    onCreateError(e);
  }
}

// Closes the connection in the destructor's body, while the table and query members still exist;
// members are destroyed only after it.
TDataModule1::~TDataModule1() {
  ADOConnection1.Close();
}

// The file name is appended as it is, so ExecutableDir() has to end with a slash.
std::u16string TDataModule1::DefaultDatabase() {
  return platform::ExecutableDir() + u"marquill_test.db";
}

// Describes the data sets without opening anything. It runs before DataModuleCreate, so the field
// pointers set here are valid even if connecting fails; the tax rate field is the exception and is
// added later.
void TDataModule1::SetUpComponents() {
  DS_T_伝票.SetDataSet(&T_伝票);
  DS_T_明細.SetDataSet(&T_明細);
  DS_TM_取引先.SetDataSet(&TM_取引先);
  DS_TM_商品.SetDataSet(&TM_商品);
  DS_Slip.SetDataSet(&ADOQ_Slip);
  DS_Slip_Detail.SetDataSet(&ADOQ_Slip_Detail);

  // Slips.
  T_伝票.SetConnection(&ADOConnection1);
  T_伝票.SetTableName(u"T_伝票");
  T_伝票伝票番号 = &T_伝票.AddField(u"伝票番号", TFieldType::ftAutoInc);
  T_伝票年月日 = &T_伝票.AddField(u"年月日", TFieldType::ftDateTime);
  T_伝票取引先ID = &T_伝票.AddField(u"取引先ID", TFieldType::ftInteger);
  // Not a column of T_伝票: the name is looked up in TM_取引先 through 取引先ID, so a renamed customer
  // appears here only after the slips are read again.
  T_伝票取引先LU = &T_伝票.AddLookupField(u"取引先LU", TFieldType::ftWideString, 20, &TM_取引先,
                                          u"取引先ID", u"取引先名", u"取引先ID");
  T_伝票.AfterPost = [this](platform::TDbDataSet& d) { T_伝票AfterPost(d); };

  // Customers.
  TM_取引先.SetConnection(&ADOConnection1);
  TM_取引先.SetTableName(u"TM_取引先");
  TM_取引先.SetIndexName(u"貸出先ID");
  TM_取引先取引先ID = &TM_取引先.AddField(u"取引先ID", TFieldType::ftAutoInc);
  TM_取引先取引先名 = &TM_取引先.AddField(u"取引先名", TFieldType::ftWideString, 30);
  TM_取引先取引先郵便番号 = &TM_取引先.AddField(u"取引先郵便番号", TFieldType::ftWideString, 8);
  TM_取引先取引先住所 = &TM_取引先.AddField(u"取引先住所", TFieldType::ftWideString, 50);

  // Detail lines of the current slip.
  T_明細.SetConnection(&ADOConnection1);
  T_明細.SetTableName(u"T_明細");
  T_明細.SetIndexFieldNames(u"伝票番号");
  // Ties the lines to the current slip through 伝票番号: with slip 12 current in T_伝票, T_明細 holds only
  // the lines of slip 12. The index field set above names the same column.
  T_明細.SetMasterSource(&DS_T_伝票);
  T_明細.SetMasterFields(u"伝票番号");
  T_明細伝票明細ID = &T_明細.AddField(u"伝票明細ID", TFieldType::ftAutoInc);
  T_明細伝票番号 = &T_明細.AddField(u"伝票番号", TFieldType::ftInteger);
  T_明細商品ID = &T_明細.AddField(u"商品ID", TFieldType::ftInteger);
  T_明細価格 = &T_明細.AddField(u"価格", TFieldType::ftBCD, 4);
  T_明細価格->SetPrecision(19);
  T_明細価格->SetCurrency(true);
  T_明細価格->SetDefaultExpression(u"0");
  T_明細数量 = &T_明細.AddField(u"数量", TFieldType::ftInteger);
  T_明細数量->SetDefaultExpression(u"1");
  T_明細商品LU = &T_明細.AddLookupField(u"商品LU", TFieldType::ftWideString, 20, &TM_商品,
                                        u"商品ID", u"商品名", u"商品ID");
  // The product's standard price, looked up and not stored in the line. T_明細商品IDChange copies it
  // into 価格.
  T_明細標準価格 = &T_明細.AddLookupField(u"標準価格LU", TFieldType::ftCurrency, 0, &TM_商品,
                                          u"商品ID", u"標準価格", u"商品ID");
  T_明細商品ID->OnChange = [this](TField& f) { T_明細商品IDChange(f); };
  T_明細.AfterPost = [this](platform::TDbDataSet& d) { T_明細AfterPost(d); };

  // Products.
  TM_商品.SetConnection(&ADOConnection1);
  TM_商品.SetTableName(u"TM_商品");
  TM_商品.SetIndexName(u"PrimaryKey");
  TM_商品商品ID = &TM_商品.AddField(u"商品ID", TFieldType::ftAutoInc);
  TM_商品商品ID->SetDisplayWidth(9);
  TM_商品商品番号 = &TM_商品.AddField(u"商品番号", TFieldType::ftWideString, 20);
  TM_商品商品番号->SetDisplayWidth(24);
  TM_商品商品名 = &TM_商品.AddField(u"商品名", TFieldType::ftWideString, 30);
  TM_商品商品名->SetDisplayWidth(36);
  TM_商品標準価格 = &TM_商品.AddField(u"標準価格", TFieldType::ftBCD, 4);
  TM_商品標準価格->SetPrecision(19);
  TM_商品標準価格->SetCurrency(true);
  TM_商品標準価格->SetDefaultExpression(u"0");
  TM_商品標準価格->SetDisplayWidth(24);
  TM_商品.AfterPost = [this](platform::TDbDataSet& d) { TM_商品AfterPost(d); };

  // One slip per row with its customer.
  ADOQ_Slip.SetConnection(&ADOConnection1);
  // The left join keeps slips whose customer is missing; their customer columns are then null.
  ADOQ_Slip.SetSQL(std::vector<std::u16string>{
      u"select",
      u" T_伝票.伝票番号,",
      u" T_伝票.年月日,",
      u" T_伝票.取引先ID,",
      u" TM_取引先.取引先名,",
      u" TM_取引先.取引先郵便番号,",
      u" TM_取引先.取引先住所",
      u" from T_伝票",
      u" LEFT JOIN TM_取引先 ON T_伝票.取引先ID=TM_取引先.取引先ID",
  });
  // The query text has no ORDER BY and PostgreSQL returns joined rows in no
  // fixed order: the rows are sorted after reading, so that exports list
  // slips by number and lines in the order they were entered.
  ADOQ_Slip.SetSort(u"伝票番号");
  ADOQ_Slip伝票番号 = &ADOQ_Slip.AddField(u"伝票番号", TFieldType::ftAutoInc);
  ADOQ_Slip伝票番号->SetDisplayWidth(7);
  ADOQ_Slip年月日 = &ADOQ_Slip.AddField(u"年月日", TFieldType::ftDateTime);
  ADOQ_Slip年月日->SetDisplayWidth(13);
  ADOQ_Slip取引先ID = &ADOQ_Slip.AddField(u"取引先ID", TFieldType::ftInteger);
  ADOQ_Slip取引先ID->SetDisplayWidth(5);
  ADOQ_Slip取引先名 = &ADOQ_Slip.AddField(u"取引先名", TFieldType::ftWideString, 30);
  ADOQ_Slip取引先名->SetDisplayWidth(17);
  ADOQ_Slip取引先郵便番号 = &ADOQ_Slip.AddField(u"取引先郵便番号", TFieldType::ftWideString, 8);
  ADOQ_Slip取引先郵便番号->SetDisplayWidth(12);
  ADOQ_Slip取引先住所 = &ADOQ_Slip.AddField(u"取引先住所", TFieldType::ftWideString, 50);
  ADOQ_Slip取引先住所->SetDisplayWidth(30);

  // The detail lines of the current ADOQ_Slip record with product data.
  ADOQ_Slip_Detail.SetConnection(&ADOConnection1);
  // The database computes 価格数量, so a price of 120 and a quantity of 3 give 360, and a null in
  // either gives null. The left join keeps a line whose product is missing.
  ADOQ_Slip_Detail.SetSQL(std::vector<std::u16string>{
      u"Select ",
      u" T_明細.伝票明細ID,",
      u" T_明細.伝票番号,",
      u" T_明細.商品ID,",
      u" TM_商品.商品番号,",
      u" TM_商品.商品名,",
      u" T_明細.価格,",
      u" T_明細.数量,",
      u" T_明細.価格*T_明細.数量 AS 価格数量",
      u" From T_明細",
      u" Left Join TM_商品 ON T_明細.商品ID=TM_商品.商品ID",
      u"Where T_明細.伝票番号 = :伝票番号",
  });
  // The parameter carries the same name as the 伝票番号 field of ADOQ_Slip, which supplies its value
  // through DS_Slip. Until then it is null, and comparing with null selects no lines.
  platform::TParam& slipNumber = ADOQ_Slip_Detail.ParamByName(u"伝票番号");
  slipNumber.dataType = TFieldType::ftWideString;
  slipNumber.size = 510;
  slipNumber.precision = 255;
  slipNumber.numericScale = 255;
  slipNumber.nullable = true;
  slipNumber.value = platform::TVariant();
  ADOQ_Slip_Detail.SetDataSource(&DS_Slip);
  ADOQ_Slip_Detail.SetSort(u"伝票明細ID");
  ADOQ_Slip_Detail伝票明細ID = &ADOQ_Slip_Detail.AddField(u"伝票明細ID", TFieldType::ftAutoInc);
  ADOQ_Slip_Detail伝票番号 = &ADOQ_Slip_Detail.AddField(u"伝票番号", TFieldType::ftInteger);
  ADOQ_Slip_Detail商品ID = &ADOQ_Slip_Detail.AddField(u"商品ID", TFieldType::ftInteger);
  ADOQ_Slip_Detail商品番号 = &ADOQ_Slip_Detail.AddField(u"商品番号", TFieldType::ftWideString, 20);
  ADOQ_Slip_Detail商品名 = &ADOQ_Slip_Detail.AddField(u"商品名", TFieldType::ftWideString, 30);
  ADOQ_Slip_Detail価格 = &ADOQ_Slip_Detail.AddField(u"価格", TFieldType::ftBCD, 4);
  ADOQ_Slip_Detail価格->SetPrecision(19);
  ADOQ_Slip_Detail数量 = &ADOQ_Slip_Detail.AddField(u"数量", TFieldType::ftInteger);
  ADOQ_Slip_Detail価格数量 = &ADOQ_Slip_Detail.AddField(u"価格数量", TFieldType::ftBCD, 4);
  ADOQ_Slip_Detail価格数量->SetPrecision(19);
  // A computed column has no place in the table to be written to.
  ADOQ_Slip_Detail価格数量->SetReadOnly(true);
}

// May be called again on the same object: an open connection is closed first, and the rate field
// is not added twice. The schema has to be in place before the fields and tables that rely on it.
void TDataModule1::DataModuleCreate() {
  if (ADOConnection1.Connected()) ADOConnection1.Close();
  ADOConnection1.SetConnectionString(databaseSetting_.empty() ? DefaultDatabase()
                                                              : databaseSetting_);
  ADOConnection1.Open();
  EnsureSchema(ADOConnection1);
  UpgradeSchema(ADOConnection1);
  // The rate field is added only when the schema needs no upgrade any more, and before TM_商品 is
  // opened. Otherwise TM_商品税率 stays null, so code that uses it must test for that.
  if (TM_商品税率 == nullptr && !NeedsUpgrade(ADOConnection1)) {
    TM_商品税率 = &TM_商品.AddField(u"税率", TFieldType::ftInteger);
    TM_商品税率->SetDefaultExpression(u"10");
    // An empty rate, "10" and "8" pass. Any other value, such as "5", throws before the record is
    // stored, so the user's edit stays pending.
    TM_商品.BeforePost = [this](platform::TDbDataSet&) {
      const std::u16string rate = TM_商品税率->AsString();
      if (!rate.empty() && rate != u"10" && rate != u"8") {
        throw platform::EDatabaseError(
            "税率は 10（標準税率）か 8（軽減税率）です。 (the rate is 10 or 8, not " +
            platform::Utf16ToUtf8(rate) + ")");
      }
    };
  }
  // The lookup sources first, the master before its detail. The two
  // queries stay closed; the export opens and closes them.
  TM_取引先.Open();
  TM_商品.Open();
  T_伝票.Open();
  T_明細.Open();
}

// Choosing a product always overwrites the price but fills the quantity only when it is empty:
// with a standard price of 500 and a quantity of 3, the line gets 500 and keeps 3. The price is a
// copy, so a later change to the product does not alter existing lines. Clearing the product
// changes neither.
void TDataModule1::T_明細商品IDChange(TField& sender) {
  if (sender.AsString().empty()) return;
  T_明細価格->SetValue(T_明細標準価格->Value());
  if (T_明細数量->AsString().empty()) T_明細数量->SetAsString(u"1");
}

// Reads the slips again once the post is complete, so the grid shows what the database holds.
// Refreshing posts nothing, so the hook does not call itself.
void TDataModule1::T_伝票AfterPost(platform::TDbDataSet&) {
  T_伝票.Refresh();
}

void TDataModule1::T_明細AfterPost(platform::TDbDataSet&) {
  T_明細.Refresh();
}

void TDataModule1::TM_商品AfterPost(platform::TDbDataSet&) {
  TM_商品.Refresh();
}

}  // namespace marquill::app
