// One clerk of the concurrency soak: through the application's data module
// it edits, adds and deletes customers, products, slips and lines at random
// until its time is up, and logs every write with what came of it.
//
//   soak_client DATABASE CLIENT SECONDS SEED LOG
//
// Each write sets the one field tracked for its table (customer and product
// names, a slip's date as seconds since 1970, a line's quantity) to a value no other
// write uses, so that the test can rebuild every record's history. A log
// line is "KIND TABLE KEY OLD NEW OUTCOME", tab-separated: KIND is I
// (insert), U (update) or D (delete); TABLE is C, P, S or L; OLD is the
// value as read ("~" for null, "-" for an insert); OUTCOME is "saved" (the
// module said so), "conflict" (it reported another user's change) or
// "unknown" (the write failed otherwise, say with the server gone: it may or
// may not have reached the database). Errors other than conflicts make the
// clerk reconnect and carry on.
#include <QCoreApplication>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "Unit2.h"
#include "marquill/platform/Text.h"

using namespace marquill;
using app::TDataModule1;
using platform::TDbTable;
using platform::TField;

namespace {

using Clock = std::chrono::steady_clock;

struct Target {
  char tag;
  TDbTable* table;
  TField* key;
  TField* value;
  enum { kName, kNumber, kDate } kind;
  std::int64_t firstNewKey = 0;  // rows from here on were added during the soak
};

// Days from the component library's day 0 to 1970-01-01.
constexpr double kUnixEpochDay = 25569.0;

std::string Text(TField* field) {
  if (field->IsNull()) return "~";
  if (field->DataType() == platform::TFieldType::ftDateTime) {
    return std::to_string(std::llround((field->AsDateTime() - kUnixEpochDay) * 86400.0));
  }
  return platform::Utf16ToUtf8(field->AsString());
}

void SetText(TField* field, const std::string& text) {
  if (field->DataType() == platform::TFieldType::ftDateTime) {
    field->SetValue(platform::TVariant::FromDateTime(
        static_cast<double>(std::stoll(text)) / 86400.0 + kUnixEpochDay));
  } else {
    field->SetAsString(platform::Utf8ToUtf16(text));
  }
}

class Clerk {
 public:
  Clerk(std::string setting, int client, Clock::time_point end, unsigned seed, std::FILE* log)
      : setting_(std::move(setting)), client_(client), end_(end), random_(seed), log_(log) {}

  int Run() {
    if (!Connect()) return 1;
    while (Clock::now() < end_) Step();
    std::printf("client %d: %d saved, %d conflicts, %d failures\n", client_, saved_, conflicts_,
                failures_);
    return 0;
  }

 private:
  bool Connect() {
    while (Clock::now() < end_ + std::chrono::seconds(20)) {
      try {
        dm_.reset();
        dm_ = std::make_unique<TDataModule1>(platform::Utf8ToUtf16(setting_));
        Targets();
        return true;
      } catch (const std::exception& e) {
        std::fprintf(stderr, "client %d: cannot connect: %s\n", client_, e.what());
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
      }
    }
    return false;
  }

  void Targets() {
    bool first = targets_.empty();
    std::vector<Target> t = {
        {'C', &dm_->TM_取引先, dm_->TM_取引先取引先ID, dm_->TM_取引先取引先名, Target::kName},
        {'P', &dm_->TM_商品, dm_->TM_商品商品ID, dm_->TM_商品商品名, Target::kName},
        {'S', &dm_->T_伝票, dm_->T_伝票伝票番号, dm_->T_伝票年月日, Target::kDate},
        {'L', &dm_->T_明細, dm_->T_明細伝票明細ID, dm_->T_明細数量, Target::kNumber},
    };
    for (std::size_t i = 0; i < t.size(); ++i) {
      if (first) {
        std::int64_t most = 0;
        for (int row = 0; row < t[i].table->RecordCount(); ++row) {
          most = std::max(most, t[i].key->ValueAt(row).AsInteger());
        }
        t[i].firstNewKey = most + 1;
      } else {
        t[i].firstNewKey = targets_[i].firstNewKey;
      }
    }
    targets_ = std::move(t);
    // The key of a new record as written: the module's own handler then
    // re-reads the table, and if another clerk has deleted the record by
    // then, the table stands on another one.
    for (Target& target : targets_) {
      auto handler = target.table->AfterPost;
      TField* key = target.key;
      target.table->AfterPost = [this, handler, key](platform::TDbDataSet& d) {
        writtenKey_ = Text(key);
        if (handler) handler(d);
      };
    }
  }

  int Pick(int count) { return static_cast<int>(random_() % static_cast<unsigned>(count)); }

  std::string Token(const Target& t) {
    ++seq_;
    if (t.kind == Target::kName) {
      return std::string(1, static_cast<char>(t.tag + 32)) + std::to_string(client_) + "-" +
             std::to_string(seq_);
    }
    // Dates from 2023-11-14 on, a second apart.
    return std::to_string((t.kind == Target::kDate ? 1700000000 : 0) + client_ * 1000000 + seq_);
  }

  void Log(char kind, char tag, const std::string& key, const std::string& oldValue,
           const std::string& newValue, const char* outcome) {
    std::fprintf(log_, "%c\t%c\t%s\t%s\t%s\t%s\n", kind, tag, key.c_str(), oldValue.c_str(),
                 newValue.c_str(), outcome);
    std::fflush(log_);
  }

  // Puts the slip grid on one of the first slips, for a line to work on.
  bool OnHotSlip() {
    TDbTable& slips = dm_->T_伝票;
    if (slips.IsEmpty()) return false;
    slips.SetRecNo(1 + Pick(std::min(3, slips.RecordCount())));
    return true;
  }

  void Step() {
    Target& t = targets_[Pick(static_cast<int>(targets_.size()))];
    int action = Pick(10);
    char kind = action < 6 ? 'U' : action < 8 ? 'I' : 'D';
    std::string key = "?", oldValue = "-", newValue = "-";
    try {
      // Half the time the clerk works on what was read a while ago.
      if (Pick(2) == 0) t.table->Refresh();
      if (t.tag == 'L' && !OnHotSlip()) return;
      if (kind == 'U') {
        if (t.table->IsEmpty()) return;
        t.table->SetRecNo(1 + Pick(std::min(4, t.table->RecordCount())));
        // A slip without a customer cannot be saved until it gets one; the
        // clerk leaves it.
        if (t.tag == 'S' && dm_->T_伝票取引先ID->IsNull()) return;
        key = Text(t.key);
        oldValue = Text(t.value);
        newValue = Token(t);
        t.table->Edit();
        SetText(t.value, newValue);
        t.table->Post();
      } else if (kind == 'I') {
        newValue = Token(t);
        t.table->Append();
        // The first product and customer are never deleted here.
        if (t.tag == 'L') dm_->T_明細商品ID->SetAsString(u"1");
        if (t.tag == 'S') dm_->T_伝票取引先ID->SetAsString(u"1");
        SetText(t.value, newValue);
        writtenKey_ = "?";
        t.table->Post();
        key = writtenKey_;
      } else {
        std::vector<int> rows;
        for (int row = 0; row < t.table->RecordCount(); ++row) {
          if (t.key->ValueAt(row).AsInteger() >= t.firstNewKey) rows.push_back(row + 1);
        }
        if (rows.empty()) return;
        t.table->SetRecNo(rows[Pick(static_cast<int>(rows.size()))]);
        key = Text(t.key);
        oldValue = Text(t.value);
        t.table->Delete();
      }
      Log(kind, t.tag, key, oldValue, newValue, "saved");
      ++saved_;
    } catch (const platform::EDatabaseConflict&) {
      Log(kind, t.tag, key, oldValue, newValue, "conflict");
      ++conflicts_;
      // Reload, as the clerk would choose.
      try {
        t.table->Cancel();
        t.table->Refresh();
      } catch (const std::exception&) {
        Connect();
      }
    } catch (const std::exception& e) {
      Log(kind, t.tag, key, oldValue, newValue, "unknown");
      ++failures_;
      std::fprintf(stderr, "client %d: %s\n", client_, e.what());
      Connect();
    }
  }

  std::string setting_;
  int client_;
  Clock::time_point end_;
  std::mt19937 random_;
  std::FILE* log_;
  std::unique_ptr<TDataModule1> dm_;
  std::vector<Target> targets_;
  std::string writtenKey_;
  int seq_ = 0, saved_ = 0, conflicts_ = 0, failures_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: soak_client DATABASE CLIENT SECONDS SEED LOG\n");
    return 2;
  }
  QCoreApplication application(argc, argv);
  std::FILE* log = std::fopen(argv[5], "w");
  if (log == nullptr) {
    std::perror(argv[5]);
    return 2;
  }
  Clerk clerk(argv[1], std::atoi(argv[2]), Clock::now() + std::chrono::seconds(std::atoi(argv[3])),
              static_cast<unsigned>(std::atoi(argv[4])), log);
  int rc = clerk.Run();
  std::fclose(log);
  return rc;
}
