// The slip system's unit Unit1, TForm1: the main window with the slip and line grids, the master
// windows' buttons, exports.
#include "Unit1.h"

#include <unistd.h>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "Designer.h"
#include "IssuedWindow.h"
#include "PrintWindow.h"
#include "SlipExport.h"
#include "U_RPT.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unprintable.h"
#include "marquill/data/TypedInput.h"
#include "marquill/platform/AtomicFile.h"
#include "marquill/platform/DateTime.h"
#include "marquill/platform/Paths.h"
#include "marquill/platform/Text.h"
#include "marquill/qt/Conflicts.h"
#include "marquill/qt/ErrorReport.h"
#include "marquill/qt/Forms.h"

namespace marquill::app {

using platform::TDataSetState;
namespace fs = std::filesystem;

namespace {
// Earlier versions wrote ".<name>.pdf.<number>.tmp" beside the export and
// left it when killed.
bool IsOldExportTemporary(const std::string& name) {
  static const std::regex pattern(R"(\..+\.[pP][dD][fF]\.[0-9]{1,9}\.tmp)");
  return std::regex_match(name, pattern);
}

// When this process started, near enough: no file older than this can be
// one it is still writing.
const fs::file_time_type processStart = fs::file_time_type::clock::now();

bool IsPdfName(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".pdf";
}

// The mark of the process that exported `file`: a file of the same name in
// ".PDF_Files.owners" beside PDF_Files (which holds only the exports).
fs::path ExportOwnerMarker(const fs::path& file) {
  return file.parent_path().parent_path() / ".PDF_Files.owners" / file.filename();
}

// The process number in a mark; 0 when it cannot be read.
long ReadOwner(const fs::path& marker) {
  std::FILE* f = std::fopen(marker.c_str(), "rb");
  if (f == nullptr) return 0;
  long pid = 0;
  if (std::fscanf(f, "%ld", &pid) != 1) pid = 0;
  std::fclose(f);
  return pid;
}

}  // namespace

TForm1::TForm1(std::u16string exeDir) : FExeDirOverride(std::move(exeDir)) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(Q(u"伝票入力"));
  setFont(UiFont());
  resize(529, 503);
  setMinimumSize(529, 503);

  DBGrid1 = new TDBGrid(this, {{u"伝票番号"}, {u"年月日"}, {u"取引先LU", 257}});
  DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
  DBGrid1->setGeometry(16, 40, 489, 130);
  DBGrid2 = new TDBGrid(
      this, {{u"伝票番号", 0, true}, {u"伝票明細ID"}, {u"商品LU"}, {u"価格", 64}, {u"数量"}});
  DBGrid2->setObjectName(QStringLiteral("DBGrid2"));
  DBGrid2->setGeometry(16, 215, 489, 242);
  // Enter after a line's last field begins the next line.
  DBGrid2->EnterAtRowEnd = TDBGrid::TEnterAtRowEnd::NewRecord;
  for (TDBGrid* grid : {DBGrid1, DBGrid2}) {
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
  // Printing on paper: Ctrl+P, or the window's context menu (the button rows are full).
  auto* print = new QAction(Q(u"印刷…"), this);
  print->setObjectName(QStringLiteral("PrintAction"));
  print->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
  print->setShortcutContext(Qt::WindowShortcut);
  print->setToolTip(Q(u"選択している伝票の印刷プレビューと印刷（プリンタ・部数・ページ・トレイ）"));
  connect(print, &QAction::triggered, this, [this] {
    try {
      auto* window = new TPrintWindow(*DataModule1, DataModule1->CurrentSlipNumber(),
                                      InvoiceLayoutChosen(), this);
      window->setAttribute(Qt::WA_DeleteOnClose);
      window->show();
    } catch (const std::exception& e) {
      QMessageBox::warning(this, windowTitle(), QString::fromUtf8(e.what()));
    }
  });
  addAction(print);
  // The layout designer on the slip layout the exports read: Ctrl+L, or the window's
  // context menu (the button rows are full).
  auto* design = new QAction(Q(u"レイアウトの編集…"), this);
  design->setObjectName(QStringLiteral("DesignLayoutAction"));
  design->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
  design->setShortcutContext(Qt::WindowShortcut);
  connect(design, &QAction::triggered, this, [this] {
    try {
      const std::string file = TF_RPT::DefaultLayoutFile();
      auto* designer = new TDesignerWindow(file, nullptr, BuiltInLayoutTextFor(file));
      designer->setAttribute(Qt::WA_DeleteOnClose);
      designer->show();
    } catch (const std::exception& e) {
      QMessageBox::warning(this, windowTitle(), QString::fromUtf8(e.what()));
    }
  });
  addAction(design);
  // The issued documents (search, open, reprint): Ctrl+I, or the context menu.
  auto* issued = new QAction(Q(u"発行済みの書類…"), this);
  issued->setObjectName(QStringLiteral("IssuedAction"));
  issued->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
  issued->setShortcutContext(Qt::WindowShortcut);
  connect(issued, &QAction::triggered, this, [this] {
    try {
      // A reprint is offered where the exports go.
      const QString exports = Q(ExeDir()) + QStringLiteral("PDF_Files");
      auto* window = new TIssuedWindow(
          *DataModule1, [this](const std::string& file) { OpenFile(file); },
          QDir(exports).exists() ? exports : QDir::homePath(), this);
      window->setAttribute(Qt::WA_DeleteOnClose);
      window->show();
    } catch (const std::exception& e) {
      QMessageBox::warning(this, windowTitle(), QString::fromUtf8(e.what()));
    }
  });
  addAction(issued);
  setContextMenuPolicy(Qt::ActionsContextMenu);

  B_SaveAs = makeButton("B_SaveAs", u"名前を付けてPDFに保存…", QRect(16, 458, 178, 23));
  B_SaveAs->setToolTip(Q(u"選択している伝票を、保存先とファイル名を選んでPDFに書き出します"));
  Connect(B_SaveAs, &TForm1::B_SaveAsClick);
  SlipFilter = new QLineEdit(this);
  SlipFilter->setObjectName(QStringLiteral("SlipFilter"));
  SlipFilter->setGeometry(16, 8, 264, 25);
  SlipFilter->setClearButtonEnabled(true);
  SlipFilter->setPlaceholderText(Q(u"絞り込み：取引先名・伝票番号・日付"));
  SlipFilter->setToolTip(
      Q(u"取引先名の一部、伝票番号、日付（2024/4/5）または期間（2024/4/1-2024/4/30）。"
        u"空白で区切るとすべてに合う伝票だけを表示します。\nCtrl+G：伝票番号へ移動"));
  FFilterTimer.setSingleShot(true);
  FFilterTimer.setInterval(300);
  connect(&FFilterTimer, &QTimer::timeout, this,
          [this] { Guarded([this] { ApplySlipFilter(); }); });
  connect(SlipFilter, &QLineEdit::textChanged, this, [this] { FFilterTimer.start(); });
  connect(SlipFilter, &QLineEdit::returnPressed, this,
          [this] { Guarded([this] { ApplySlipFilter(); }); });
  StatusLine = new QLabel(this);
  StatusLine->setObjectName(QStringLiteral("StatusLine"));
  StatusLine->setGeometry(16, 483, 489, 18);
  StatusLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
  PendingLine = new QLabel(this);
  PendingLine->setObjectName(QStringLiteral("PendingLine"));
  PendingLine->setGeometry(355, 483, 150, 18);
  PendingLine->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  PendingLine->setStyleSheet(QStringLiteral("color: #a04000; font-weight: bold;"));
  StatusLine->setGeometry(16, 483, 335, 18);
  SlipInfoLine = new QLabel(this);
  SlipInfoLine->setObjectName(QStringLiteral("SlipInfoLine"));
  SlipInfoLine->setGeometry(16, 196, 489, 18);
  SlipInfoLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* goTo = new QAction(Q(u"伝票番号へ移動"), this);
  goTo->setObjectName(QStringLiteral("GoToSlipAction"));
  goTo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
  goTo->setShortcutContext(Qt::WindowShortcut);
  connect(goTo, &QAction::triggered, this, [this] { Guarded([this] { GoToSlip(); }); });
  addAction(goTo);

  B_Invoice = makeButton("B_Invoice", u"請求書…", QRect(200, 458, 106, 23));
  B_Invoice->setToolTip(Q(u"選択している伝票の税率ごとの合計、請求書での出力、自社情報"));
  Connect(B_Invoice, &TForm1::B_InvoiceClick);

  QWidget* order[] = {DBGrid1,   DBGrid2, DBNavigator1, DBNavigator2, Button1,   Button2,
                      B_MakePDF, Button3, B_SaveAs,     B_Invoice,    SlipFilter};
  for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
  DBGrid1->setFocus();

  // The slips take a third of what the window gains in height, the lines
  // the rest; buttons keep to their corners.
  using S = TAnchors::TShare;
  constexpr double third = 1.0 / 3;
  FAnchors.Add(SlipFilter, S{0, 1, 0, 0});
  FAnchors.Add(Button1, S{1, 0, 0, 0});
  FAnchors.Add(Button2, S{1, 0, 0, 0});
  FAnchors.Add(DBGrid1, S{0, 1, 0, third});
  FAnchors.Add(B_MakePDF, S{0, 0, third, 0});
  FAnchors.Add(Button3, S{0, 0, third, 0});
  FAnchors.Add(DBNavigator1, S{1, 0, third, 0});
  FAnchors.Add(SlipInfoLine, S{0, 1, third, 0});
  FAnchors.Add(DBGrid2, S{0, 1, third, 1 - third});
  FAnchors.Add(DBNavigator2, S{1, 0, 1, 0});
  FAnchors.Add(B_SaveAs, S{0, 0, 1, 0});
  FAnchors.Add(StatusLine, S{0, 1, 1, 0});
  FAnchors.Add(PendingLine, S{1, 0, 1, 0});
  FAnchors.Add(B_Invoice, S{0, 0, 1, 0});

  FormCreate();
}

TForm1::~TForm1() {
  for (const TSubscription& s : FSubscriptions) {
    if (s.attached) s.source->Unsubscribe(s.token);
  }
  FormDestroy();
}

std::vector<platform::TDbDataSet*> TForm1::EditableDataSets() const {
  if (DataModule1 == nullptr) return {};
  // The data module is going (it goes before this window): nothing to ask.
  // A dataset that is being destroyed has left its source already; asking
  // the others then would reach members of a half-destroyed data module.
  for (const TSubscription& s : FSubscriptions) {
    if (!s.attached || s.source->DataSet() == nullptr) return {};
  }
  return {&DataModule1->TM_取引先, &DataModule1->TM_商品, &DataModule1->T_伝票,
          &DataModule1->T_明細};
}

int TForm1::PendingChangeCount() const {
  int n = 0;
  for (platform::TDbDataSet* d : EditableDataSets()) {
    bool editing = d->State() == TDataSetState::dsEdit || d->State() == TDataSetState::dsInsert;
    if (d->Active() && editing && d->Modified()) ++n;
  }
  for (TDBGrid* grid : {DBGrid1, DBGrid2}) {
    // A refused value typed in a cell is a change the dataset does not hold.
    TDbDataSet* d = grid->DataSource() != nullptr ? grid->DataSource()->DataSet() : nullptr;
    bool heldByDataSet = d != nullptr && d->Modified();
    if (grid->HasPendingEdit() && !heldByDataSet) ++n;
  }
  return n;
}

void TForm1::UpdatePendingLine() {
  const int n = PendingChangeCount();
  PendingLine->setText(n > 0 ? QStringLiteral("未保存の変更 %1 件").arg(n) : QString());
  PendingLine->setToolTip(n > 0 ? Q(u"まだデータベースに書き込まれていない変更があります。"
                                    u"行を移るか ✓ を押すと保存します。")
                                : QString());
}

void TForm1::closeEvent(QCloseEvent* event) {
  // What is being typed is part of what is pending; a refused value stays
  // in its cell (and is counted).
  for (TDBGrid* grid : {DBGrid1, DBGrid2}) grid->CommitEdit();
  const int n = PendingChangeCount();
  if (n == 0) {
    QWidget::closeEvent(event);
    return;
  }
  const TPendingAnswer answer = AskAboutPending(
      this, n,
      Q(u"保存：変更をデータベースに書き込んでから閉じます。\n破棄：変更を捨てて閉じます。\n"
        u"キャンセル：閉じずに戻ります。"));
  if (answer == TPendingAnswer::paCancel) {
    event->ignore();
    return;
  }
  if (answer == TPendingAnswer::paDiscard) {
    for (TDBGrid* grid : {DBGrid1, DBGrid2}) grid->DiscardEdit();
    for (platform::TDbDataSet* d : EditableDataSets()) {
      if (d->Active()) Guarded([d] { d->Cancel(); });
    }
    UpdatePendingLine();
    QWidget::closeEvent(event);
    return;
  }
  for (TDBGrid* grid : {DBGrid1, DBGrid2}) {
    if (grid->HasPendingEdit() && !grid->CommitEdit()) {
      event->ignore();  // the refused value is said again, and stays to be corrected
      return;
    }
  }
  for (platform::TDbDataSet* d : EditableDataSets()) {
    bool editing = d->State() == TDataSetState::dsEdit || d->State() == TDataSetState::dsInsert;
    if (!d->Active() || !editing) continue;
    // Saving reports its failure (a conflict asks what to do); the window stays.
    if (!Guarded([d] { d->CheckBrowseMode(); }) || d->State() != TDataSetState::dsBrowse) {
      event->ignore();
      UpdatePendingLine();
      return;
    }
  }
  UpdatePendingLine();
  QWidget::closeEvent(event);
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FAnchors.Apply(size());
}

void TForm1::Connect(QPushButton* button, void (TForm1::*handler)()) {
  connect(button, &QPushButton::clicked, this,
          [this, handler] { Guarded([&] { (this->*handler)(); }); });
}

void TForm1::Link(TDataModule1& dataModule1, TForm3& form3, TForm4& form4, TF_RPT& fRpt) {
  DataModule1 = &dataModule1;
  Form3 = &form3;
  Form4 = &form4;
  F_RPT = &fRpt;
  FExport = std::make_unique<TSlipExport>(dataModule1, fRpt);
  DBGrid1->SetDataSource(&dataModule1.DS_T_伝票);
  DBGrid2->SetDataSource(&dataModule1.DS_T_明細);
  DBNavigator1->SetDataSource(&dataModule1.DS_T_伝票);
  DBNavigator1->OnDelete = [this] { DeleteSlipClick(); };
  DBNavigator2->SetDataSource(&dataModule1.DS_T_明細);
  DBNavigator2->OnDelete = [this] { DeleteLineClick(); };
  AddRefreshAction(this, [&dataModule1] { dataModule1.RefreshAll(); });
  // The pending marker follows every dataset a window edits.
  for (platform::TDataSource* source : {&dataModule1.DS_T_伝票, &dataModule1.DS_T_明細,
                                        &dataModule1.DS_TM_取引先, &dataModule1.DS_TM_商品}) {
    const std::size_t index = FSubscriptions.size();
    platform::TDataSourceObserver observer;
    observer.dataChanged = [this](TField*) {
      UpdatePendingLine();
      UpdateSlipInfo();
    };
    observer.stateChanged = [this] {
      UpdatePendingLine();
      UpdateSlipInfo();
    };
    observer.recordMoved = [this] { UpdateSlipInfo(); };
    observer.detached = [this, index] { FSubscriptions[index].attached = false; };
    FSubscriptions.push_back({source, 0, true});
    FSubscriptions.back().token = source->Subscribe(std::move(observer));
  }
  UpdatePendingLine();
  UpdateSlipInfo();
}

void TForm1::FormCreate() {
  FExeDir = FExeDirOverride.empty() ? platform::ExecutableDir() : FExeDirOverride;
  if (FExeDir.back() != u'/') FExeDir.push_back(u'/');
  // Randomize: the clock and the system's entropy both go into the seed.
  std::random_device device;
  auto ticks = static_cast<std::uint64_t>(
      std::chrono::high_resolution_clock::now().time_since_epoch().count());
  std::seed_seq seed{device(), static_cast<unsigned>(ticks), static_cast<unsigned>(ticks >> 32)};
  FRandom.seed(seed);
}

void TForm1::FormDestroy() {
  // The files this process exported, and those of processes that have
  // ended: every export is marked with its process (".NAME.owner" holding
  // the process number), so that closing one window application never
  // deletes the files another one still shows. A file without a mark is an
  // earlier version's and goes as it always did; so do the temporaries that
  // killed exports left (those whose writer is gone, and those of earlier
  // versions older than this process). Hidden files and folders stay.
  fs::path folder = fs::path(platform::Utf16ToUtf8(FExeDir)) / "PDF_Files";
  platform::SweepStaleTemporaries(folder);
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    std::error_code typeError;
    if (!it->is_regular_file(typeError)) continue;
    if (IsOldExportTemporary(name)) {
      std::error_code timeError;
      if (it->last_write_time(timeError) < processStart && !timeError) files.push_back(it->path());
      continue;
    }
    if (name.empty() || name[0] == '.' || !IsPdfName(name)) continue;
    const fs::path marker = ExportOwnerMarker(it->path());
    std::error_code markerError;
    if (fs::exists(marker, markerError)) {
      const long owner = ReadOwner(marker);
      if (owner != static_cast<long>(::getpid()) && !platform::WriterIsGone(owner, marker)) {
        continue;  // another application's, still running
      }
      files.push_back(marker);
    }
    files.push_back(it->path());
  }
  // Marks whose file is gone already (removed by hand, or never written).
  const fs::path marks = fs::path(platform::Utf16ToUtf8(FExeDir)) / ".PDF_Files.owners";
  for (fs::directory_iterator it(marks, ec), end; !ec && it != end; it.increment(ec)) {
    const long owner = ReadOwner(it->path());
    std::error_code e;
    if (!fs::exists(folder / it->path().filename(), e) &&
        (owner == static_cast<long>(::getpid()) || platform::WriterIsGone(owner, it->path()))) {
      files.push_back(it->path());
    }
  }
  for (const fs::path& f : files) {
    std::error_code removeError;
    fs::remove(f, removeError);  // a file still held open elsewhere stays
  }
  std::error_code removeError;
  fs::remove(marks, removeError);  // only when no other process's mark is left
}

std::u16string TForm1::MakeFileName() {
  std::u16string name = NewExportFileName(FExeDir, FRandom);
  // Marked as this process's before it is written, so that no other
  // application closing meanwhile takes it for a leftover.
  const fs::path file(platform::Utf16ToUtf8(name));
  fs::create_directories(ExportOwnerMarker(file).parent_path());
  platform::WriteFileAtomically(ExportOwnerMarker(file), std::to_string(::getpid()));
  return name;
}

void TForm1::DBGrid1DrawColumnCell(TDBGrid& sender, const QRect& rect, int dataCol,
                                   const TColumn& column, TGridDrawState state) {
  if (sender.DrawingRow() == sender.CurrentRow()) {
    sender.Canvas().brushColor = (state & gdFocused) ? platform::clBlue : platform::clAqua;
  }
  sender.DefaultDrawColumnCell(rect, dataCol, column, state);
}

void TForm1::DBGrid1Exit(TDBGrid& sender) {
  SavePendingRow(sender);
}

void TForm1::SavePendingRow(TDBGrid& grid) {
  TDbDataSet* d = grid.DataSource() != nullptr ? grid.DataSource()->DataSet() : nullptr;
  if (d != nullptr &&
      (d->State() == TDataSetState::dsEdit || d->State() == TDataSetState::dsInsert)) {
    // A new line nobody typed into (Enter after the last line begins one)
    // is dropped, not written empty.
    if (d->State() == TDataSetState::dsInsert && !d->Modified()) {
      d->Cancel();
    } else {
      d->Post();
    }
  }
}

void TForm1::DBGrid2Exit(TDBGrid& sender) {
  SavePendingRow(sender);
}

void TForm1::DeleteSlipClick() {
  TDataModule1& m = *DataModule1;
  if (m.T_伝票.IsEmpty()) return;
  if (m.T_伝票.State() == TDataSetState::dsInsert) {
    m.DeleteSlip();  // a new slip not yet posted is dropped
    return;
  }
  QString what = Q(m.CurrentSlipDate());
  if (QString customer = Q(m.CurrentSlipCustomerName()); !customer.isEmpty()) {
    what += QLatin1Char(' ') + customer;
  }
  QString question =
      QCoreApplication::translate("Marquill", "Delete slip %1 (%2) and its %n line(s)?", nullptr,
                                  m.LinesOfCurrentSlip())
          .arg(Q(m.CurrentSlipNumber()), what.trimmed());
  if (AskToDelete(this, question)) m.DeleteSlip();
}

void TForm1::DeleteLineClick() {
  TDataModule1& m = *DataModule1;
  TDbTable& lines = m.T_明細;
  if (lines.IsEmpty()) return;
  if (lines.State() == TDataSetState::dsInsert) {
    lines.Delete();  // a new line not yet posted is dropped
    return;
  }
  // The line as the clerk knows it: its product and quantity.
  QString product = Q(m.T_明細商品LU->AsString());
  if (product.isEmpty()) product = Q(u"（商品なし）");
  const QString question =
      QCoreApplication::translate("Marquill", "Delete the line \"%1\", quantity %2?")
          .arg(product, Q(m.T_明細数量->AsString()));
  if (AskToDelete(this, question)) lines.Delete();
}

void TForm1::Button1Click() {
  OpenCustomers();
}

void TForm1::Button2Click() {
  OpenProducts();
}

void TForm1::OpenCustomers() {
  Form3->exec();
}

void TForm1::OpenProducts() {
  Form4->exec();
}

bool TForm1::OpenViewer() const {
  if (FOpenViewer >= 0) return FOpenViewer == 1;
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

void TForm1::Exported(const std::string& fileName, const std::vector<std::string>& warnings) {
  FLastExportFile = fileName;
  // Where the file went, whether a viewer opens or not.
  QString path = QDir::toNativeSeparators(QString::fromStdString(fileName));
  StatusLine->setText(Q(u"PDFを保存しました：") + path);
  StatusLine->setToolTip(path);
  if (!warnings.empty()) {
    // What the file lacks (a character no font draws) is said, never left to be found on
    // paper: the sentences in Japanese, the English ones are the command line's.
    QStringList said;
    for (const std::string& w : warnings) {
      said << QString::fromStdString(UnprintableInJapanese(w));
    }
    StatusLine->setText(StatusLine->text() + Q(u"（注意 %1 件）").arg(said.size()));
    StatusLine->setToolTip(path + QLatin1Char('\n') + said.join(QLatin1Char('\n')));
    QMessageBox box(
        QMessageBox::Warning, windowTitle(),
        Q(u"PDFを保存しましたが、印字できない文字があります。\n\n") + said.join(QLatin1Char('\n')),
        QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("UnprintableBox"));
    box.exec();
  }
  OpenFile(fileName);
}

void TForm1::ApplyExportProfile() {
  // The setting "export/embedFonts" (false unless set) chooses the modern
  // profile, as --embed-fonts does on the command line.
  QSettings settings;
  const bool embed = settings.value(QStringLiteral("export/embedFonts"), false).toBool();
  FExport->SetOutputProfile(embed ? pdf::opModern : pdf::opDefault);
}

void TForm1::B_MakePDFClick() {
  ApplyExportProfile();
  std::string fileName = platform::Utf16ToUtf8(MakeFileName());
  if (InvoiceLayoutChosen()) {
    std::u16string number = DataModule1->CurrentSlipNumber();
    if (number.empty()) throw ESlipNotFound("伝票が選択されていません。 (no slip is selected)");
    Exported(fileName, ExportInvoice(number, fileName));
  } else {
    FExport->ExportSlip(DataModule1->CurrentSlipNumber(), fileName);
    Exported(fileName, FExport->Unprintable());
  }
}

bool TForm1::InvoiceLayoutChosen() const {
  return QSettings().value(QStringLiteral("export/layout")).toString() == QStringLiteral("invoice");
}

std::vector<std::string> TForm1::ExportInvoice(const std::u16string& number,
                                               const std::string& fileName) {
  if (!FInvoiceLayout) {
    FInvoiceLayout = TF_Invoice::Load(TF_Invoice::DefaultLayoutFile(),
                                      [](const std::exception& e) { ReportError(e); });
  }
  QSettings settings;
  const bool pdfa = ApplyDigitalInvoiceSettings(*FInvoiceLayout->PReport1);
  FInvoiceLayout->PReport1->SetOutputProfile(
      pdfa || settings.value(QStringLiteral("export/embedFonts"), false).toBool() ? pdf::opModern
                                                                                  : pdf::opDefault);
  std::optional<std::filesystem::path> archive;
  const QString folder = settings.value(QStringLiteral("export/archiveFolder")).toString();
  if (!folder.isEmpty()) archive = std::filesystem::path(QFile::encodeName(folder).toStdString());
  TInvoiceExport exporter(*DataModule1, *FInvoiceLayout);
  exporter.SetOutputOptions(ExportOutputOptions(*DataModule1, false));
  if (!number.empty()) ApplyDigitalInvoiceSettings(exporter, fileName);
  if (number.empty()) {
    // Every slip at once is a draft (見本): issuing is one slip's invoice at a time.
    exporter.ExportAllSlips(fileName, archive);
  } else {
    // The invoice of the selected slip is issued: numbered, recorded in the ledger and
    // kept in the archive folder when one is set. A slip issued unchanged is refused
    // with its number (reprint gives that document again).
    exporter.IssueSlip(number, fileName, archive);
  }
  return exporter.Unprintable();
}

void TForm1::B_InvoiceClick() {
  if (FInvoiceWindow == nullptr) {
    FInvoiceWindow = new QDialog(this, Qt::Tool);
    FInvoiceWindow->setObjectName(QStringLiteral("InvoiceWindow"));
    FInvoiceWindow->setWindowTitle(Q(u"請求書"));
    FInvoicePanel = new TInvoicePanel(*DataModule1, FInvoiceWindow);
    auto* layout = new QVBoxLayout(FInvoiceWindow);
    layout->addWidget(FInvoicePanel);
    FInvoiceWindow->resize(720, FInvoiceWindow->sizeHint().height());
  }
  FInvoicePanel->UpdateTotals();
  FInvoiceWindow->show();
  FInvoiceWindow->raise();
}

void TForm1::B_SaveAsClick() {
  std::u16string number = DataModule1->CurrentSlipNumber();
  if (number.empty()) throw ESlipNotFound("伝票が選択されていません。 (no slip is selected)");
  if (FSaveAsDir.isEmpty()) {
    FSaveAsDir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  }
  QFileDialog dialog(this, Q(u"名前を付けてPDFに保存"));
  dialog.setObjectName(QStringLiteral("SaveSlipAs"));
  // Qt's own dialog: the same on every desktop, and it asks before
  // replacing a file.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(Q(u"PDF (*.pdf)"));
  dialog.setDefaultSuffix(QStringLiteral("pdf"));
  dialog.setDirectory(FSaveAsDir);
  dialog.selectFile(Q(u"伝票") + Q(number) + QStringLiteral(".pdf"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  QString chosen = dialog.selectedFiles().front();
  FSaveAsDir = QFileInfo(chosen).absolutePath();
  std::string fileName = QFile::encodeName(chosen).toStdString();
  ApplyExportProfile();
  FExport->ExportSlip(number, fileName);
  Exported(fileName, FExport->Unprintable());
}

void TForm1::Button3Click() {
  ExportAllSlipsToPdf();
}

void TForm1::ExportAllSlipsToPdf() {
  ApplyExportProfile();
  std::string fileName = platform::Utf16ToUtf8(MakeFileName());
  QProgressDialog progress(Q(u"全伝票をPDFに出力しています…"), Q(u"キャンセル"), 0, 1, this);
  progress.setObjectName(QStringLiteral("ExportProgress"));
  progress.setWindowTitle(windowTitle());
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(0);
  progress.setAutoClose(false);
  progress.setAutoReset(false);
  progress.setValue(0);
  try {
    if (InvoiceLayoutChosen()) {
      const std::vector<std::string> warnings = ExportInvoice({}, fileName);
      progress.close();
      Exported(fileName, warnings);
      return;
    }
    FExport->ExportAllSlips(fileName, [&](int done, int total) {
      progress.setMaximum(std::max(total, 1));
      progress.setValue(done);
      QApplication::processEvents();
      return !progress.wasCanceled();
    });
  } catch (const EExportCancelled&) {
    return;  // the user's choice: nothing was written
  }
  progress.close();
  Exported(fileName, FExport->Unprintable());
}

}  // namespace marquill::app
