// Ours: the command line: parsing the command word and its options, and the help text.
#include "CommandLine.h"

#include <algorithm>
#include <cstdlib>

#include "marquill/platform/Text.h"
#include "marquill/platform/Version.h"

namespace marquill::app {

// Reads the command line and writes the help text, both from two static tables, one of command
// words and one of options. ParseCommandLine walks the arguments once, looks names up through
// FindOption and IsCommand, and fills a TCommandLine; a mistake raises ECommandLineError. Which
// command an option belongs to is checked after that walk, since an option may stand before the
// command word. DatabaseSetting and DatabaseSettingText then derive the database name from the
// parsed result and the environment. UsageText prints the same tables, so an entry added to one is
// both accepted and documented.
const std::vector<TCommandInfo>& Commands() {
  static const std::vector<TCommandInfo> commands = {
      {"init", "create the database's tables if they are missing"},
      {"export",
       "write the slip given by --slip, or all slips (--all), to a PDF file and print its path"},
      {"reprint",
       "write issued document N again, byte for byte the file that was issued (to --output, "
       "else to standard output when it is not a terminal)"},
      {"verify-archive",
       "check the ledger of issued documents against the archive folder DIR (default: the "
       "folders the ledger names) and DIR against the ledger; exits 1 naming each difference"},
      {"issued",
       "list the issued documents, narrowed by transaction date (--from, --to), amount due "
       "(--min, --max) and customer (--customer)"},
      {"print",
       "print the slip given by --slip, all slips (--all), the slips of a day (--date), a "
       "summary invoice (--bill) or a closing's (--billing-date) on a CUPS printer, as the "
       "export writes them"},
      {"printers", "list the printers, their states and the default one"},
      {"calibrate",
       "show or set (--offset, --scale) where a printer puts the data of a pre-printed form"},
      {"billing",
       "close, undo or list the closes of customers' accounts (締め請求): billing close|undo "
       "--date YYYY-MM-DD [--customer ID], billing list [--customer ID]"},
      {"payment",
       "record, list, change or delete payments received (入金): payment add --customer ID "
       "--date YYYY-MM-DD --amount N [--method 振込] [--memo TEXT], payment list [--customer "
       "ID], payment edit --id N [--date ...] [--amount ...] ..., payment delete --id N"},
      {"report",
       "write a report to a PDF file: report ledger --customer ID --from D --to D (得意先元帳), "
       "report sales --month YYYY-MM (売上集計表)"},
      {"csv",
       "export or import customers, products, slips (with lines) or payments as CSV: csv "
       "export --table T [--output FILE] [--encoding utf8|cp932], csv import --table T --input "
       "FILE [--encoding utf8|cp932]"},
      {"design",
       "open the layout designer on the file LAYOUT, or on the layout named by --layout beside "
       "the program (default: the slip)"},
  };
  return commands;
}

// The parser takes its rules from this table: an empty valueName makes a switch that refuses a
// value, and an empty command list lets the option stand with any command or with none. Names must
// be unique, because FindOption returns the first match and a second entry of the same name would
// not be reached. The texts are views of string literals, so they need no owner.
const std::vector<TOptionInfo>& Options() {
  // Built once at the first call and kept until the program ends; the pointers FindOption hands
  // out point into this vector and stay valid because it is const.
  static const std::vector<TOptionInfo> options = {
      {"database",
       "DB",
       "the SQLite file or postgresql://user@host:port/dbname URL to use (default: "
       "marquill_test.db beside the program, or MARQUILL_DATABASE); a PostgreSQL password "
       "comes from PGPASSWORD or ~/.pgpass only",
       {}},
      {"demo", "", "fill an empty database with demo customers, products and slips", {"init"}},
      {"invoices",
       "",
       "with --demo: also food products at the reduced rate and slips mixing both rates",
       {"init"}},
      {"slip", "N", "the number (伝票番号) of the slip to export or print", {"export", "print"}},
      {"bill",
       "N",
       "the number (請求ID) of the close whose summary invoice to export or print",
       {"export", "print"}},
      {"billing-date",
       "YYYY-MM-DD",
       "export every summary invoice of that closing date into one file, a bookmark per "
       "customer, or print each as a job of its own in customer order with a summary",
       {"export", "print"}},
      {"amount", "N", "the payment's amount in yen", {"payment"}},
      {"method",
       "METHOD",
       "the payment's method: 振込 (default), 現金, 手形, 相殺, その他, or 振込手数料 for a bank "
       "fee the customer deducted",
       {"payment"}},
      {"memo", "TEXT", "a note kept with the payment", {"payment"}},
      {"id", "N", "the payment (入金ID) to change or delete", {"payment"}},
      {"month", "YYYY-MM", "the month of the sales summary", {"report"}},
      {"table", "T", "customers, products, slips or payments", {"csv"}},
      {"input", "FILE", "the CSV file to import", {"csv"}},
      {"encoding",
       "utf8|cp932",
       "UTF-8 with a byte order mark (the default of an export) or Shift_JIS (CP932); an import "
       "without it reads a byte order mark or valid UTF-8 as UTF-8, else CP932",
       {"csv"}},
      {"all",
       "",
       "export (or print) every slip that has detail lines, one bookmark per slip",
       {"export", "print"}},
      {"output",
       "FILE",
       "the PDF file to write (default: a new file with a random name in PDF_Files beside the "
       "program)",
       {"export", "reprint", "report", "csv"}},
      {"issue",
       "",
       "with --layout invoice and --slip: issue the invoice: numbered (発行番号), recorded in "
       "the ledger with what it was printed from, kept in --archive as a file that is never "
       "replaced; without it an invoice is a draft marked 見本; with --bill N the summary "
       "invoice of that close, which can then no longer be undone; print --issue issues the "
       "summary invoices it prints",
       {"export", "print"}},
      {"from",
       "DATE",
       "issued documents of transactions on or after DATE (YYYY-MM-DD); the first day of the "
       "ledger's period",
       {"issued", "report"}},
      {"to",
       "DATE",
       "issued documents of transactions on or before DATE (YYYY-MM-DD); the last day of the "
       "ledger's period",
       {"issued", "report"}},
      {"min", "AMOUNT", "issued documents of an amount due of at least AMOUNT yen", {"issued"}},
      {"max", "AMOUNT", "issued documents of an amount due of at most AMOUNT yen", {"issued"}},
      {"customer",
       "TEXT|ID",
       "issued documents whose recipient contains TEXT; for billing, payment and report the "
       "customer (取引先ID) alone",
       {"issued", "billing", "payment", "report"}},
      {"layout",
       "slip|invoice",
       "the layout to print with: the slip (default) or the qualified invoice (適格請求書); "
       "design also takes bill (the summary invoice, 締め請求書), ledger (得意先元帳) and sales "
       "(売上集計表)",
       {"export", "design", "print"}},
      {"archive",
       "DIR",
       "with --layout invoice: also keep each invoice as its own file in DIR, named by date, "
       "customer, total and slip number (and with --issue by its 発行番号); with --bill or "
       "--billing-date each summary invoice; a kept file is never replaced",
       {"export", "print"}},
      {"allow-fallback",
       "",
       "exit 0 when the layout file beside the program cannot be used and the export falls "
       "back to the built-in layout (without it the document is written and the exit status "
       "is 3)",
       {"export"}},
      {"einvoice",
       "FILE",
       "with --layout invoice and --slip, or with --bill: also write the invoice as JP PINT "
       "XML (the Japanese Peppol invoice, UBL 2.1) to FILE, from the figures the PDF prints",
       {"export"}},
      {"buyer-endpoint",
       "SCHEME:ID",
       "with --einvoice: the buyer's electronic address (Peppol ID), e.g. "
       "0188:1234567890123",
       {"export"}},
      {"pdfa",
       "",
       "with --layout invoice, --bill or --billing-date: write PDF/A-3b (implies "
       "--embed-fonts); with --einvoice the XML is embedded in it as the invoice's associated "
       "file",
       {"export"}},
      {"sign",
       "FILE.p12",
       "with --layout invoice and --slip, or with --bill: sign the invoice (PAdES B-B) with "
       "the key and certificate of the PKCS#12 file",
       {"export"}},
      {"sign-password-file",
       "F",
       "with --sign: the PKCS#12 file's password is the first line of F (never given on the "
       "command line)",
       {"export"}},
      {"replace-read-only",
       "",
       "let the export replace an --output file that is read-only (or that this user may not "
       "write)",
       {"export"}},
      {"embed-fonts",
       "",
       "write the modern PDF profile: the fonts embedded (subsets of the IPA and URW fonts), "
       "text extractable in every reader, streams compressed",
       {"export", "print", "report"}},
      {"date",
       "DAY",
       "print each slip dated DAY (2024/4/5, R6.4.5, ...) as a job of its own, by slip number, "
       "and a summary; for billing the closing date and for payment the payment's date "
       "(YYYY-MM-DD)",
       {"print", "billing", "payment"}},
      {"printer",
       "NAME",
       "the CUPS printer (default: the system's default printer; see marquill printers)",
       {"print", "calibrate"}},
      {"copies", "K", "print K copies (1 to 999, default 1)", {"print"}},
      {"pages", "RANGE", "print only these pages, e.g. 1-3,5", {"print"}},
      {"form",
       "",
       "print onto a pre-printed form: only the data items, moved by the printer's calibration",
       {"print"}},
      {"calibration-page",
       "",
       "print a page with a cross-hair every 10 mm, to measure the printer's offset on a form",
       {"print"}},
      {"wait",
       "SECONDS",
       "how long to follow a job until it is done (default 300; 0: report it queued)",
       {"print"}},
      {"offset",
       "RIGHT,DOWN",
       "the millimetres a printer's form prints are moved right and down (negative: left, up)",
       {"calibrate"}},
      {"scale", "X[,Y]", "the factor a printer's form prints are scaled by", {"calibrate"}},
      {"help", "", "show this help", {}},
      {"version", "", "show the program's version number", {}},
  };
  return options;
}

// Tells an option that was not given (nullopt) from a switch that was given (an empty text), so a
// caller must test the optional and not the text. The view is copied to a std::string because the
// map's default comparison looks up by its own key type.
std::optional<std::string> TCommandLine::Value(std::string_view name) const {
  auto it = options.find(std::string(name));
  if (it == options.end()) return std::nullopt;
  return it->second;
}

namespace {

// A linear search by the exact name without its dashes; abbreviations such as "data" for
// "database" do not match. Returns null for an unknown name, which ParseCommandLine turns into its
// error.
const TOptionInfo* FindOption(std::string_view name) {
  for (const auto& o : Options()) {
    if (o.name == name) return &o;
  }
  return nullptr;
}

// Exact and case-sensitive. It is asked about the command word alone, not about the words that
// follow it.
bool IsCommand(std::string_view word) {
  return std::any_of(Commands().begin(), Commands().end(),
                     [&](const TCommandInfo& c) { return c.name == word; });
}

// The commands whose first word names what they do.
bool TakesSubcommand(std::string_view command) {
  // For these commands ParseCommandLine stores the next word as arguments[0] without checking it,
  // so "csv foo" parses and RunCsvCommand refuses it. A new command with such a word must be added
  // here, or its word ends in "unexpected argument".
  return command == "billing" || command == "payment" || command == "report" || command == "csv";
}

}  // namespace

// Each argument is tried as the end marker, help, a long option, a stray dash word, then a plain
// word, and the first match consumes it. For example {"--database", "x.db", "export", "--slip=5"}
// gives command "export" and options database = "x.db" and slip = "5". The order of the tests
// matters: the dash tests must come before the plain words, or "--slip" would be taken for a
// command.
TCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  TCommandLine result;
  // Set by the first "--" and not cleared again. From then on arguments skip the dash tests, so
  // "design -- -my.layout" passes a file name that begins with a dash.
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
      continue;
    }
    // Help is kept as a flag and not in the options map, so Has("help") stays false for "--help".
    // Parsing goes on afterwards, and a later unknown option still raises its error. The spelling
    // "--help=x" does not match here and is refused below as a switch with a value.
    if (!optionsEnded && (arg == "-h" || arg == "--help")) {
      result.help = true;
      continue;
    }
    if (!optionsEnded && arg.size() > 2 && arg.rfind("--", 0) == 0) {
      std::string name = arg.substr(2);
      std::optional<std::string> value;
      // Splits at the first '=', so a value may contain more of them: "--memo=a=b" gives memo =
      // "a=b". The value is copied before the name is cut, because the cut removes it from the
      // string.
      if (auto eq = name.find('='); eq != std::string::npos) {
        value = name.substr(eq + 1);
        name.resize(eq);
      }
      const TOptionInfo* info = FindOption(name);
      if (info == nullptr) throw ECommandLineError("unknown option --" + name);
      // A switch is refused as soon as an '=' was written, even with nothing after it: "--all="
      // leaves value set but empty.
      if (info->valueName.empty()) {
        if (value) throw ECommandLineError("option --" + name + " takes no value");
      } else if (!value) {
        if (i + 1 >= args.size()) {
          throw ECommandLineError("option --" + name + " needs a value (" +
                                  std::string(info->valueName) + ")");
        }
        // The next argument is taken whatever it looks like, which lets "--offset -1.5,2" pass a
        // negative number. It also means that "--output --all" names a file "--all" and sets no
        // switch. The increment makes the loop skip the consumed argument.
        value = args[++i];
      }
      // Reached with "--slip=" or with an empty argument after the name. Because of this check, an
      // empty text in the options map means a switch.
      if (!info->valueName.empty() && value->empty()) {
        throw ECommandLineError("option --" + name + " needs a non-empty value");
      }
      // Checked before the store below, which would otherwise quietly replace the first value with
      // the second.
      if (result.options.count(name) != 0) {
        throw ECommandLineError("option --" + name + " is given more than once");
      }
      result.options[name] = value.value_or("");
      continue;
    }
    // There are no short options apart from -h. A lone "-" has size 1 and goes on as a plain word;
    // a word such as "-5" needs "--" before it.
    if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      throw ECommandLineError("unknown option " + arg);
    }
    // These commands take one optional word of their own. The test stands before the command
    // lookup, so in "verify-archive print" the word "print" is a folder and not a second command.
    // A second extra word falls through to "unexpected argument".
    if ((result.command == "design" || result.command == "reprint" ||
         result.command == "verify-archive") &&
        result.arguments.empty()) {
      result.arguments.push_back(arg);  // the layout file, the 発行番号, the archive folder
      continue;
    }
    if (TakesSubcommand(result.command) && result.arguments.empty()) {
      result.arguments.push_back(arg);  // billing close, payment add, report ledger, ...
      continue;
    }
    // The first plain word has to be the command. Once it is set, a word that neither branch above
    // took is an error, as the 5 in "export 5", where the number belongs to --slip.
    if (!result.command.empty()) throw ECommandLineError("unexpected argument '" + arg + "'");
    if (!IsCommand(arg)) throw ECommandLineError("unknown command '" + arg + "'");
    result.command = arg;
  }
  // Help wins over the ownership check below, so "init --help --pages 1" shows the help although
  // --pages belongs to print.
  if (result.help) return result;
  for (const auto& [name, value] : result.options) {
    // The pointer needs no null check: a name enters the map after FindOption has found it in the
    // same table.
    const TOptionInfo* info = FindOption(name);
    if (info->commands.empty()) continue;
    // Without a command word result.command is empty and matches no owner, so "--slip 5" alone is
    // refused here, while "--database x.db" alone passes by the empty list above.
    if (std::find(info->commands.begin(), info->commands.end(), result.command) ==
        info->commands.end()) {
      // Names the owners in table order, for example "export, print", so the message says where
      // the option can be used.
      std::string owners;
      for (auto c : info->commands) {
        if (!owners.empty()) owners += ", ";
        owners += c;
      }
      throw ECommandLineError("option --" + name + " belongs to the command " + owners);
    }
  }
  return result;
}

std::string DatabaseSetting(const TCommandLine& commandLine) {
  // Cannot be empty when it comes from ParseCommandLine, which refuses an empty value; the option
  // therefore wins over the environment whenever it was given.
  if (auto v = commandLine.Value("database")) return *v;
  // A variable that is set but empty counts as not set. The pointer is tested before it is read,
  // because getenv returns null for a missing variable.
  if (const char* env = std::getenv("MARQUILL_DATABASE"); env != nullptr && *env != '\0') {
    return env;
  }
  return {};
}

std::string VersionText() {
  // The literals are joined at compile time, so MARQUILL_VERSION_STRING has to expand to a string
  // literal. The text ends with its own newline.
  return "marquill " MARQUILL_VERSION_STRING "\n";
}

std::u16string DatabaseSettingText(const TCommandLine& commandLine) {
  // An empty setting passes through as an empty text, which stands for the default database; it is
  // not an error here.
  const std::string setting = DatabaseSetting(commandLine);
  std::u16string text;
  if (!platform::StrictUtf8ToUtf16(setting, text)) {
    // The database drivers take the name as text; converting would open (or
    // create) a file of another name.
    throw ECommandLineError("the database name \"" + platform::EscapeForMessage(setting) +
                            "\" is not valid UTF-8; rename the file or link to it under a "
                            "UTF-8 name");
  }
  return text;
}

// Builds the whole text in memory and leaves the printing to the caller. The command and option
// lists come from the tables, while the usage line and the closing paragraphs are written out here
// and must be kept in step by hand.
std::string UsageText() {
  std::string text =
      "Usage: marquill [options] [COMMAND [options]]\n\n"
      "Without a command the application's window opens on the database (it needs a\n"
      "display).\n\nCommands:\n";
  for (const auto& c : Commands()) {
    std::string name(c.name);
    text += "  ";
    text += name;
    // Lines the summaries up at a fixed column: "init" has 4 letters and gets 10 spaces. A name of
    // 14 letters or more, such as "verify-archive", gets one space, which also keeps the unsigned
    // subtraction from wrapping.
    text += std::string(name.size() < 14 ? 14 - name.size() : 1, ' ');
    text += c.summary;
    text += '\n';
  }
  text += "\nOptions:\n";
  for (const auto& o : Options()) {
    std::string left = "--";
    left += o.name;
    if (!o.valueName.empty()) {
      left += ' ';
      left += o.valueName;
    }
    // The help goes on a line of its own, indented by six spaces, because the option names with
    // their value names vary too much in length for a shared column. "--slip N" is followed by its
    // help and then "(export, print)".
    text += "  " + left + "\n      " + std::string(o.help);
    // An option without owners, such as --database, gets no list in parentheses, which tells the
    // reader that it fits any command.
    if (!o.commands.empty()) {
      text += " (";
      for (std::size_t i = 0; i < o.commands.size(); ++i) {
        if (i > 0) text += ", ";
        text += o.commands[i];
      }
      text += ")";
    }
    text += "\n";
  }
  // These exit codes are plain text and not derived from a table, so a change to the export's exit
  // status must be repeated here.
  text +=
      "\nExit status of export: 0 written; 1 failed, nothing written; 3 written, but with the\n"
      "built-in layout because the layout file cannot be used (see --allow-fallback); 4\n"
      "written without the slips whose stored values cannot be read (a date that does not\n"
      "exist, say), each named on stderr with its number and value; every other slip is in\n"
      "the document. With --slip N such a slip fails the export (1), naming it.\n";
  text += "\nThe environment variable MARQUILL_DATABASE is used when --database is not given.\n";
  text +=
      "The window application opens each exported file in the desktop's PDF viewer unless\n"
      "MARQUILL_NO_VIEWER=1 is set; the export command never does.\n";
  return text;
}

}  // namespace marquill::app
