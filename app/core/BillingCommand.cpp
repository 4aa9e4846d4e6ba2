// Ours: the billing, payment and report commands of the command line.
#include "BillingCommand.h"

#include <cstdio>

#include "BillExport.h"
#include "BillingCycle.h"
#include "InvoiceExport.h"
#include "SlipExport.h"
#include "Unit2.h"
#include "marquill/data/Value.h"
#include "marquill/pdf/PdfProfile.h"
#include "marquill/platform/Text.h"

namespace marquill::app {

namespace {

// Runs the billing and payment subcommands and the summary invoice export from parsed command-line
// options. Each Run function picks its subcommand, opens a TDataModule1 read-only for lists and
// read-write for changes, does the work through the billing functions and prints the result;
// Guarded turns exceptions into a stderr message and exit code 1. ExportBills has no such guard,
// so its exceptions reach the caller, and CheckBillExportOptions must have run first because
// ExportBills reads --billing-date without testing that it is there.
void PrintError(const char* what) {
  std::fprintf(stderr, "marquill: %s\n", platform::EscapeForMessage(what, true).c_str());
}

std::string Utf8(const std::u16string& text) {
  return platform::Utf16ToUtf8(text);
}
std::string Yen(std::int64_t raw) {
  return Utf8(FormatYen(raw));
}

TDay DayOption(const TCommandLine& commandLine, const char* name) {
  auto value = commandLine.Value(name);
  if (!value) throw ECommandLineError(std::string("--") + name + " YYYY-MM-DD is needed");
  auto day = ParseDay(std::string_view(*value));
  if (!day) {
    throw ECommandLineError(std::string("--") + name + " needs a date YYYY-MM-DD, not '" +
                            platform::EscapeForMessage(*value) + "'");
  }
  return *day;
}

// Nothing means --customer was absent: close, undo and the lists are then not narrowed to one
// customer, payment edit keeps the stored one, and payment add refuses.
std::optional<std::int64_t> CustomerOption(const TCommandLine& commandLine) {
  auto value = commandLine.Value("customer");
  if (!value) return std::nullopt;
  return ParseIdOption("customer", *value);
}

// Returns the first argument when it is in the allowed list; otherwise the names gathered during
// the search go into the message. The reference points into commandLine.arguments, so commandLine
// must outlive it.
const std::string& Subcommand(const TCommandLine& commandLine,
                              std::initializer_list<const char*> allowed) {
  static const std::string none;
  const std::string& word = commandLine.arguments.empty() ? none : commandLine.arguments[0];
  std::string names;
  for (const char* a : allowed) {
    if (word == a) return word;
    names += names.empty() ? "" : ", ";
    names += a;
  }
  throw ECommandLineError(commandLine.command + " needs one of " + names +
                          (word.empty() ? std::string() : ", not '" + word + "'"));
}

// The 14 columns must stay in the order of kClosingHeading, which both lists print above these
// lines.
std::string ClosingLine(const TClosing& k) {
  const TCloseFigures& f = k.figures;
  return std::to_string(k.id) + "\t" + std::to_string(k.customer) + "\t" + Utf8(k.customerName) +
         "\t" + Utf8(k.date) + "\t" + Yen(f.previous) + "\t" + Yen(f.payments) + "\t" +
         Yen(f.carried) + "\t" + Yen(f.base10) + "\t" + Yen(f.tax10) + "\t" + Yen(f.base8) + "\t" +
         Yen(f.tax8) + "\t" + Yen(f.billed) + "\t" + Utf8(k.due) + "\t" +
         (k.issued ? "発行済" : "未発行") + "\n";
}

const char kClosingHeading[] =
    "請求ID\t取引先ID\t取引先名\t締日\t前回御請求額\t御入金額\t差引繰越額\t10%対象額\t10%消費税\t"
    "8%対象額\t8%消費税\t今回御請求額\t支払期限\t発行\n";

// The work's own return value is the exit code; an exception derived from std::exception becomes
// 1.
template <typename F>
int Guarded(F&& work) {
  try {
    return work();
  } catch (const std::exception& e) {
    PrintError(e.what());
    return 1;
  }
}

}  // namespace

std::int64_t ParseYenOption(const std::string& name, const std::string& text) {
  std::u16string plain;
  for (char c : text) {
    // Commas are dropped wherever they stand, so 12,000 reads as 12000. Going through unsigned
    // char keeps a byte above 0x7F from being sign-extended into an unrelated UTF-16 unit.
    if (c != ',') plain.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  }
  auto money = platform::Currency::Parse(plain);
  // Text made of commas alone leaves plain empty and is refused here, whatever Parse made of it.
  if (!money || plain.empty()) {
    throw ECommandLineError("--" + name + " needs an amount in yen, not '" +
                            platform::EscapeForMessage(text) + "'");
  }
  // The raw value is in ten-thousandths of a yen, so 12,000 yen comes back as 120000000.
  return money->Raw();
}

std::int64_t ParseIdOption(const std::string& name, const std::string& text) {
  std::int64_t id = 0;
  // Eighteen digits at most stay below the int64 limit of about 9.22 x 10^18, so building the id
  // cannot overflow.
  bool ok = !text.empty() && text.size() <= 18;
  for (char c : text) {
    ok = ok && c >= '0' && c <= '9';
    if (ok) id = id * 10 + (c - '0');
  }
  if (!ok || id == 0) {
    throw ECommandLineError("--" + name + " needs a number, not '" +
                            platform::EscapeForMessage(text) + "'");
  }
  return id;
}

int RunBillingCommand(const TCommandLine& commandLine) {
  return Guarded([&] {
    const std::string& what = Subcommand(commandLine, {"close", "undo", "list"});
    const std::optional<std::int64_t> customer = CustomerOption(commandLine);
    if (what == "list") {
      // The list has no date filter, so --date is refused instead of being silently ignored.
      if (commandLine.Has("date")) throw ECommandLineError("billing list takes no --date");
      TDataModule1 module(DatabaseSettingText(commandLine), TDbAccess::daReadOnly,
                          TDataModule1::TQueriesOnly{});
      RequireBillingSchema(module.ADOConnection1);
      // The output is gathered first, so an exception while reading leaves stdout empty.
      std::string out = kClosingHeading;
      for (const TClosing& k : ReadClosings(module.ADOConnection1, customer)) out += ClosingLine(k);
      std::fputs(out.c_str(), stdout);
      return 0;
    }
    const TDay date = DayOption(commandLine, "date");
    TDataModule1 module(DatabaseSettingText(commandLine), TDbAccess::daReadWrite,
                        TDataModule1::TQueriesOnly{});
    if (what == "close") {
      const std::vector<TClosing> made = CloseBilling(module.ADOConnection1, date, customer);
      // A date on which nobody closes ends with exit code 0, so a daily batch run does not fail on
      // it. A named customer never gets here, since CloseBilling either closes it or throws.
      if (made.empty()) {
        std::printf("締日 %s に締める取引先はありません (no customer closes on %s)\n",
                    Utf8(DayText(date)).c_str(), Utf8(DayText(date)).c_str());
        return 0;
      }
      std::string out = kClosingHeading;
      for (const TClosing& k : made) out += ClosingLine(k);
      std::fputs(out.c_str(), stdout);
      return 0;
    }
    // UndoBilling returns the closes as they were read before deletion, so their names can still
    // be printed.
    for (const TClosing& k : UndoBilling(module.ADOConnection1, date, customer)) {
      std::printf("取り消しました: %s (undone)\n", ClosingName(k).c_str());
    }
    return 0;
  });
}

int RunPaymentCommand(const TCommandLine& commandLine) {
  return Guarded([&] {
    const std::string& what = Subcommand(commandLine, {"add", "list", "edit", "delete"});
    const std::optional<std::int64_t> customer = CustomerOption(commandLine);
    if (what == "list") {
      // The list narrows by customer alone; the other payment options are refused so that they are
      // not mistaken for filters.
      for (const char* name : {"date", "amount", "method", "memo", "id"}) {
        if (commandLine.Has(name)) {
          throw ECommandLineError(std::string("payment list takes no --") + name);
        }
      }
      TDataModule1 module(DatabaseSettingText(commandLine), TDbAccess::daReadOnly,
                          TDataModule1::TQueriesOnly{});
      RequireBillingSchema(module.ADOConnection1);
      std::string out = "入金ID\t取引先ID\t入金日\t金額\t区分\tメモ\t請求ID\n";
      for (const TPayment& p : ReadPayments(module.ADOConnection1, customer)) {
        out += std::to_string(p.id) + "\t" + std::to_string(p.customer) + "\t" + Utf8(p.date) +
               "\t" + Yen(p.amount) + "\t" + Utf8(p.method) + "\t" + Utf8(p.memo) + "\t" +
               (p.closing ? std::to_string(*p.closing) : std::string()) + "\n";
      }
      std::fputs(out.c_str(), stdout);
      return 0;
    }
    const auto say = [](const char* done, const TPayment& p) {
      std::printf("%s入金 No.%lld: 取引先 %lld %s %s円 %s\n", done, static_cast<long long>(p.id),
                  static_cast<long long>(p.customer), Utf8(p.date).c_str(), Yen(p.amount).c_str(),
                  Utf8(p.method).c_str());
    };
    if (what == "edit" || what == "delete") {
      auto id = commandLine.Value("id");
      if (!id) throw ECommandLineError("payment " + what + " needs --id N (see payment list)");
      const std::int64_t number = ParseIdOption("id", *id);
      TDataModule1 module(DatabaseSettingText(commandLine), TDbAccess::daReadWrite,
                          TDataModule1::TQueriesOnly{});
      RequireBillingSchema(module.ADOConnection1);
      if (what == "delete") {
        for (const char* name : {"customer", "date", "amount", "method", "memo"}) {
          if (commandLine.Has(name)) {
            throw ECommandLineError(std::string("payment delete takes no --") + name);
          }
        }
        // DeletePayment returns the row as it stood before deletion, and that is what gets
        // printed.
        say("削除しました (deleted): ", DeletePayment(module.ADOConnection1, number));
        return 0;
      }
      // What is not given stays as it is.
      auto p = ReadPayment(module.ADOConnection1, number);
      // The stored row is the starting point and the options given replace its fields one by one,
      // so without a row there is nothing to build on.
      if (!p) {
        throw EBillingError("入金 No." + std::to_string(number) + " はありません (no payment " +
                            std::to_string(number) + ")");
      }
      if (customer) p->customer = *customer;
      if (commandLine.Has("date")) p->date = DayText(DayOption(commandLine, "date"));
      if (auto amount = commandLine.Value("amount")) p->amount = ParseYenOption("amount", *amount);
      if (auto m = commandLine.Value("method")) p->method = platform::Utf8ToUtf16(*m);
      if (auto m = commandLine.Value("memo")) p->memo = platform::Utf8ToUtf16(*m);
      // EditPayment returns the row as it was before the change; that is dropped here, and the new
      // values in p are reported.
      EditPayment(module.ADOConnection1, *p);
      say("変更しました (changed): ", *p);
      return 0;
    }
    if (commandLine.Has("id")) throw ECommandLineError("payment add takes no --id");
    TPayment p;
    if (!customer) throw ECommandLineError("payment add needs --customer ID");
    p.customer = *customer;
    p.date = DayText(DayOption(commandLine, "date"));
    auto amount = commandLine.Value("amount");
    if (!amount) throw ECommandLineError("payment add needs --amount N");
    p.amount = ParseYenOption("amount", *amount);
    if (auto m = commandLine.Value("method")) p.method = platform::Utf8ToUtf16(*m);
    if (auto m = commandLine.Value("memo")) p.memo = platform::Utf8ToUtf16(*m);
    TDataModule1 module(DatabaseSettingText(commandLine), TDbAccess::daReadWrite,
                        TDataModule1::TQueriesOnly{});
    // The returned copy carries the new id, which the report line shows.
    p = AddPayment(module.ADOConnection1, p);
    say("", p);
    return 0;
  });
}

void CheckBillExportOptions(const TCommandLine& commandLine) {
  // The two flags are equal when both options are given or neither is, and either case is an
  // error.
  if (commandLine.Has("bill") == commandLine.Has("billing-date")) {
    throw ECommandLineError("export takes either --bill N or --billing-date YYYY-MM-DD");
  }
  for (const char* name : {"slip", "all", "layout"}) {
    if (commandLine.Has(name)) {
      throw ECommandLineError(std::string("--") + name +
                              " does not go with --bill or --billing-date (the summary invoice "
                              "has its own layout, Bill.layout)");
    }
  }
  // Called for its check alone: the number is dropped here and parsed again in ExportBills, but a
  // bad one is refused already at this stage.
  if (auto bill = commandLine.Value("bill")) ParseIdOption("bill", *bill);
  if (commandLine.Has("issue") && !commandLine.Has("bill")) {
    throw ECommandLineError("--issue issues one summary invoice: it needs --bill N");
  }
  if (auto date = commandLine.Value("billing-date"); date && !ParseDay(std::string_view(*date))) {
    throw ECommandLineError("--billing-date needs a date YYYY-MM-DD, not '" +
                            platform::EscapeForMessage(*date) + "'");
  }
}

void ExportBills(const TCommandLine& commandLine, TDataModule1& module, const std::string& fileName,
                 bool replaceReadOnly, std::shared_ptr<const pdf::TPdfSigningKey> signingKey) {
  std::unique_ptr<TF_Bill> layout = TF_Bill::Load(
      TF_Bill::DefaultLayoutFile(), [](const std::exception& e) { PrintError(e.what()); });
  const bool pdfa = commandLine.Has("pdfa");
  // PDF/A switches on the modern profile too, even when --embed-fonts is absent.
  if (commandLine.Has("embed-fonts") || pdfa) layout->PReport1->SetOutputProfile(pdf::opModern);
  if (pdfa) layout->PReport1->SetPdfA(TInvoiceExport::PdfAOptions());
  RequireBillingSchema(module.ADOConnection1);
  TBillExport exporter(module.ADOConnection1, *layout);
  exporter.SetOutputOptions(ExportOutputOptions(module, replaceReadOnly));
  // This test must stay ahead of SetSigningKey, which is given the key by std::move; signingKey
  // cannot be relied on after that.
  if (signingKey && !commandLine.Has("bill")) {
    throw ECommandLineError("--sign signs one summary invoice: it needs --bill N");
  }
  exporter.SetSigningKey(std::move(signingKey));
  std::optional<std::filesystem::path> archive;
  if (auto folder = commandLine.Value("archive")) archive = std::filesystem::path(*folder);
  if (auto xml = commandLine.Value("einvoice")) {
    if (!commandLine.Has("bill")) {
      throw ECommandLineError("--einvoice writes one summary invoice: it needs --bill N");
    }
    std::error_code ec;
    // The comparison catches equal text, and equivalent catches other spellings of, or links to,
    // one existing file. With ec passed, a file that does not exist yet gives false instead of an
    // exception.
    if (*xml == fileName || std::filesystem::equivalent(*xml, fileName, ec)) {
      throw ECommandLineError("--einvoice needs a file of its own, not the PDF's --output");
    }
    std::optional<TEndpoint> buyer;
    if (auto endpoint = commandLine.Value("buyer-endpoint")) {
      buyer = ParseEndpoint(platform::Utf8ToUtf16(*endpoint));
    }
    exporter.SetEInvoice(std::filesystem::path(*xml), buyer);
  }
  // The bill declared in this condition is still in scope in the else branches: --bill 12 --issue
  // issues, --bill 12 alone writes a draft, and no --bill means --billing-date, as
  // CheckBillExportOptions made certain.
  if (auto bill = commandLine.Value("bill"); bill && commandLine.Has("issue")) {
    const TIssuedDocument issued =
        exporter.IssueBill(ParseIdOption("bill", *bill), fileName, archive);
    std::fprintf(stderr, "marquill: issued as No. %lld\n", static_cast<long long>(issued.number));
  } else if (bill) {
    exporter.ExportBill(ParseIdOption("bill", *bill), fileName, archive);
    // PrintError serves for a notice here; nothing is thrown, so the export still counts as done.
    PrintError("this is a draft (見本): add --issue to issue the summary invoice");
  } else {
    exporter.ExportBillingDate(platform::Utf8ToUtf16(*commandLine.Value("billing-date")), fileName,
                               archive);
    PrintError("these are drafts (見本): issue each summary invoice with export --bill N --issue");
  }
  for (const auto& kept : exporter.ArchivedFiles()) {
    std::fprintf(stderr, "marquill: archived %s\n",
                 platform::EscapeForMessage(kept.native()).c_str());
  }
}

}  // namespace marquill::app
