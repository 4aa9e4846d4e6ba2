// The slip system's unit Unit2, TDataModule1: the connection, the tables and queries with their
// fields, and the slip/detail link.
#include "Unit2.h"

#include "BillingCycle.h"
#include "MasterQueries.h"
#include "Schema.h"
#include "SlipQueries.h"
#include "marquill/data/TypedInput.h"
#include "marquill/platform/DateTime.h"
#include "marquill/platform/Paths.h"
#include "marquill/platform/Text.h"

namespace marquill::app {

using platform::EFieldError;
using platform::TDataSetState;
using platform::TDbEngine;
using platform::TFieldProblem;
using platform::TFieldType;
using platform::TVariant;

EInUseError::EInUseError(TWhat what, std::u16string name, int slips)
    : EDatabaseError(std::string(what == TWhat::customer ? "TM_取引先" : "TM_商品") +
                     ": cannot delete a " + (what == TWhat::customer ? "customer" : "product") +
                     " that " + std::to_string(slips) + " slip(s) use"),
      what_(what),
      name_(std::move(name)),
      slips_(slips) {}

TDataModule1::TDataModule1(std::u16string databaseSetting,
                           std::function<void(const std::exception&)> onCreateError)
    : TDataModule1(std::move(databaseSetting), TDbAccess::daReadWrite, std::move(onCreateError)) {}

TDataModule1::TDataModule1(std::u16string databaseSetting, TDbAccess access,
                           std::function<void(const std::exception&)> onCreateError)
    : databaseSetting_(std::move(databaseSetting)), access_(access) {
  SetUpComponents();
  try {
    DataModuleCreate();
  } catch (const std::exception& e) {
    if (!onCreateError) throw;
    onCreateError(e);
  }
}

TDataModule1::TDataModule1(std::u16string databaseSetting, TDbAccess access, TQueriesOnly)
    : databaseSetting_(std::move(databaseSetting)), access_(access), openTables_(false) {
  SetUpComponents();
  DataModuleCreate();
}

TDataModule1::~TDataModule1() {
  try {
    ADOConnection1.Close();
  } catch (const std::exception&) {
    // A pending line that cannot be saved any more goes with the module.
  }
}

std::u16string TDataModule1::DefaultDatabase() {
  return platform::ExecutableDir() + u"marquill_test.db";
}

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
  T_伝票取引先LU = &T_伝票.AddLookupField(u"取引先LU", TFieldType::ftWideString, 20, &TM_取引先,
                                          u"取引先ID", u"取引先名", u"取引先ID");
  T_伝票取引先LU->SetDisplayLabel(u"取引先");
  T_伝票.AfterPost = [this](platform::TDbDataSet& d) { T_伝票AfterPost(d); };
  T_伝票.OnNewRecord = [this](platform::TDbDataSet& d) { T_伝票NewRecord(d); };
  T_伝票.BeforePost = [this](platform::TDbDataSet& d) { T_伝票BeforePost(d); };

  // Customers.
  TM_取引先.SetConnection(&ADOConnection1);
  TM_取引先.SetTableName(u"TM_取引先");
  TM_取引先.SetIndexName(u"貸出先ID");
  TM_取引先取引先ID = &TM_取引先.AddField(u"取引先ID", TFieldType::ftAutoInc);
  TM_取引先取引先名 = &TM_取引先.AddField(u"取引先名", TFieldType::ftWideString, 30);
  TM_取引先取引先郵便番号 = &TM_取引先.AddField(u"取引先郵便番号", TFieldType::ftWideString, 8);
  TM_取引先取引先住所 = &TM_取引先.AddField(u"取引先住所", TFieldType::ftWideString, 50);
  TM_取引先.BeforePost = [this](platform::TDbDataSet& d) { TM_取引先BeforePost(d); };

  // Detail lines of the current slip.
  T_明細.SetConnection(&ADOConnection1);
  T_明細.SetTableName(u"T_明細");
  T_明細.SetIndexFieldNames(u"伝票番号");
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
  T_明細標準価格 = &T_明細.AddLookupField(u"標準価格LU", TFieldType::ftCurrency, 0, &TM_商品,
                                          u"商品ID", u"標準価格", u"商品ID");
  T_明細商品ID->OnChange = [this](TField& f) { T_明細商品IDChange(f); };
  T_明細商品LU->SetDisplayLabel(u"商品");
  T_明細.AfterPost = [this](platform::TDbDataSet& d) { T_明細AfterPost(d); };
  T_明細.BeforePost = [this](platform::TDbDataSet& d) { T_明細BeforePost(d); };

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
  ADOQ_Slip.SetSQL(slip_queries::SlipsSql());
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
  ADOQ_Slip_Detail.SetSQL(slip_queries::LinesOfSlipSql());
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
  ADOQ_Slip_Detail価格数量->SetReadOnly(true);
}

// The detail lines with their product data, of every slip: ADOQ_Slip_Detail
// narrows it to one slip, the all-slips export reads it whole.
std::u16string TDataModule1::AllSlipLinesSql() {
  return slip_queries::AllSlipLinesSql();
}

void TDataModule1::DataModuleCreate() {
  if (ADOConnection1.Connected()) ADOConnection1.Close();
  ADOConnection1.SetConnectionString(databaseSetting_.empty() ? DefaultDatabase()
                                                              : databaseSetting_);
  ADOConnection1.SetReadOnly(access_ == TDbAccess::daReadOnly);
  ADOConnection1.Open();
  if (access_ == TDbAccess::daReadOnly) {
    RequireSchema(ADOConnection1);
  } else {
    try {
      PrepareSchema(ADOConnection1);
    } catch (...) {
      // Nothing of the upgrade was committed; the file goes back to the
      // journal mode it had, so that a failed init leaves it as it was.
      // (Where another program has it open in WAL mode it stays so, which
      // that program asked for.)
      try {
        ADOConnection1.RestoreJournalMode();
      } catch (const platform::EDatabaseError&) {
      }
      ADOConnection1.Close();
      throw;
    }
  }
  if (TM_商品税率 == nullptr && !NeedsUpgrade(ADOConnection1)) {
    TM_商品税率 = &TM_商品.AddField(u"税率", TFieldType::ftInteger);
    TM_商品税率->SetDefaultExpression(u"10");
    TM_商品.BeforePost = [this](platform::TDbDataSet&) {
      const std::u16string rate = TM_商品税率->AsString();
      if (!rate.empty() && rate != u"10" && rate != u"8") {
        throw platform::EDatabaseError(
            "税率は 10（標準税率）か 8（軽減税率）です。 (the rate is 10 or 8, not " +
            platform::Utf16ToUtf8(rate) + ")");
      }
    };
  }
  GuardWrites();
  if (!openTables_) return;
  // The lookup sources first, the master before its detail. The two
  // queries stay closed; the export opens and closes them.
  TM_取引先.Open();
  TM_商品.Open();
  T_伝票.Open();
  T_明細.Open();
}

namespace {

// The current record's key, to find it again after a re-read.
platform::TVariant CurrentKey(TDbTable& table, TField& key) {
  return table.Active() && !table.IsEmpty() ? key.Value() : platform::TVariant();
}

void MoveToKey(TDbTable& table, TField& key, const platform::TVariant& value) {
  if (value.IsNull() || !table.Active()) return;
  for (int row = 0; row < table.RecordCount(); ++row) {
    if (key.ValueAt(row) == value) {
      if (table.RecNo() != row + 1) table.SetRecNo(row + 1);
      return;
    }
  }
}

}  // namespace

void TDataModule1::RefreshAll() {
  // A detail follows its master's re-read from its first record; its own
  // position is found again by key afterwards.
  platform::TVariant line = CurrentKey(T_明細, *T_明細伝票明細ID);
  for (TDbTable* table : {&TM_取引先, &TM_商品, &T_伝票, &T_明細}) {
    if (table->Active()) table->Refresh();
  }
  MoveToKey(T_明細, *T_明細伝票明細ID, line);
}

void TDataModule1::T_明細商品IDChange(TField& sender) {
  if (sender.AsString().empty()) return;
  T_明細価格->SetValue(T_明細標準価格->Value());
  if (T_明細数量->AsString().empty()) T_明細数量->SetAsString(u"1");
}

void TDataModule1::T_伝票AfterPost(platform::TDbDataSet&) {
  T_伝票.Refresh();
}

void TDataModule1::T_明細AfterPost(platform::TDbDataSet&) {
  T_明細.Refresh();
}

EPostalCodeError::EPostalCodeError(std::u16string label, std::u16string typed)
    : EDatabaseError(platform::Utf16ToUtf8(label) + ": '" + platform::Utf16ToUtf8(typed) +
                     "' is not a postal code of the form 123-4567"),
      label_(std::move(label)),
      typed_(std::move(typed)) {}

std::optional<std::u16string> NormalisedPostalCode(std::u16string_view typed) {
  std::u16string text = platform::NarrowTypedText(typed);
  std::u16string digits;
  std::size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  if (i < text.size() && text[i] == u'〒') ++i;
  std::size_t hyphen = std::u16string::npos;
  for (; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= u'0' && c <= u'9') {
      digits.push_back(c);
    } else if ((c == u'-' || c == u'ー' || c == u'−' || c == u'‐') &&
               hyphen == std::u16string::npos && digits.size() == 3) {
      hyphen = digits.size();
    } else if (c == u' ' || c == u'\t') {
      // Blanks only after the code.
      for (; i < text.size(); ++i) {
        if (text[i] != u' ' && text[i] != u'\t') return std::nullopt;
      }
      break;
    } else {
      return std::nullopt;
    }
  }
  if (digits.empty() && hyphen == std::u16string::npos) return std::u16string();
  if (digits.size() != 7) return std::nullopt;
  return digits.substr(0, 3) + u"-" + digits.substr(3);
}

void TDataModule1::TM_取引先BeforePost(platform::TDbDataSet&) {
  // The customer's postal code in one form, whatever the input method gave.
  TField& code = *TM_取引先取引先郵便番号;
  if (code.IsNull()) return;
  const std::u16string typed = code.AsString();
  auto normal = NormalisedPostalCode(typed);
  if (!normal) throw EPostalCodeError(code.DisplayLabel(), typed);
  if (normal->empty()) {
    code.Clear();
  } else if (*normal != typed) {
    code.SetAsString(*normal);
  }
}

void TDataModule1::TM_商品AfterPost(platform::TDbDataSet&) {
  TM_商品.Refresh();
}

}  // namespace marquill::app

namespace marquill::app {

void TDataModule1::CheckWriteWillCommit(const platform::TDbDataSet& dataSet) {
  // A write made while the engine is inside a transaction this program did
  // not begin (a statement left running, a snapshot whose end failed) would
  // show as saved on this connection and be lost when it closes: refused,
  // with the edit kept in its grid to be saved again.
  if (!ADOConnection1.Connected() || ADOConnection1.InTransaction()) return;
  if (ADOConnection1.EngineInTransaction()) {
    throw EUncommittedWrite(dataSet.Name());
  }
}

void TDataModule1::GuardWrites() {
  if (writesGuarded_) return;
  writesGuarded_ = true;
  for (TDbTable* table : {&T_伝票, &TM_取引先, &T_明細, &TM_商品}) {
    table->BeforePost = [this, check = std::move(table->BeforePost)](platform::TDbDataSet& d) {
      if (check) check(d);
      CheckWriteWillCommit(d);
    };
  }
}

EUncommittedWrite::EUncommittedWrite(const std::u16string& table)
    : EDatabaseError(platform::Utf16ToUtf8(table) +
                     ": 保存できません。データベースへの接続が終わっていないトランザクションの中に"
                     "あり、書いても確定しません。変更は未保存のまま残っています。 (the connection "
                     "is inside a transaction this program did not begin; nothing was written)") {}

void TDataModule1::T_伝票NewRecord(platform::TDbDataSet&) {
  if (!EntryRules || !T_伝票年月日->IsNull()) return;
  platform::DateTimeParts today = platform::DecodeDateTime(platform::Now());
  today.hour = today.minute = today.second = today.millisecond = 0;
  T_伝票年月日->SetValue(TVariant::FromDateTime(platform::EncodeDateTime(today)));
}

// 'YYYY-MM-DD' of a slip's date field.
static std::u16string SlipDay(TField& date) {
  std::u16string day = date.AsString().substr(0, 10);
  for (char16_t& c : day) {
    if (c == u'/') c = u'-';
  }
  return day;
}

void TDataModule1::T_伝票BeforePost(platform::TDbDataSet&) {
  // A billed slip stays as it was billed, and no slip joins a billed period (the message
  // names the close; the database's triggers hold the same for every other writer).
  if (!T_伝票伝票番号->IsNull()) CheckSlipOpen(ADOConnection1, T_伝票伝票番号->AsInteger());
  if (!T_伝票取引先ID->IsNull() && !T_伝票年月日->IsNull()) {
    CheckPeriodOpen(ADOConnection1, T_伝票取引先ID->AsInteger(), SlipDay(*T_伝票年月日));
  }
  if (!EntryRules) return;
  if (T_伝票年月日->IsNull()) {
    throw EFieldError(*T_伝票年月日, TFieldProblem::fpRequired, {}, "a date is required");
  }
  TVariant customer = T_伝票取引先ID->Value();
  if (customer.IsNull()) {
    throw EFieldError(*T_伝票取引先LU, TFieldProblem::fpRequired, {}, "a customer is required");
  }
  // Asked of the database: another user may have removed the customer.
  if (!master_queries::CustomerExists(ADOConnection1, customer)) {
    throw EFieldError(*T_伝票取引先LU, TFieldProblem::fpUnknownItem, customer.AsString(),
                      "customer " + platform::Utf16ToUtf8(customer.AsString()) + " does not exist");
  }
}

void TDataModule1::T_明細BeforePost(platform::TDbDataSet&) {
  if (!T_明細伝票番号->IsNull()) CheckSlipOpen(ADOConnection1, T_明細伝票番号->AsInteger());
  if (!EntryRules) return;
  TVariant product = T_明細商品ID->Value();
  if (product.IsNull()) {
    throw EFieldError(*T_明細商品LU, TFieldProblem::fpRequired, {}, "a product is required");
  }
  if (!master_queries::ProductExists(ADOConnection1, product)) {
    throw EFieldError(*T_明細商品LU, TFieldProblem::fpUnknownItem, product.AsString(),
                      "product " + platform::Utf16ToUtf8(product.AsString()) + " does not exist");
  }
  // A slip lists goods delivered; it has no notion of a return, so a count
  // below one would print as an unexplained negative amount.
  if (T_明細数量->IsNull()) {
    throw EFieldError(*T_明細数量, TFieldProblem::fpRequired, {}, "a quantity is required");
  }
  if (T_明細数量->AsInteger() < 1) {
    throw EFieldError(*T_明細数量, TFieldProblem::fpNotPositive, T_明細数量->AsString(),
                      "the quantity must be 1 or more", 1);
  }
}

namespace {
std::u16string TextOf(const TField* field) {
  return field == nullptr ? std::u16string() : field->AsString();
}
}  // namespace

std::u16string TDataModule1::CurrentSlipNumber() const {
  return TextOf(T_伝票伝票番号);
}
std::u16string TDataModule1::CurrentSlipDate() const {
  return TextOf(T_伝票年月日);
}
std::u16string TDataModule1::CurrentSlipCustomerName() const {
  return TextOf(T_伝票取引先LU);
}
std::u16string TDataModule1::CurrentCustomerName() const {
  return TextOf(TM_取引先取引先名);
}
std::u16string TDataModule1::CurrentProductName() const {
  return TextOf(TM_商品商品名);
}

std::u16string TDataModule1::SlipNumberAt(int row) const {
  return T_伝票伝票番号 == nullptr ? std::u16string() : T_伝票伝票番号->TextAt(row);
}

std::optional<platform::TVariant> TDataModule1::CurrentSlipKey() const {
  if (!T_伝票.Active() || T_伝票.IsEmpty() || T_伝票伝票番号 == nullptr ||
      T_伝票伝票番号->IsNull()) {
    return std::nullopt;
  }
  return T_伝票伝票番号->Value();
}

bool TDataModule1::SlipEditPending() const {
  return (T_明細.State() != platform::TDataSetState::dsBrowse && T_明細.Modified()) ||
         (T_伝票.State() != platform::TDataSetState::dsBrowse && T_伝票.Modified());
}

int TDataModule1::LinesOfCurrentSlip() {
  if (T_伝票伝票番号->IsNull()) return 0;
  return slip_queries::LineCount(ADOConnection1, T_伝票伝票番号->Value());
}

int TDataModule1::SlipsOfCurrentCustomer() {
  if (TM_取引先取引先ID->IsNull()) return 0;
  return master_queries::SlipsOfCustomer(ADOConnection1, TM_取引先取引先ID->Value());
}

int TDataModule1::SlipsOfCurrentProduct() {
  if (TM_商品商品ID->IsNull()) return 0;
  return master_queries::SlipsOfProduct(ADOConnection1, TM_商品商品ID->Value());
}

namespace {

// Runs `work` in a transaction of `connection`; a failure rolls it back.
template <typename F>
void InTransaction(TDbConnection& connection, F&& work) {
  connection.BeginTrans();
  try {
    work();
    connection.CommitTrans();
  } catch (...) {
    if (connection.InTransaction()) connection.RollbackTrans();
    throw;
  }
}

// Shows the rows as the database has them again after a failed deletion.
void Reread(platform::TDbDataSet& dataSet) {
  try {
    dataSet.Refresh();
  } catch (const std::exception&) {
    // The deletion's own error is the one to report.
  }
}

}  // namespace

void TDataModule1::DeleteSlip() {
  if (T_伝票.State() == TDataSetState::dsInsert) {
    T_伝票.Cancel();
    return;
  }
  if (T_伝票.IsEmpty()) throw platform::EDatabaseError("T_伝票: there is no slip to delete");
  // A line being typed belongs to the slip that goes.
  T_明細.Cancel();
  T_伝票.Cancel();
  TVariant number = T_伝票伝票番号->Value();
  if (!number.IsNull()) CheckSlipOpen(ADOConnection1, number.AsInteger());
  try {
    InTransaction(ADOConnection1, [&] {
      slip_queries::DeleteLinesOf(ADOConnection1, number);
      T_伝票.Delete();
    });
  } catch (...) {
    Reread(T_伝票);
    throw;
  }
}

void TDataModule1::DeleteCustomer() {
  if (TM_取引先.State() == TDataSetState::dsInsert) {
    TM_取引先.Cancel();
    return;
  }
  if (TM_取引先.IsEmpty()) {
    throw platform::EDatabaseError("TM_取引先: there is no customer to delete");
  }
  TM_取引先.Cancel();
  try {
    InTransaction(ADOConnection1, [&] {
      // No slip may take the customer up until the deletion is committed
      // (SQLite's transaction holds the write lock already).
      ADOConnection1.LockAgainstWriters(u"T_伝票");
      if (int slips = SlipsOfCurrentCustomer(); slips > 0) {
        throw EInUseError(EInUseError::TWhat::customer, TM_取引先取引先名->AsString(), slips);
      }
      TM_取引先.Delete();
    });
  } catch (const EInUseError&) {
    throw;
  } catch (...) {
    Reread(TM_取引先);
    throw;
  }
}

void TDataModule1::DeleteProduct() {
  if (TM_商品.State() == TDataSetState::dsInsert) {
    TM_商品.Cancel();
    return;
  }
  if (TM_商品.IsEmpty()) throw platform::EDatabaseError("TM_商品: there is no product to delete");
  TM_商品.Cancel();
  try {
    InTransaction(ADOConnection1, [&] {
      ADOConnection1.LockAgainstWriters(u"T_明細");
      if (int slips = SlipsOfCurrentProduct(); slips > 0) {
        throw EInUseError(EInUseError::TWhat::product, TM_商品商品名->AsString(), slips);
      }
      TM_商品.Delete();
    });
  } catch (const EInUseError&) {
    throw;
  } catch (...) {
    Reread(TM_商品);
    throw;
  }
}

}  // namespace marquill::app
