// Ours: TInvoicePanel: the main window's totals per rate, export layout choice and seller button.
#include "InvoicePanel.h"

#include <algorithm>

#include <QFileDialog>
#include <QHBoxLayout>
#include <QSettings>

#include "IssuerWindow.h"
#include "PaymentWindow.h"
#include "Schema.h"
#include "SellerQueries.h"
#include "SlipQueries.h"
#include "marquill/data/DataSet.h"
#include "marquill/qt/ErrorReport.h"
#include "marquill/qt/Forms.h"

namespace marquill::app {

TInvoicePanel::TInvoicePanel(TDataModule1& dataModule, QWidget* parent)
    : QWidget(parent), dataModule_(&dataModule) {
  setObjectName(QStringLiteral("InvoicePanel"));
  TotalsLabel = new QLabel(this);
  TotalsLabel->setObjectName(QStringLiteral("TotalsLabel"));
  LayoutBox = new QComboBox(this);
  LayoutBox->setObjectName(QStringLiteral("LayoutBox"));
  LayoutBox->addItem(Q(u"伝票で出力"), QStringLiteral("slip"));
  LayoutBox->addItem(Q(u"請求書で出力"), QStringLiteral("invoice"));
  LayoutBox->setToolTip(Q(u"PDFにするときの様式（伝票か適格請求書か）"));
  QSettings settings;
  LayoutBox->setCurrentIndex(
      settings.value(QStringLiteral("export/layout")).toString() == QStringLiteral("invoice") ? 1
                                                                                              : 0);
  connect(LayoutBox, &QComboBox::currentIndexChanged, this, [this] {
    QSettings().setValue(QStringLiteral("export/layout"), LayoutBox->currentData().toString());
  });
  IssuerButton = new QPushButton(Q(u"自社情報…"), this);
  IssuerButton->setObjectName(QStringLiteral("IssuerButton"));
  IssuerButton->setAutoDefault(false);
  connect(IssuerButton, &QPushButton::clicked, this, [this] {
    Guarded([this] {
      TIssuerWindow window(*dataModule_, this);
      window.exec();
      UpdateTotals();  // the rounding may have changed
    });
  });
  ArchiveButton = new QPushButton(Q(u"保管フォルダ…"), this);
  ArchiveButton->setObjectName(QStringLiteral("ArchiveButton"));
  ArchiveButton->setAutoDefault(false);
  auto showArchive = [this] {
    const auto folder = ArchiveFolder();
    ArchiveButton->setToolTip(folder ? Q(u"請求書を出力するたびにここにも保管します：") +
                                           QString::fromStdString(folder->string())
                                     : Q(u"請求書の保管フォルダ（未設定）"));
  };
  showArchive();
  connect(ArchiveButton, &QPushButton::clicked, this, [this, showArchive] {
    const QString chosen = QFileDialog::getExistingDirectory(
        this, Q(u"請求書の保管フォルダ"), QString(),
        QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    QSettings().setValue(QStringLiteral("export/archiveFolder"), chosen);
    showArchive();
  });
  // The billing cycle's windows: payments received, and the ledger and sales on screen.
  PaymentButton = new QPushButton(Q(u"入金…"), this);
  PaymentButton->setObjectName(QStringLiteral("PaymentButton"));
  PaymentButton->setAutoDefault(false);
  connect(PaymentButton, &QPushButton::clicked, this, [this] {
    Guarded([this] {
      TPaymentWindow window(*dataModule_, this);
      window.exec();
    });
  });
  LedgerButton = new QPushButton(Q(u"元帳・集計…"), this);
  LedgerButton->setObjectName(QStringLiteral("LedgerButton"));
  LedgerButton->setAutoDefault(false);
  connect(LedgerButton, &QPushButton::clicked, this, [this] {
    Guarded([this] {
      TBillingReportWindow window(*dataModule_, this);
      window.exec();
    });
  });
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(TotalsLabel, 1);
  layout->addWidget(LayoutBox);
  layout->addWidget(ArchiveButton);
  layout->addWidget(IssuerButton);
  layout->addWidget(PaymentButton);
  layout->addWidget(LedgerButton);
  // The totals follow the slip and its lines.
  // A failure to read them (the connection gone, say) only blanks the totals: the panel
  // must never break the edit that told it.
  auto update = [this] {
    try {
      UpdateTotals();
    } catch (const std::exception&) {
      totals_ = {};
      TotalsLabel->clear();
    }
  };
  // The data module may go before the window that holds this panel: a source that goes
  // away says so, and is then not let go again.
  subscriptions_.reserve(2);
  for (platform::TDataSource* source : {&dataModule.DS_T_伝票, &dataModule.DS_T_明細}) {
    const std::size_t index = subscriptions_.size();
    platform::TDataSourceObserver observer;
    observer.recordMoved = update;
    observer.stateChanged = update;
    // A value typed and not yet written changes what the note below says.
    observer.dataChanged = [update](platform::TField* field) {
      if (field != nullptr) update();
    };
    observer.detached = [this, index] { subscriptions_[index].attached = false; };
    subscriptions_.push_back({source, source->Subscribe(std::move(observer)), true});
  }
  UpdateTotals();
}

TInvoicePanel::~TInvoicePanel() {
  for (const TSubscription& s : subscriptions_) {
    if (s.attached) s.source->Unsubscribe(s.token);
  }
}

bool TInvoicePanel::InvoiceLayoutChosen() const {
  return LayoutBox->currentData().toString() == QStringLiteral("invoice");
}

bool ApplyDigitalInvoiceSettings(report::TPReport& report) {
  const bool pdfa = QSettings().value(QStringLiteral("export/pdfa"), false).toBool();
  report.SetPdfA(pdfa ? std::optional(TInvoiceExport::PdfAOptions()) : std::nullopt);
  return pdfa;
}

void ApplyDigitalInvoiceSettings(TInvoiceExport& exporter, const std::string& fileName) {
  if (!QSettings().value(QStringLiteral("export/einvoice"), false).toBool()) return;
  std::filesystem::path xml(fileName);
  xml.replace_extension(".xml");
  exporter.SetEInvoice(xml, std::nullopt);
  exporter.SetBuyerEndpoints([](std::int64_t customer) -> std::optional<TEndpoint> {
    const QString text =
        QSettings().value(QStringLiteral("einvoice/buyer/%1").arg(customer)).toString();
    if (text.isEmpty()) return std::nullopt;
    return ParseEndpoint(text.toStdU16String());
  });
}

std::optional<std::filesystem::path> TInvoicePanel::ArchiveFolder() const {
  const QString folder = QSettings().value(QStringLiteral("export/archiveFolder")).toString();
  if (folder.isEmpty()) return std::nullopt;
  return std::filesystem::path(folder.toStdString());
}

void TInvoicePanel::UpdateTotals() {
  totals_ = {};
  TDataModule1& m = *dataModule_;
  const std::optional<platform::TVariant> slip = m.CurrentSlipKey();
  if (!slip || NeedsUpgrade(m.Connection()) || m.Connection().InReadSnapshot()) {
    TotalsLabel->clear();
    return;
  }
  TTaxRounding rounding = TTaxRounding::trDown;
  if (const auto stored = seller_queries::SellerRounding(m.Connection())) {
    rounding = TaxRoundingFromText(*stored).value_or(rounding);
  }
  const std::vector<TInvoiceLine> lines = slip_queries::LineAmountsOf(m.Connection(), *slip);
  totals_ = ComputeInvoiceTotals(lines, rounding);
  // The totals are of what is stored. A line typed and not yet written is
  // not in them, and the label says so rather than showing them as the
  // slip's; on a connection inside a transaction this program did not begin
  // they would count what is not committed, and are not shown.
  if (m.Connection().EngineInTransaction() && !m.Connection().InTransaction()) {
    totals_ = {};
    TotalsLabel->setText(Q(u"合計を表示できません：確定していない書き込みがあります"));
    return;
  }
  const bool pending = m.SlipEditPending();
  auto yen = [](std::int64_t v) { return FormatYen(v) + u"円"; };
  // A rate the slip has no line at is left out (no "8%対象 0円" on a slip of
  // 10% goods only); a slip without lines shows its zero total.
  std::u16string text;
  for (int rate : {10, 8}) {
    const bool used = std::any_of(lines.begin(), lines.end(),
                                  [rate](const TInvoiceLine& l) { return l.rate == rate; });
    if (!used) continue;
    const TRateTotal t = totals_.Of(rate);
    text += std::u16string(rate == 10 ? u"10" : u"8") + u"%対象（税抜） " + yen(t.base) +
            u"（消費税 " + yen(t.tax) + u"）　";
  }
  TotalsLabel->setText(
      Q(text + u"合計 " + yen(totals_.total)) +
      (pending ? Q(u"（保存済みの分のみ・未保存の変更は含みません）") : QString()));
}

}  // namespace marquill::app
