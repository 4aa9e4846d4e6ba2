// Ours: the billing cycle's operations: closing customers' accounts on a date, undoing a close,
// taking payments, and the checks that keep a closed period as it was billed. Each operation is one
// transaction: done whole, or with an EBillingError (or EDatabaseError) that says why, not at all.
#pragma once

#include <optional>
#include <vector>

#include "BillingQueries.h"

namespace marquill::app {

// Closes, on `date`, every customer whose 締め日 falls on it, or only `customer` (whatever
// its 締め日). Takes the slips and payments after the customer's previous close (or its
// opening balance's date) up to and including `date`. A customer already closed on or after
// `date` is refused, and then nothing is closed. Returns the closes made.
std::vector<TClosing> CloseBilling(platform::TDbConnection& c, TDay date,
                                   std::optional<std::int64_t> customer = std::nullopt);

// Undoes the closes of `date` (of one customer when given): the slips and payments are
// open again, as before the close. Refused for an issued close, and for a close that a
// later close of the same customer follows. Returns the closes undone.
std::vector<TClosing> UndoBilling(platform::TDbConnection& c, TDay date,
                                  std::optional<std::int64_t> customer = std::nullopt);

// Records a payment after checking it (the customer exists, a date, an amount that is not
// zero, a known method, not inside a closed period). Returns it with its 入金ID.
TPayment AddPayment(platform::TDbConnection& c, TPayment payment);
// Rewrites payment `payment.id` (customer, date, amount, method, memo) after the checks
// AddPayment makes. Refused, naming the close, when the payment as stored or as it would
// be lies in a closed period: undo that close first. Returns it as it was before.
TPayment EditPayment(platform::TDbConnection& c, const TPayment& payment);
// Deletes a payment; refused, naming the close, inside a closed period. Returns it as it
// was.
TPayment DeletePayment(platform::TDbConnection& c, std::int64_t id);
// The payment as stored when it may be changed or deleted; EBillingError naming the close
// that holds it otherwise (or when there is no such payment).
TPayment PaymentToChange(platform::TDbConnection& c, std::int64_t id);

// EBillingError naming the close when the slip is billed, or when `date` (YYYY-MM-DD) lies
// in a closed period of `customer`; nothing before the database has the billing tables.
void CheckSlipOpen(platform::TDbConnection& c, std::int64_t slip);
void CheckPeriodOpen(platform::TDbConnection& c, std::int64_t customer, const std::u16string& date);

}  // namespace marquill::app
