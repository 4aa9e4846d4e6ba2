// Ours: the print window: the preview rendered from the PDF that prints, the system print dialog,
// form prints and the day's batch.
#include "PrintWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrintEngine>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "BillingQueries.h"
#include "SlipExport.h"
#include "SlipQueries.h"
#include "Unit2.h"
#include "Unprintable.h"
#include "marquill/platform/Text.h"

namespace marquill::app {

namespace {

// The size is passed along, so the view may be a slice without a terminating zero; string literals
// and stored UTF-16 texts both go through here.
QString Q(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// Runs pdftoppm and blocks the caller until it ends, for up to two minutes, then loads what it
// wrote. The folder has to be one kept for this purpose, since whatever it holds is deleted first
// and whatever it holds afterwards is taken for a page.
std::vector<QImage> RenderPdfPages(const std::filesystem::path& pdf,
                                   const std::filesystem::path& folder, int dpi) {
  // Leftover pages would be read as part of the new document: after a three-page preview, a
  // one-page one would still find pages 2 and 3 here.
  QDir(QString::fromStdString(folder.native())).removeRecursively();
  std::filesystem::create_directories(folder);
  QProcess render;
  // The arguments go as a list with no shell between, so paths with spaces need no quoting. The
  // last one is a prefix, to which pdftoppm adds the page number and the extension.
  render.start(
      QStringLiteral("pdftoppm"),
      {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi),
       QString::fromStdString(pdf.native()), QString::fromStdString((folder / "page").native())});
  // The wait gives false both when the program could not be started and when the time ran out; the
  // exit status then tells a crash from an ordinary end, and the code tells whether pdftoppm
  // itself reported failure.
  if (!render.waitForFinished(120000) || render.exitStatus() != QProcess::NormalExit ||
      render.exitCode() != 0) {
    // Two sources are joined because they cover different failures: the process error says why the
    // program did not run, its standard error what it disliked about the PDF.
    throw EPrintError("the preview could not be rendered (pdftoppm of poppler-utils): " +
                      render.errorString().toStdString() + " " +
                      QString::fromLocal8Bit(render.readAllStandardError()).toStdString());
  }
  std::vector<std::filesystem::path> files;
  // Directory order is unspecified, so the paths are gathered first and put in page order by the
  // sort below.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    files.push_back(entry.path());
  }
  // page-1.png ... page-10.png: pdftoppm pads the numbers to one width, so names sort.
  std::sort(files.begin(), files.end());
  std::vector<QImage> pages;
  // An image that cannot be read becomes a null QImage instead of an exception, so the count still
  // equals the number of files.
  for (const auto& file : files) pages.emplace_back(QString::fromStdString(file.native()));
  return pages;
}

// Turns the flat list name, value, name, value into pairs. For example InputSlot, Tray2, copies, 3
// yields the single pair InputSlot and Tray2. An engine that has nothing under the key gives an
// empty list and so no options.
std::vector<std::pair<std::string, std::string>> DialogJobOptions(QPrinter& printer) {
  // Qt's CUPS print engine keeps what its dialog's printer properties chose (the tray
  // as InputSlot, duplex, ...) as name/value pairs under its first custom key.
  const QStringList list = printer.printEngine()
                               ->property(static_cast<QPrintEngine::PrintEnginePropertyKey>(
                                   QPrintEngine::PPK_CustomBase))
                               .toStringList();
  std::vector<std::pair<std::string, std::string>> options;
  // Testing i + 1 keeps the value's index in range; a last name without a value is dropped.
  for (qsizetype i = 0; i + 1 < list.size(); i += 2) {
    const std::string name = list[i].toStdString();
    // Copies and pages are the job's own options; these the dialog chose as well.
    if (name == "copies" || name == "page-ranges" || name == "Collate" || name == "noCollate") {
      continue;
    }
    options.emplace_back(name, list[i + 1].toStdString());
  }
  return options;
}

// Builds the controls, connects them and renders the first preview. The data module is kept as a
// pointer and must outlive the window. The first Rebuild runs outside the guard used for the
// buttons, so what it throws reaches whoever constructs the window.
TPrintWindow::TPrintWindow(TDataModule1& dataModule, std::u16string slip, bool invoice,
                           QWidget* parent)
    : QDialog(parent), dm_(&dataModule), slip_(std::move(slip)), invoice_(invoice) {
  setObjectName(QStringLiteral("PrintWindow"));
  setWindowTitle(Q(u"印刷 — 伝票 ") + Q(slip_));
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  form_ = new QCheckBox(Q(u"プレ印刷用紙に印刷（データのみ）"), this);
  form_->setObjectName(QStringLiteral("FormBox"));
  form_->setToolTip(Q(u"用紙に印刷済みの枠や見出しを除き、プリンタの補正（mm）で位置を合わせます"));
  auto* print = new QPushButton(Q(u"印刷…"), this);
  print->setObjectName(QStringLiteral("PrintButton"));
  auto* day = new QPushButton(Q(u"この日の伝票をすべて印刷…"), this);
  day->setObjectName(QStringLiteral("PrintDayButton"));
  auto* close = new QPushButton(Q(u"閉じる"), this);
  close->setObjectName(QStringLiteral("CloseButton"));
  row->addWidget(form_);
  row->addStretch();
  row->addWidget(print);
  row->addWidget(day);
  row->addWidget(close);
  layout->addLayout(row);
  // A closing's summary invoices, by the closing date (the newest first).
  auto* billRow = new QHBoxLayout;
  closings_ = new QComboBox(this);
  closings_->setObjectName(QStringLiteral("ClosingBox"));
  closings_->setToolTip(
      Q(u"締日：その日に締めた取引先の請求書（見本）を取引先順に1部ずつ印刷します"));
  auto* closing = new QPushButton(Q(u"この締日の請求書をすべて印刷…"), this);
  closing->setObjectName(QStringLiteral("PrintClosingButton"));
  billRow->addStretch();
  billRow->addWidget(new QLabel(Q(u"締日"), this));
  billRow->addWidget(closings_);
  billRow->addWidget(closing);
  layout->addLayout(billRow);
  try {
    // Anything thrown from here to the end of the try block leaves the window usable for slips,
    // with the closing controls disabled below if no date was added.
    RequireBillingSchema(dm_->Connection());
    std::vector<std::u16string> dates;
    for (const TClosing& k : ReadClosings(dm_->Connection(), std::nullopt)) {
      // Comparing with just the last date kept drops repeats that stand next to each other, and
      // the reversed loop below puts the last one first. Both rely on the closes coming in
      // ascending date order: A, A, B becomes B, A in the box.
      if (dates.empty() || dates.back() != k.date) dates.push_back(k.date);
    }
    for (auto d = dates.rbegin(); d != dates.rend(); ++d) closings_->addItem(Q(*d));
  } catch (const std::exception&) {
    // A database without the billing tables has no closes to print.
  }
  // With no date to choose, the button stays off, so a click cannot start a closing batch with an
  // empty date.
  closing->setEnabled(closings_->count() > 0);
  closings_->setEnabled(closings_->count() > 0);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("PreviewArea"));
  auto* pagesWidget = new QWidget(scroll);
  pageBox_ = new QVBoxLayout(pagesWidget);
  scroll->setWidget(pagesWidget);
  // Lets the inner widget follow the size of its layout as Rebuild adds and removes page labels.
  scroll->setWidgetResizable(true);
  layout->addWidget(scroll, 1);
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("PrintStatus"));
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(status_);
  resize(660, 760);
  // Exceptions must not pass from a slot into Qt's event loop, so each action that can throw runs
  // inside this and its message goes to both the status line and a warning box.
  const auto guarded = [this](auto&& work) {
    try {
      work();
    } catch (const std::exception& e) {
      status_->setText(QString::fromUtf8(e.what()));
      QMessageBox::warning(this, windowTitle(), QString::fromUtf8(e.what()));
    }
  };
  connect(form_, &QCheckBox::toggled, this, [this, guarded] { guarded([this] { Rebuild(); }); });
  connect(print, &QPushButton::clicked, this,
          [this, guarded] { guarded([this] { PrintClicked(); }); });
  connect(day, &QPushButton::clicked, this,
          [this, guarded] { guarded([this] { PrintDayClicked(); }); });
  connect(closing, &QPushButton::clicked, this,
          [this, guarded] { guarded([this] { PrintClosingClicked(); }); });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  // Has to exist before Rebuild, which puts the PDF and the page images into its folder.
  scratch_ = std::make_unique<TPrintScratch>();
  Rebuild();
}

TPrintWindow::~TPrintWindow() = default;

// Makes the PDF again, renders it and replaces the page labels and the status text. Runs once at
// construction and again at each toggle of the form box, as a form is a different document.
void TPrintWindow::Rebuild() {
  TPrintRequest request;
  request.slip = slip_;
  request.invoice = invoice_;
  request.form = form_->isChecked();
  std::string printer;
  if (request.form) {
    // The calibration is the default printer's until the dialog names another.
    printer = TCupsClient().DefaultPrinter();
  }
  document_ = scratch_->Folder() / (request.form ? "form.pdf" : "print.pdf");
  const std::vector<std::string> unprintable =
      WritePrintDocument(*dm_, request, printer, document_);
  // The images get a subfolder of their own because RenderPdfPages empties the folder it is given;
  // the scratch folder itself would lose the PDF just written.
  pages_ = RenderPdfPages(document_, scratch_->Folder() / "preview", kPreviewDpi);
  // takeAt hands over the layout item without deleting it or its widget, so both are deleted here;
  // it returns null once the layout is empty.
  while (QLayoutItem* item = pageBox_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("PreviewPage%1").arg(i + 1));
    label->setPixmap(QPixmap::fromImage(pages_[i]));
    label->setFrameShape(QFrame::Box);
    pageBox_->addWidget(label, 0, Qt::AlignHCenter);
  }
  QString status = Q(u"%1 ページ").arg(pages_.size());
  // A character no font draws would be a blank or 〓 on paper: the preview says which.
  for (const std::string& w : unprintable) {
    status += QLatin1Char('\n') + QString::fromStdString(UnprintableInJapanese(w));
  }
  status_->setText(status);
}

// The QPrinter just carries the choices made in the dialog; nothing is painted on it. What is sent
// is the PDF file in document_.
void TPrintWindow::PrintClicked() {
  QPrinter printer;
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setFromTo(1, static_cast<int>(pages_.size()));
  QPrintDialog dialog(&printer, this);
  dialog.setObjectName(QStringLiteral("PrintDialog"));
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
  dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
  dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
  dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
  if (dialog.exec() != QDialog::Accepted) return;
  TPrintRequest request;
  request.printer = printer.printerName().toStdString();
  request.job.copies = std::max(1, printer.copyCount());
  // Pages 2 to 4 become "2-4"; without a chosen range the job's pages are left at their default.
  if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
    request.job.pages = std::to_string(printer.fromPage()) + "-" + std::to_string(printer.toPage());
  }
  request.job.extra = DialogJobOptions(printer);
  if (form_->isChecked()) {
    // A form prints through the chosen printer's own calibration.
    TPrintRequest form = request;
    form.slip = slip_;
    form.invoice = invoice_;
    form.form = true;
    // Overwrites the previewed file in place, so it must come before PrintFile. The page images on
    // screen are not rendered again.
    WritePrintDocument(*dm_, form, request.printer, document_);
  }
  status_->setText(Q(u"印刷しています…"));
  // Lets the status text be painted before PrintFile takes over this thread.
  QApplication::processEvents();
  lastJob_ = PrintFile(
      document_, "marquill slip " + platform::Utf16ToUtf8(slip_), request,
      [this](const TPrintJobResult& state) {
        status_->setText(
            QStringLiteral("job %1: %2").arg(state.id).arg(QString::fromStdString(state.state)));
        QApplication::processEvents();
      });
  status_->setText(Q(u"印刷しました（ジョブ %1）").arg(lastJob_.id));
}

void TPrintWindow::PrintDayClicked() {
  // The day of the slip shown.
  if (slip_.empty() || slip_.size() > 18 ||
      !std::all_of(slip_.begin(), slip_.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; })) {
    throw ESlipNotFound("伝票が選択されていません。 (no slip is selected)");
  }
  // The check above makes this conversion sure to succeed: digits alone, and at most 18 of them,
  // which fit a signed 64-bit number.
  const std::optional<double> date =
      slip_queries::SlipDate(dm_->Connection(), std::stoll(platform::Utf16ToUtf8(slip_)));
  if (!date) throw ESlipNotFound("the slip has no date");
  const std::vector<std::u16string> slips = SlipsOfDay(*dm_, *date);
  TPrintRequest request;
  request.invoice = invoice_;
  request.form = form_->isChecked();
  RunBatch(slips, request, Q(u"伝票"));
}

void TPrintWindow::PrintClosingClicked() {
  const std::u16string date = closings_->currentText().toStdU16String();
  const std::vector<std::u16string> bills = BillsOfClosingDate(*dm_, date);
  // The box is filled once, at construction, so a date in it may have no closes left by the time
  // the button is clicked.
  if (bills.empty()) {
    throw EBillingError("締日 " + platform::Utf16ToUtf8(date) + " の請求はありません");
  }
  TPrintRequest request;
  // Makes the batch take its items as closes instead of slip numbers.
  request.kind = TPrintRequest::pkBill;
  request.form = form_->isChecked();
  RunBatch(bills, request, Q(u"請求"));
}

// Shared by the day's slips and a closing date's invoices; `what` is the word for one item in the
// progress texts. The callback given to PrintBatch both reports progress and, by returning false,
// asks it to stop.
void TPrintWindow::RunBatch(const std::vector<std::u16string>& items, const TPrintRequest& request,
                            const QString& what) {
  QProgressDialog progress(what + Q(u"を印刷しています…"), Q(u"キャンセル"), 0,
                           static_cast<int>(items.size()), this);
  progress.setObjectName(QStringLiteral("PrintProgress"));
  // The callback handles events while the batch runs; blocking this window keeps its print buttons
  // from starting a second batch inside the first.
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(0);
  lastBatch_ =
      PrintBatch(*dm_, items, request, [&](int done, int total, const std::u16string& item) {
        // The label first: setValue of a modal progress dialog handles the events (a click
        // on Cancel among them) and should show which item is next meanwhile.
        if (!item.empty()) {
          // `done` counts finished items, so the one now starting is done + 1: with 2 of 5
          // finished the label reads 3 / 5.
          progress.setLabelText(Q(u"%1 %2 を印刷しています（%3 / %4）")
                                    .arg(what)
                                    .arg(Q(item))
                                    .arg(done + 1)
                                    .arg(total));
        }
        progress.setValue(done);
        QApplication::processEvents();
        return !progress.wasCanceled();
      });
  progress.close();
  const QString summary = QString::fromStdString(lastBatch_.Text());
  // The status line has room for the summary's first line; the message box shows all of it.
  status_->setText(summary.section(QLatin1Char('\n'), 0, 0));
  QMessageBox box(lastBatch_.Failed() == 0 ? QMessageBox::Information : QMessageBox::Warning,
                  windowTitle(), summary, QMessageBox::Ok, this);
  box.setObjectName(QStringLiteral("PrintSummary"));
  box.exec();
}

}  // namespace marquill::app
