// Ours: the designer's form image: a scan of the pre-printed form shown under the items so that
// they can be placed in its boxes; the designer's alone, kept per layout file in the settings.
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QPainter>
#include <QSettings>
#include <QUrl>
#include <QWidget>
#include <filesystem>

#include "Designer.h"
#include "DesignerInternal.h"
#include "marquill/report/PReport.h"

namespace marquill::app {

using namespace designer_detail;

namespace {

// The settings key of a layout file's form image: its absolute path, encoded so that its
// slashes do not make groups.
QString FormImageKey(const std::string& layoutFile) {
  std::error_code ignored;
  const std::filesystem::path absolute = std::filesystem::absolute(layoutFile, ignored);
  return QStringLiteral("designer/formImage/") +
         QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(absolute.native())));
}

}  // namespace

void TDesignerWindow::AddFormImageActions(QMenu& view) {
  view.addSeparator();
  QAction* choose = view.addAction(Tr("Form image..."));
  choose->setObjectName(QStringLiteral("FormImageAction"));
  connect(choose, &QAction::triggered, this, [this] {
    const QString chosen = QFileDialog::getOpenFileName(
        this, Tr("Scanned form image"),
        // The scans of a form are kept beside its layout more often than not.
        FFormImageFile.isEmpty() ? QFileInfo(QString::fromStdString(FileName())).absolutePath()
                                 : FFormImageFile,
        Tr("Images (*.png *.jpg *.jpeg *.bmp)"), nullptr, QFileDialog::DontUseNativeDialog);
    if (!chosen.isEmpty()) SetFormImage(chosen);
  });
  QAction* remove = view.addAction(Tr("Remove form image"));
  remove->setObjectName(QStringLiteral("NoFormImageAction"));
  connect(remove, &QAction::triggered, this, [this] { SetFormImage({}); });
}

bool TDesignerWindow::SetFormImage(const QString& imageFile) {
  const QString key = FormImageKey(FileName());
  if (imageFile.isEmpty()) {
    FFormImage = {};
    FFormImageFile.clear();
    QSettings().remove(key);
    if (QWidget* canvas = Canvas()) canvas->update();
    return true;
  }
  QImage image(imageFile);
  if (image.isNull()) {
    ShowStatus(Tr("Not an image: %1").arg(imageFile));
    return false;
  }
  FFormImage = image.convertToFormat(QImage::Format_RGB32);
  FFormImageFile = QFileInfo(imageFile).absoluteFilePath();
  QSettings().setValue(key, FFormImageFile);
  ShowStatus(Tr("Form image: %1").arg(FFormImageFile));
  if (QWidget* canvas = Canvas()) canvas->update();
  return true;
}

void TDesignerWindow::PaintFormImage(QPainter& painter) const {
  if (FFormImage.isNull()) return;
  // Multiplied over the page: white paper leaves the items as they are, the form's printed
  // lines show through. The scan covers the whole sheet, as a scanner lays a page of the
  // form.
  painter.save();
  painter.setCompositionMode(QPainter::CompositionMode_Multiply);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRectF(0, 0, Page().Width(), Page().Height()), FFormImage);
  painter.restore();
}

void TDesignerWindow::RestoreFormImage() {
  // The form this layout was last designed on, when it is still there.
  const QString kept = QSettings().value(FormImageKey(FileName())).toString();
  if (!kept.isEmpty() && QFileInfo::exists(kept)) SetFormImage(kept);
}

void TDesignerWindow::RememberFormImage() const {
  if (!FFormImageFile.isEmpty()) QSettings().setValue(FormImageKey(FileName()), FFormImageFile);
}

}  // namespace marquill::app
