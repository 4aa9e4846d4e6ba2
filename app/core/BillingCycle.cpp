// Ours: Closing, undoing, payments and the closed-period checks, each in one transaction.
#include "BillingCycle.h"

#include "marquill/platform/Text.h"

namespace marquill::app {

using platform::TDbConnection;

namespace {

// Closes billing periods, undoes closes, and adds, edits or deletes payments, refusing changes to
// what a close has already billed. The changing functions call CheckWritable and then work inside
// InTransaction, which calls LockBilling before the work reads anything, commits on return, and on
// an exception rolls back any transaction still open and rethrows, so a run is done whole or not
// at all. A customer's closes form a chain: a new one starts from the last one's billed amount and
// date, so they go forward in time and are undone newest first.
template <typename F>
auto InTransaction(TDbConnection& c, F&& work) {
  c.BeginTrans();
  try {
    LockBilling(c);
    auto result = work();
    c.CommitTrans();
    return result;
  } catch (...) {
    if (c.InTransaction()) c.RollbackTrans();
    throw;
  }
}

std::string Utf8(const std::u16string& text) {
  return platform::Utf16ToUtf8(text);
}

TClosing MakeClosing(TDbConnection& c, const TBillingCustomer& k, TDay date,
                     TTaxRounding rounding) {
  const std::u16string day = DayText(date);
  // A first close starts from the opening balance and its date. After a close on 2024-04-30 that
  // billed 40,000 yen, the one on 2024-05-31 starts from 40,000 and 2024-04-30 instead.
  std::int64_t previous = k.openingBalance;
  std::u16string after = k.openingDate;
  if (auto last = LastClosing(c, k.id)) {
    if (last->date >= day) {
      throw EBillingError("取引先 " + std::to_string(k.id) + " " + Utf8(k.name) + " は " +
                          ClosingName(*last) + " で締め済みです (customer " + std::to_string(k.id) +
                          " is already closed on " + Utf8(last->date) + "; a date is closed once)");
    }
    previous = last->figures.billed;
    after = last->date;
  }
  // After an earlier close this cannot trigger, since that date was tested above; it holds the
  // first close to the opening date, and an empty opening date sets no bound.
  if (!after.empty() && after >= day) {
    throw EBillingError("取引先 " + std::to_string(k.id) + " の期首残高日 " + Utf8(after) +
                        " より前は締められません (the close lies before the opening balance)");
  }
  std::vector<std::int64_t> payments;
  for (const TPayment& p : OpenPayments(c, k.id, after, day)) payments.push_back(p.amount);
  std::vector<TInvoiceLine> lines;
  for (const TBillLine& l : OpenLines(c, k.id, after, day)) lines.push_back({l.amount, l.rate});
  TClosing closing;
  closing.customer = k.id;
  closing.customerName = k.name;
  closing.date = day;
  const std::optional<TDay> due = DueDate(date, k.terms);
  if (!due) {
    throw EBillingError("取引先 " + std::to_string(k.id) + " の支払条件 \"" + Utf8(k.terms) +
                        "\" が読めません (payment terms are like 翌月末払い or 翌月10日払い)");
  }
  closing.due = DayText(*due);
  closing.figures = ComputeClose(previous, payments, lines, rounding);
  closing.id = InsertClosing(c, closing);
  // The same after and day as in the two reads must go in here, or the close would be tied to
  // other rows than it summed.
  TieToClosing(c, closing.id, k.id, after, day);
  return closing;
}

TTaxRounding SellerRounding(TDbConnection& c) {
  try {
    return ReadBillingIssuer(c).rounding;
  } catch (const EBillingError&) {
    // Closing needs no seller row; its tax is cut, as the seller's default says.
    return TTaxRounding::trDown;
  }
}

}  // namespace

std::vector<TClosing> CloseBilling(TDbConnection& c, TDay date,
                                   std::optional<std::int64_t> customer) {
  c.CheckWritable("billing close");
  return InTransaction(c, [&] {
    std::vector<TBillingCustomer> who;
    // A named customer is closed on the given date even when it is not that customer's closing
    // day; without a name, customers with no closing day are passed over.
    if (customer) {
      auto k = ReadBillingCustomer(c, *customer);
      if (!k) {
        throw EBillingError("取引先 " + std::to_string(*customer) + " はありません (no customer " +
                            std::to_string(*customer) + ")");
      }
      who.push_back(*k);
    } else {
      for (auto& k : ReadBillingCustomers(c)) {
        if (k.closingDay && ClosesOn(*k.closingDay, date)) who.push_back(std::move(k));
      }
    }
    const TTaxRounding rounding = SellerRounding(c);
    std::vector<TClosing> made;
    // If MakeClosing throws for one customer, for example because of an existing close on the
    // date, the closes made before it in this run are rolled back too.
    for (const auto& k : who) made.push_back(MakeClosing(c, k, date, rounding));
    return made;
  });
}

std::vector<TClosing> UndoBilling(TDbConnection& c, TDay date,
                                  std::optional<std::int64_t> customer) {
  c.CheckWritable("billing undo");
  return InTransaction(c, [&] {
    std::vector<TClosing> closings = ReadClosings(c, customer, DayText(date));
    if (closings.empty()) {
      throw EBillingError("締日 " + Utf8(DayText(date)) + " の締めはありません (no close on " +
                          Utf8(DayText(date)) +
                          (customer ? " for customer " + std::to_string(*customer) : "") + ")");
    }
    for (const TClosing& k : closings) {
      if (k.issued) {
        throw EBillingError(ClosingName(k) +
                            " は発行済みのため取り消せません。訂正は次の締めで行ってください "
                            "(an issued close cannot be undone; correct it in the next period)");
      }
      auto last = LastClosing(c, k.customer);
      // With closes on 2024-04-30 and 2024-05-31, undoing April is refused, because May's previous
      // amount was taken from April's billed amount.
      if (last && last->id != k.id) {
        throw EBillingError(ClosingName(k) + " の後に " + ClosingName(*last) +
                            " があります。新しい締めから取り消してください (undo the later close "
                            "first)");
      }
    }
    for (const TClosing& k : closings) DeleteClosing(c, k.id);
    return closings;
  });
}

namespace {

// These checks need no database, so they run before the transaction opens. A negative amount
// passes; zero is refused.
void CheckPayment(const TPayment& p) {
  if (!ParseDay(p.date)) {
    throw EBillingError("入金日は YYYY-MM-DD です (the payment date '" + Utf8(p.date) +
                        "' is not a date)");
  }
  if (p.amount == 0) throw EBillingError("入金額が 0 です (the amount is zero)");
  // The message spells the methods out by hand, so a change to PaymentMethods has to be repeated
  // here.
  if (!IsPaymentMethod(p.method)) {
    throw EBillingError(
        "区分は 振込/現金/手形/相殺/その他/振込手数料 のどれかです (unknown method '" +
        Utf8(p.method) + "')");
  }
}

void CheckCustomer(TDbConnection& c, std::int64_t customer) {
  if (!ReadBillingCustomer(c, customer)) {
    throw EBillingError("取引先 " + std::to_string(customer) + " はありません (no customer " +
                        std::to_string(customer) + ")");
  }
}

// The payment as stored, refused when a close holds it.
TPayment OpenPayment(TDbConnection& c, std::int64_t id, const char* doing) {
  auto p = ReadPayment(c, id);
  if (!p) {
    throw EBillingError("入金 No." + std::to_string(id) + " はありません (no payment " +
                        std::to_string(id) + "; `marquill payment list` shows them)");
  }
  std::optional<TClosing> k;
  if (p->closing) k = ReadClosing(c, *p->closing);
  // A payment can be tied to no close and still lie on a date that a close covers, so this second
  // lookup goes by customer and date.
  if (!k) k = ClosingCovering(c, p->customer, p->date);
  if (k) {
    throw EBillingError("入金 No." + std::to_string(id) + " は " + ClosingName(*k) +
                        " で締め済みです。" + doing +
                        "は締めを取り消してから (the payment is billed in close No." +
                        std::to_string(k->id) + ": undo that close first)");
  }
  return *p;
}

}  // namespace

TPayment AddPayment(TDbConnection& c, TPayment p) {
  c.CheckWritable("payment add");
  CheckPayment(p);
  return InTransaction(c, [&] {
    CheckCustomer(c, p.customer);
    CheckPeriodOpen(c, p.customer, p.date);
    p.id = InsertPayment(c, p);
    return p;
  });
}

TPayment EditPayment(TDbConnection& c, const TPayment& p) {
  c.CheckWritable("payment edit");
  CheckPayment(p);
  return InTransaction(c, [&] {
    // Both the stored payment and the new values are checked: this call keeps a billed payment
    // from being changed, and CheckPeriodOpen below keeps an open one from being moved into a
    // closed period.
    const TPayment before = OpenPayment(c, p.id, "変更");
    CheckCustomer(c, p.customer);
    CheckPeriodOpen(c, p.customer, p.date);
    UpdatePayment(c, p);
    return before;
  });
}

// Opens no transaction, so the answer may be out of date by the time of the change; EditPayment
// and DeletePayment check again inside theirs.
TPayment PaymentToChange(TDbConnection& c, std::int64_t id) {
  return OpenPayment(c, id, "変更・削除");
}

TPayment DeletePayment(TDbConnection& c, std::int64_t id) {
  c.CheckWritable("payment delete");
  return InTransaction(c, [&] {
    const TPayment before = OpenPayment(c, id, "削除");
    DeletePaymentRow(c, id);
    return before;
  });
}

void CheckSlipOpen(TDbConnection& c, std::int64_t slip) {
  if (auto k = ClosingOfSlip(c, slip)) {
    throw EBillingError("伝票 " + std::to_string(slip) + " は " + ClosingName(*k) +
                        " で締め済みです。変更・削除は締めを取り消してから (the slip is billed in "
                        "close No." +
                        std::to_string(k->id) + ": undo that close first)");
  }
}

// Goes by customer and date alone, so AddPayment can ask before the payment has a row.
void CheckPeriodOpen(TDbConnection& c, std::int64_t customer, const std::u16string& date) {
  if (auto k = ClosingCovering(c, customer, date)) {
    throw EBillingError(Utf8(date) + " は " + ClosingName(*k) +
                        " で締め済みの期間です (the date lies in the period of close No." +
                        std::to_string(k->id) + ": undo that close first)");
  }
}

}  // namespace marquill::app
