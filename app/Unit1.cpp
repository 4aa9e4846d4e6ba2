// TForm1: the main window with the slip and line grids, the master windows' buttons, exports.
#include "Unit1.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QProgressDialog>
#include <QSettings>
#include <QUrl>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <system_error>
#include <vector>

#include "U_RPT.h"
#include "Unit3.h"
#include "Unit4.h"
#include "features/Designer.h"
#include "features/SlipExport.h"
#include "marquill/platform/AtomicFile.h"
#include "marquill/platform/Paths.h"
#include "marquill/platform/Text.h"
#include "marquill/qt/ErrorReport.h"
#include "marquill/qt/Forms.h"

namespace marquill::app {

using platform::TDataSetState;
namespace fs = std::filesystem;

namespace {

// Earlier versions wrote ".<name>.pdf.<number>.tmp" beside the export and
// left it when killed.
bool IsOldExportTemporary(const std::string& name) {
  // The pattern must match the whole name: ".a.pdf.1234.tmp" passes, while "a.pdf" and a name with
  // a ten-digit number do not. Being static, it is compiled once, on the first call.
  static const std::regex pattern(R"(\..+\.[pP][dD][fF]\.[0-9]{1,9}\.tmp)");
  return std::regex_match(name, pattern);
}

// When this process started, near enough: no file older than this can be
// one it is still writing.
const fs::file_time_type processStart = fs::file_time_type::clock::now();

// Compares the last four characters without regard to case, so "A.PDF" passes and "pdf" is too
// short. The cast to unsigned char is needed because tolower is undefined for negative values,
// which the bytes of a UTF-8 name can be.
bool IsPdfName(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".pdf";
}

}  // namespace

// Builds the widgets and their handlers but attaches no data. DataModule1, the two dialogs and
// export_ are set by Link, which must run before any button is used.
TForm1::TForm1(std::u16string exeDir) : exeDirOverride_(std::move(exeDir)) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Form1"));
  setFont(TahomaFont());
  resize(529, 503);

  DBGrid1 = new TDBGrid(this, {{u"伝票番号"}, {u"年月日"}, {u"取引先LU", 257}});
  DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
  DBGrid1->setGeometry(16, 40, 489, 130);
  DBGrid2 = new TDBGrid(
      this, {{u"伝票番号", 0, true}, {u"伝票明細ID"}, {u"商品LU"}, {u"価格", 64}, {u"数量"}});
  DBGrid2->setObjectName(QStringLiteral("DBGrid2"));
  DBGrid2->setGeometry(16, 215, 489, 242);
  for (TDBGrid* grid : {DBGrid1, DBGrid2}) {
    // Both grids share one drawing handler; it works on the sender it is given, so it does not
    // need to know which grid is painting.
    grid->OnDrawColumnCell = [this](TDBGrid& sender, const QRect& rect, int dataCol,
                                    const TColumn& column, TGridDrawState state) {
      DBGrid1DrawColumnCell(sender, rect, dataCol, column, state);
    };
  }
  DBGrid1->OnExit = [this](TDBGrid& sender) { DBGrid1Exit(sender); };
  DBGrid2->OnExit = [this](TDBGrid& sender) { DBGrid2Exit(sender); };

  DBNavigator1 = new TDBNavigator(
      this, {nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel});
  DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
  DBNavigator1->setGeometry(312, 168, 192, 25);
  DBNavigator2 = new TDBNavigator(
      this, {nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel});
  DBNavigator2->setObjectName(QStringLiteral("DBNavigator2"));
  DBNavigator2->setGeometry(312, 455, 189, 25);

  auto makeButton = [this](const char* name, std::u16string_view caption, QRect geometry) {
    auto* b = new QPushButton(Q(caption), this);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(geometry);
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
  };
  Button1 = makeButton("Button1", u"取引先マスタ編集", QRect(288, 8, 100, 25));
  Button2 = makeButton("Button2", u"商品マスタ編集", QRect(405, 8, 100, 25));
  B_MakePDF = makeButton("B_MakePDF", u"選択している伝票をPDFに", QRect(16, 169, 178, 25));
  Button3 = makeButton("Button3", u"全伝票をPDFに", QRect(200, 169, 106, 25));
  Connect(Button1, &TForm1::Button1Click);
  Connect(Button2, &TForm1::Button2Click);
  Connect(B_MakePDF, &TForm1::B_MakePDFClick);
  Connect(Button3, &TForm1::Button3Click);
  // The slip layout's designer, on the layout file the exports read.
  QPushButton* design = makeButton("B_Design", u"レイアウトの編集", QRect(312, 169, 120, 25));
  // This button does not go through Connect, so it catches its own exceptions. No owner keeps the
  // designer pointer: WA_DeleteOnClose makes Qt delete the window when it is closed.
  connect(design, &QPushButton::clicked, this, [this] {
    try {
      auto* designer = new TDesignerWindow(TF_RPT::DefaultLayoutFile());
      designer->setAttribute(Qt::WA_DeleteOnClose);
      designer->show();
    } catch (const std::exception& e) {
      QMessageBox::warning(this, windowTitle(), QString::fromUtf8(e.what()));
    }
  });

  QWidget* order[] = {DBGrid1, DBGrid2, DBNavigator1, DBNavigator2,
                      Button1, Button2, B_MakePDF,    Button3};
  // Links each widget to the next one, so the eight entries need seven calls and the loop stops
  // one short of the end.
  for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);

  FormCreate();
}

TForm1::~TForm1() {
  FormDestroy();
}

// Every handler connected here runs inside Guarded, which is why the click methods let exceptions
// pass. The handler pointer is captured by value in the slot because the slot outlives this call.
void TForm1::Connect(QPushButton* button, void (TForm1::*handler)()) {
  connect(button, &QPushButton::clicked, this,
          [this, handler] { Guarded([&] { (this->*handler)(); }); });
}

// Keeps addresses, not copies, so all four objects must outlive their use by this window. Deleting
// a slip is routed to DeleteSlipClick, which asks first; the line navigator gets no such handler.
void TForm1::Link(TDataModule1& dataModule1, TForm3& form3, TForm4& form4, TF_RPT& fRpt) {
  DataModule1 = &dataModule1;
  Form3 = &form3;
  Form4 = &form4;
  F_RPT = &fRpt;
  export_ = std::make_unique<TSlipExport>(dataModule1, fRpt);
  DBGrid1->SetDataSource(&dataModule1.DS_T_伝票);
  DBGrid2->SetDataSource(&dataModule1.DS_T_明細);
  DBNavigator1->SetDataSource(&dataModule1.DS_T_伝票);
  DBNavigator1->OnDelete = [this] { DeleteSlipClick(); };
  DBNavigator2->SetDataSource(&dataModule1.DS_T_明細);
}

void TForm1::FormCreate() {
  FExeDir = exeDirOverride_.empty() ? platform::ExecutableDir() : exeDirOverride_;
  // Later code appends to this folder directly, so "/opt/app" becomes "/opt/app/".
  if (FExeDir.back() != u'/') FExeDir.push_back(u'/');
  // Randomize: the clock and the system's entropy both go into the seed.
  std::random_device device;
  auto ticks = static_cast<std::uint64_t>(
      std::chrono::high_resolution_clock::now().time_since_epoch().count());
  // seed_seq keeps only 32 bits of each value, so the tick count is passed as a low and a high
  // half.
  std::seed_seq seed{device(), static_cast<unsigned>(ticks), static_cast<unsigned>(ticks >> 32)};
  random_.seed(seed);
}

void TForm1::FormDestroy() {
  // Every exported file of this run and of earlier ones: the normal files
  // matching *.pdf (hidden files and folders are not listed), and what
  // killed exports left: temporaries whose writer is gone, and those of
  // earlier versions older than this process.
  fs::path folder = fs::path(platform::Utf16ToUtf8(FExeDir)) / "PDF_Files";
  platform::SweepStaleTemporaries(folder);
  // The paths are collected first and removed afterwards, because it is unspecified whether a
  // running directory iterator still sees entries that are deleted under it.
  std::vector<fs::path> files;
  std::error_code ec;
  // A missing folder sets ec at construction and the body never runs. The increment also reports
  // through ec, so a read error ends the loop without an exception leaving the destructor this
  // runs in.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    std::error_code typeError;
    if (!it->is_regular_file(typeError)) continue;
    // Must come before the hidden-name test below: these temporaries start with a dot and would be
    // skipped there.
    if (IsOldExportTemporary(name)) {
      std::error_code timeError;
      // On failure last_write_time returns the smallest possible time, which would pass as older
      // than the process. timeError is therefore checked after the call, and a file of unknown age
      // is kept.
      if (it->last_write_time(timeError) < processStart && !timeError) files.push_back(it->path());
      continue;
    }
    if (name.empty() || name[0] == '.' || !IsPdfName(name)) continue;
    files.push_back(it->path());
  }
  for (const fs::path& f : files) {
    std::error_code removeError;
    fs::remove(f, removeError);  // a file still held open elsewhere stays
  }
}

std::u16string TForm1::MakeFileName() {
  return NewExportFileName(FExeDir, random_);
}

void TForm1::DBGrid1DrawColumnCell(TDBGrid& sender, const QRect& rect, int dataCol,
                                   const TColumn& column, TGridDrawState state) {
  // Marks the whole current record: its focused cell in blue, its other cells in aqua. The brush
  // has to be set before the default drawing, which paints the cell; other rows keep the brush
  // they came with.
  if (sender.DrawingRow() == sender.CurrentRow()) {
    sender.Canvas().brushColor = (state & gdFocused) ? platform::clBlue : platform::clAqua;
  }
  sender.DefaultDrawColumnCell(rect, dataCol, column, state);
}

// Stores a pending edit or insert when the focus leaves the grid, so a slip is posted before the
// user goes on to its lines. In any other state, or with no source or data set, nothing happens.
void TForm1::DBGrid1Exit(TDBGrid& sender) {
  TDbDataSet* d = sender.DataSource() != nullptr ? sender.DataSource()->DataSet() : nullptr;
  if (d != nullptr &&
      (d->State() == TDataSetState::dsEdit || d->State() == TDataSetState::dsInsert)) {
    d->Post();
  }
}

void TForm1::DBGrid2Exit(TDBGrid& sender) {
  DBGrid1Exit(sender);
}

// The order of the tests matters: an empty table has nothing to delete, and an unposted slip is
// dropped without a question. Only a stored slip is asked about, with its number of lines.
void TForm1::DeleteSlipClick() {
  TDataModule1& m = *DataModule1;
  if (m.T_伝票.IsEmpty()) return;
  if (m.T_伝票.State() == TDataSetState::dsInsert) {
    m.DeleteSlip();  // a new slip not yet posted is dropped
    return;
  }
  // A date D and a customer ABC give "D ABC". Without a customer only the date remains, and
  // without a date the later trimmed() removes the leading space.
  QString what = Q(m.T_伝票年月日->AsString());
  if (QString customer = Q(m.T_伝票取引先LU->AsString()); !customer.isEmpty()) {
    what += QLatin1Char(' ') + customer;
  }
  // translate() fills in %n from the line count. The two-argument arg() then replaces %1 and %2 in
  // one pass, so a percent sign followed by a digit in a customer's name is not taken for a
  // placeholder.
  QString question =
      QCoreApplication::translate("Marquill", "Delete slip %1 (%2) and its %n line(s)?", nullptr,
                                  m.LinesOfCurrentSlip())
          .arg(Q(m.T_伝票伝票番号->AsString()), what.trimmed());
  if (AskToDelete(this, question)) m.DeleteSlip();
}

void TForm1::Button1Click() {
  Form3->exec();
}

void TForm1::Button2Click() {
  Form4->exec();
}

// Three sources are asked in turn: openViewer_ if it is not negative (1 means open), then the
// environment variable, which counts only when it is exactly "1", then the user's setting, which
// is true unless set.
bool TForm1::OpenViewer() const {
  if (openViewer_ >= 0) return openViewer_ == 1;
  if (const char* off = std::getenv("MARQUILL_NO_VIEWER");
      off != nullptr && std::string(off) == "1") {
    return false;
  }
  QSettings settings;
  return settings.value(QStringLiteral("export/openViewer"), true).toBool();
}

void TForm1::OpenFile(const std::string& fileName) {
  if (!OpenViewer()) return;
  // The viewer's result is not examined: a machine without one still has
  // the file.
  QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(fileName)));
}

// Called before each export, so a changed setting applies to the next one without a restart.
void TForm1::ApplyExportProfile() {
  // The setting "export/embedFonts" (false unless set) chooses the modern
  // profile, as --embed-fonts does on the command line.
  QSettings settings;
  const bool embed = settings.value(QStringLiteral("export/embedFonts"), false).toBool();
  export_->SetOutputProfile(embed ? pdf::opModern : pdf::opDefault);
}

// lastExportFile_ is set only after ExportSlip returns. If it throws, the previous name stays and
// no viewer is opened.
void TForm1::B_MakePDFClick() {
  ApplyExportProfile();
  std::string fileName = platform::Utf16ToUtf8(MakeFileName());
  export_->ExportSlip(DataModule1->T_伝票伝票番号->AsString(), fileName);
  lastExportFile_ = fileName;
  OpenFile(fileName);
}

// Runs the export on the interface thread and keeps the dialog alive from the progress callback. A
// cancelled or failed export leaves lastExportFile_ as it was.
void TForm1::Button3Click() {
  ApplyExportProfile();
  std::string fileName = platform::Utf16ToUtf8(MakeFileName());
  // The range 0 to 1 only stands in until the first callback brings the real total.
  QProgressDialog progress(Q(u"全伝票をPDFに出力しています…"), Q(u"キャンセル"), 0, 1, this);
  progress.setObjectName(QStringLiteral("ExportProgress"));
  progress.setWindowTitle(QStringLiteral("Form1"));
  progress.setWindowModality(Qt::WindowModal);
  // Zero shows the dialog without the usual delay. With closing and resetting switched off below,
  // it also stays up when the value reaches the maximum, until close() or the end of this method.
  progress.setMinimumDuration(0);
  progress.setAutoClose(false);
  progress.setAutoReset(false);
  progress.setValue(0);
  try {
    // A total of 0 becomes a maximum of 1, since a range of 0 to 0 would show a busy indicator.
    // The events are processed before wasCanceled() is read, so a click on the cancel button
    // counts at once; returning false asks the export to stop.
    export_->ExportAllSlips(fileName, [&](int done, int total) {
      progress.setMaximum(std::max(total, 1));
      progress.setValue(done);
      QApplication::processEvents();
      return !progress.wasCanceled();
    });
  } catch (const EExportCancelled&) {
    return;  // the user's choice: nothing was written
  }
  progress.close();
  lastExportFile_ = fileName;
  OpenFile(fileName);
}

}  // namespace marquill::app
