// The slip system's unit Unit2 (TDataModule1, the data module): the connection, one table per
// database table with its persistent and lookup fields, the slip/detail link, the two export
// queries, the data sources every window binds to, and its handlers.
#pragma once

#include <optional>
#include <string_view>

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "marquill/data/DataSet.h"
#include "marquill/data/DbConnection.h"

namespace marquill::app {

using platform::TDataSource;
using platform::TDbConnection;
using platform::TDbQuery;
using platform::TDbTable;
using platform::TField;

// How the data module uses its database: the windows may create and
// upgrade it; an export only reads and leaves it exactly as it was.
enum class TDbAccess { daReadWrite, daReadOnly };

// A customer or product that slips still use cannot be deleted.
class EInUseError : public platform::EDatabaseError {
 public:
  enum class TWhat { customer, product };
  EInUseError(TWhat what, std::u16string name, int slips);
  TWhat What() const { return what_; }
  // The customer's or product's name, and how many slips use it.
  const std::u16string& Name() const { return name_; }
  int Slips() const { return slips_; }

 private:
  TWhat what_;
  std::u16string name_;
  int slips_;
};

// A save refused because the connection is inside a transaction the
// program did not begin: what it wrote would not be committed.
class EUncommittedWrite : public platform::EDatabaseError {
 public:
  explicit EUncommittedWrite(const std::u16string& table);
};

// A postal code that is not of the form 123-4567 (a customer's, the seller's).
class EPostalCodeError : public platform::EDatabaseError {
 public:
  EPostalCodeError(std::u16string label, std::u16string typed);
  const std::u16string& Label() const { return label_; }
  const std::u16string& Typed() const { return typed_; }

 private:
  std::u16string label_, typed_;
};

// A postal code as typed ("１２３－４５６７", "〒1234567", " 123-4567 ") in the
// form 123-4567; empty for empty text, nothing for what is no postal code.
std::optional<std::u16string> NormalisedPostalCode(std::u16string_view typed);

class TDataModule1 {
 public:
  // `databaseSetting` is a SQLite file path or a postgresql:// URL; empty
  // means "marquill_test.db" in the executable's folder. Construction runs
  // DataModuleCreate. If it fails and `onCreateError` is given, the error is
  // handed to it and the module lives on with its tables closed; otherwise
  // the error propagates.
  explicit TDataModule1(std::u16string databaseSetting = {},
                        std::function<void(const std::exception&)> onCreateError = {});
  TDataModule1(std::u16string databaseSetting, TDbAccess access,
               std::function<void(const std::exception&)> onCreateError = {});
  // For the command line's exports: connects and checks the schema but
  // leaves the four browsing tables closed (the exports read through their
  // own queries), so that an export does not first read the whole database.
  struct TQueriesOnly {};
  TDataModule1(std::u16string databaseSetting, TDbAccess access, TQueriesOnly);
  ~TDataModule1();
  TDataModule1(const TDataModule1&) = delete;
  TDataModule1& operator=(const TDataModule1&) = delete;

  // The SQLite file used when no setting is given.
  static std::u16string DefaultDatabase();
  const std::u16string& DatabaseSetting() const { return databaseSetting_; }

  void DataModuleCreate();
  // Re-reads every table from the database (what other users saved shows)
  // and keeps each grid on the record it was on where that still exists. A
  // pending edit is saved first.
  void RefreshAll();
  void T_明細商品IDChange(TField& sender);
  void T_伝票AfterPost(platform::TDbDataSet& dataSet);
  void T_明細AfterPost(platform::TDbDataSet& dataSet);
  void TM_商品AfterPost(platform::TDbDataSet& dataSet);
  // The customer's postal code normalised (123-4567), or the post refused.
  void TM_取引先BeforePost(platform::TDbDataSet& dataSet);
  // A new slip is dated today.
  void T_伝票NewRecord(platform::TDbDataSet& dataSet);
  // What a clerk must enter, checked before a slip or line is written
  // (EFieldError naming the field): a slip needs a date and an existing
  // customer, a line an existing product and a quantity of 1 or more.
  void T_伝票BeforePost(platform::TDbDataSet& dataSet);
  void T_明細BeforePost(platform::TDbDataSet& dataSet);

  // The checks above; on unless a writer of stored data turns them off (the
  // demo data keeps a slip without a customer, as older files have them).
  bool EntryRules = true;
  // Raises EUncommittedWrite when a write through the connection now would
  // not be committed (run before every post of the four tables).
  void CheckWriteWillCommit(const platform::TDbDataSet& dataSet);

  // Deletes the current slip with all its lines in one transaction (a slip
  // not yet posted is dropped).
  void DeleteSlip();
  // Deletes the current customer or product, refused with EInUseError while
  // a slip uses it; the check and the deletion are one transaction, so no
  // slip can take it up in between.
  void DeleteCustomer();
  void DeleteProduct();
  // How many lines the current slip has, and how many slips use the current
  // customer or product (read from the database).
  int LinesOfCurrentSlip();
  int SlipsOfCurrentCustomer();
  int SlipsOfCurrentProduct();

  // What the windows ask of the data module: they call these rather than reach into the
  // connection and the fields below, which stay for the layout, the exports and the tests.
  // The connection the queries units are handed.
  TDbConnection& Connection() { return ADOConnection1; }
  // The current slip's number, date and customer name as the slip grid shows them (empty
  // while there is no current slip).
  std::u16string CurrentSlipNumber() const;
  std::u16string CurrentSlipDate() const;
  std::u16string CurrentSlipCustomerName() const;
  // The number of the slip in row `row` of the slip table as it is filtered.
  std::u16string SlipNumberAt(int row) const;
  // The current slip's stored number; none while the slip table is closed or empty, or the
  // current slip has no number yet.
  std::optional<platform::TVariant> CurrentSlipKey() const;
  // The current customer's and product's names as their master grids show them.
  std::u16string CurrentCustomerName() const;
  std::u16string CurrentProductName() const;
  // Whether a value typed into the current slip or one of its lines is not yet written.
  bool SlipEditPending() const;

  // The connection and the data sources are declared first so that they
  // outlive the datasets that use them.
  TDbConnection ADOConnection1;
  TDataSource DS_T_伝票;
  TDataSource DS_T_明細;
  TDataSource DS_TM_取引先;
  TDataSource DS_TM_商品;
  TDataSource DS_Slip;
  TDataSource DS_Slip_Detail;

  TDbTable T_伝票{u"T_伝票"};
  TDbTable TM_取引先{u"TM_取引先"};
  TDbTable T_明細{u"T_明細"};
  TDbTable TM_商品{u"TM_商品"};
  TDbQuery ADOQ_Slip{u"ADOQ_Slip"};
  TDbQuery ADOQ_Slip_Detail{u"ADOQ_Slip_Detail"};
  // The columns of ADOQ_Slip_Detail for the lines of every slip, ordered by
  // 伝票番号 and then 伝票明細ID: the all-slips export's one pass over them.
  static std::u16string AllSlipLinesSql();

  // Persistent fields (owned by their datasets).
  TField* T_伝票伝票番号 = nullptr;
  TField* T_伝票年月日 = nullptr;
  TField* T_伝票取引先ID = nullptr;
  TField* T_伝票取引先LU = nullptr;

  TField* TM_取引先取引先ID = nullptr;
  TField* TM_取引先取引先名 = nullptr;
  TField* TM_取引先取引先郵便番号 = nullptr;
  TField* TM_取引先取引先住所 = nullptr;

  TField* T_明細伝票明細ID = nullptr;
  TField* T_明細伝票番号 = nullptr;
  TField* T_明細商品ID = nullptr;
  TField* T_明細価格 = nullptr;
  TField* T_明細数量 = nullptr;
  TField* T_明細商品LU = nullptr;
  TField* T_明細標準価格 = nullptr;  // the lookup field 標準価格LU

  TField* TM_商品商品ID = nullptr;
  TField* TM_商品商品番号 = nullptr;
  TField* TM_商品商品名 = nullptr;
  TField* TM_商品標準価格 = nullptr;
  // The product's consumption tax rate (10 or 8 percent); there once the database has been
  // upgraded for invoices, null before.
  TField* TM_商品税率 = nullptr;

  TField* ADOQ_Slip伝票番号 = nullptr;
  TField* ADOQ_Slip年月日 = nullptr;
  TField* ADOQ_Slip取引先ID = nullptr;
  TField* ADOQ_Slip取引先名 = nullptr;
  TField* ADOQ_Slip取引先郵便番号 = nullptr;
  TField* ADOQ_Slip取引先住所 = nullptr;

  TField* ADOQ_Slip_Detail伝票明細ID = nullptr;
  TField* ADOQ_Slip_Detail伝票番号 = nullptr;
  TField* ADOQ_Slip_Detail商品ID = nullptr;
  TField* ADOQ_Slip_Detail商品番号 = nullptr;
  TField* ADOQ_Slip_Detail商品名 = nullptr;
  TField* ADOQ_Slip_Detail価格 = nullptr;
  TField* ADOQ_Slip_Detail数量 = nullptr;
  TField* ADOQ_Slip_Detail価格数量 = nullptr;

 private:
  void SetUpComponents();

  std::u16string databaseSetting_;
  TDbAccess access_ = TDbAccess::daReadWrite;
  bool openTables_ = true;
  bool writesGuarded_ = false;
  void GuardWrites();
};

}  // namespace marquill::app
