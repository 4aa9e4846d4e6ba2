// Ours: the billing cycle's one home for SQL: the tables it adds (入金, 請求, the customer's and
// the seller's new columns, the triggers that keep closed periods as they were billed) and typed
// functions for everything the billing commands, reports and windows read or write. Nothing outside
// this unit names a billing table or column in SQL.
//
// The schema (BillingSchema.cpp) on both engines:
//   TM_取引先 + 締め日 (1..28, 99 the month's end, NULL invoiced per slip), 支払条件,
//               期首残高 (money), 期首残高日 (date)
//   TM_自社   + 振込銀行, 振込支店, 口座種別, 口座番号, 口座名義, 印影 (an image file)
//   T_請求      one close: customer, 締日, every figure, 支払期限, 発行済
//   T_入金      one payment: customer, 入金日, 金額, 区分, メモ, the close it belongs to
//   T_請求伝票  which close billed a slip (伝票番号, 請求ID), beside T_伝票 so that its
//               columns stay as other programs insert them
// Money is ten-thousandths of a yen in SQLite (INTEGER) and numeric(19,4) in PostgreSQL;
// dates are TEXT 'YYYY-MM-DD' in SQLite and date in PostgreSQL.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Billing.h"
#include "marquill/data/DbConnection.h"

namespace marquill::app {

// ---- schema ---------------------------------------------------------------

// Whether the billing tables or columns are missing.
bool NeedsBillingUpgrade(platform::TDbConnection& connection);
// For the commands that only read: EBillingError saying how to upgrade when they are.
void RequireBillingSchema(platform::TDbConnection& connection);
// Adds whatever of the billing schema is missing. Runs inside the caller's transaction
// (UpgradeSchema's), so that the whole upgrade is made or nothing.
void UpgradeBillingSchema(platform::TDbConnection& connection);

// ---- rows -----------------------------------------------------------------

struct TBillingCustomer {
  std::int64_t id = 0;
  std::u16string name, postalCode, address;
  std::optional<int> closingDay;  // 締め日
  std::u16string terms;           // 支払条件
  std::int64_t openingBalance = 0;
  std::u16string openingDate;  // 期首残高日, empty when none
};

struct TBillingIssuer {
  std::u16string name, registrationNumber, postalCode, address, phone;
  TTaxRounding rounding = TTaxRounding::trDown;
  std::u16string bank, branch, accountType, accountNumber, accountHolder;
  std::u16string seal;     // the seal image's file, empty when none
  bool confirmed = false;  // the user confirmed a registration number of an odd check digit
};

struct TPayment {
  std::int64_t id = 0, customer = 0;
  std::u16string date;  // YYYY-MM-DD
  std::int64_t amount = 0;
  std::u16string method = u"振込", memo;
  std::optional<std::int64_t> closing;  // 請求ID once closed
};

struct TClosing {
  std::int64_t id = 0, customer = 0;
  std::u16string customerName;
  std::u16string date, due;  // YYYY-MM-DD
  TCloseFigures figures;
  bool issued = false;
};

// One line of a period, with its slip.
struct TBillLine {
  std::int64_t slip = 0;
  std::u16string date;  // the slip's, YYYY-MM-DD
  std::int64_t customer = 0;
  std::u16string customerName;
  std::u16string productNumber, productName;
  std::int64_t price = 0, quantity = 0, amount = 0;
  int rate = 10;
};

// ---- reads ------------------------------------------------------------------

std::optional<TBillingCustomer> ReadBillingCustomer(platform::TDbConnection& c, std::int64_t id);
std::vector<TBillingCustomer> ReadBillingCustomers(platform::TDbConnection& c);
// The seller row with the bank account; EBillingError when there is none.
TBillingIssuer ReadBillingIssuer(platform::TDbConnection& c);
// The seller's bank account and seal as stored (empty when there is no row or no name
// yet), for the seller's window.
TBillingIssuer ReadIssuerBank(platform::TDbConnection& c);

std::optional<TClosing> ReadClosing(platform::TDbConnection& c, std::int64_t id);
// The closes, by date and customer; of one customer and/or of one date when given.
std::vector<TClosing> ReadClosings(platform::TDbConnection& c, std::optional<std::int64_t> customer,
                                   const std::u16string& date = {});
std::optional<TClosing> LastClosing(platform::TDbConnection& c, std::int64_t customer);

// The lines of the slips of `customer` not yet billed, dated after `after` (when not
// empty) up to and including `upTo`; by date, slip and line.
std::vector<TBillLine> OpenLines(platform::TDbConnection& c, std::int64_t customer,
                                 const std::u16string& after, const std::u16string& upTo);
std::vector<TPayment> OpenPayments(platform::TDbConnection& c, std::int64_t customer,
                                   const std::u16string& after, const std::u16string& upTo);
// The lines billed in a close, by date, slip and line.
std::vector<TBillLine> ClosingLines(platform::TDbConnection& c, std::int64_t closing);
// Lines of all customers dated within [from, to] (the sales summary), by customer and date.
std::vector<TBillLine> LinesBetween(platform::TDbConnection& c, const std::u16string& from,
                                    const std::u16string& to,
                                    std::optional<std::int64_t> customer = std::nullopt);
std::vector<TPayment> ReadPayments(platform::TDbConnection& c,
                                   std::optional<std::int64_t> customer = std::nullopt,
                                   const std::u16string& from = {}, const std::u16string& to = {});

// The close that holds a slip (its 請求ID), or the latest close of the customer on or after
// `date`: a slip or payment there lies in a closed period. Nothing before the upgrade.
std::optional<TClosing> ClosingOfSlip(platform::TDbConnection& c, std::int64_t slip);
std::optional<TClosing> ClosingCovering(platform::TDbConnection& c, std::int64_t customer,
                                        const std::u16string& date);
// The customer's balance now: the last close's amount billed (or the opening balance),
// less the payments since, plus the slips since with their tax (rounded per rate).
std::int64_t OpenBalance(platform::TDbConnection& c, std::int64_t customer);

// ---- writes (inside the caller's transaction) -----------------------------------

std::int64_t InsertClosing(platform::TDbConnection& c, const TClosing& closing);
// Ties the period's open slips and payments to a close.
void TieToClosing(platform::TDbConnection& c, std::int64_t closing, std::int64_t customer,
                  const std::u16string& after, const std::u16string& upTo);
// Unties them and deletes the close.
void DeleteClosing(platform::TDbConnection& c, std::int64_t closing);
void MarkClosingIssued(platform::TDbConnection& c, std::int64_t closing);
std::int64_t InsertPayment(platform::TDbConnection& c, const TPayment& payment);
// One payment by its 入金ID; its every column but the key and the close rewritten; deleted.
std::optional<TPayment> ReadPayment(platform::TDbConnection& c, std::int64_t id);
void UpdatePayment(platform::TDbConnection& c, const TPayment& payment);
void DeletePaymentRow(platform::TDbConnection& c, std::int64_t id);
void LockBilling(platform::TDbConnection& c);

// Sets a customer's billing columns (scripts may as well write them directly).
void WriteCustomerBilling(platform::TDbConnection& c, const TBillingCustomer& customer);
void WriteIssuerBank(platform::TDbConnection& c, const TBillingIssuer& issuer);

// A message naming the close that holds a period: "請求 No.3（取引先 2 株式会社… 2024-01-20
// 締め）".
std::string ClosingName(const TClosing& closing);

}  // namespace marquill::app

namespace marquill::app {

// ---- CSV transfer of the masters, slips and payments -----------------------------------

enum class TTransferTable { ttCustomers, ttProducts, ttSlips, ttPayments };

// The columns of a table's CSV file, in order (the header row). Slips come one row per line
// with the slip's columns repeated; a slip without lines has one row with the line's
// columns empty.
const std::vector<std::u16string>& TransferColumns(TTransferTable table);
// Every row as CSV text: money as plain decimals, days as YYYY-MM-DD, a slip's date as
// YYYY-MM-DD HH:MM:SS, null as empty.
std::vector<std::vector<std::u16string>> ReadTransferRows(platform::TDbConnection& c,
                                                          TTransferTable table);
// Whether a row of that key is there already.
bool CustomerExists(platform::TDbConnection& c, std::int64_t id);
bool ProductExists(platform::TDbConnection& c, std::int64_t id);
bool SlipExists(platform::TDbConnection& c, std::int64_t number);
bool LineExists(platform::TDbConnection& c, std::int64_t id);
bool PaymentExists(platform::TDbConnection& c, std::int64_t id);

// One row as checked by the import: the texts of TransferColumns, empty meaning null (an
// empty key: the database gives one). `newSlip`: the slips' row also inserts its slip.
// Inside the caller's transaction.
void InsertTransferRow(platform::TDbConnection& c, TTransferTable table,
                       const std::vector<std::u16string>& row, bool newSlip);
// After rows were inserted with their keys: the next key the database gives follows them.
void RestartTransferKeys(platform::TDbConnection& c);

}  // namespace marquill::app
