// The Qt drawing surface: controls paint through a QPainter onto an image or a widget.
//
//   QImage image = RenderControl(page);              // a control tree as an image
//   image.save("page.png");
//
//   QImage image(600, 850, QImage::Format_RGB32);
//   TQtSurface surface(image);                       // paints into the image while it lives
//   PaintControl(page, surface);
//
//   void MyWidget::paintEvent(QPaintEvent*) {
//     QPainter painter(this);
//     TQtSurface surface(painter);
//     PaintControl(root, surface);
//   }
//   TControlView view(root); view.show();            // the same, repainted on Invalidate
//
// One control pixel is one device pixel; font sizes are points at 96 pixels per inch on every
// device, so a design view looks the same on an image and on a widget. Lines and shapes are
// drawn without antialiasing, so they fall on whole pixels. A font name that is not installed
// falls back: the Japanese Windows names ("ＭＳ ゴシック", "ＭＳ Ｐ明朝", "MS Gothic", ...) and
// any font asked for with SHIFTJIS_CHARSET to an installed Japanese font of the same kind
// (IPA Gothic / Mincho, proportional or not), other names to the desktop's stand-in ("Arial"
// to Nimbus Sans, say). Every font has a Japanese font behind it for characters it lacks, so
// Japanese text shows its glyphs, never empty boxes.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>

#include "marquill/platform/Controls.h"

namespace marquill::app {

class TQtSurface : public platform::TCanvasSurface {
 public:
  // Paints with `painter`, which must outlive the surface; its state is restored at the end.
  explicit TQtSurface(QPainter& painter);
  // Paints into `image` through a painter of its own, ended with the surface.
  explicit TQtSurface(QImage& image);
  ~TQtSurface() override;
  TQtSurface(const TQtSurface&) = delete;
  TQtSurface& operator=(const TQtSurface&) = delete;

  QPainter& Painter() { return *FPainter; }

 protected:
  void DeviceLine(platform::TPoint from, platform::TPoint to) override;
  void DeviceRectangle(const platform::TRect& rect) override;
  void DeviceFillRect(const platform::TRect& rect) override;
  void DeviceTextOut(platform::TPoint topLeft, std::u16string_view text) override;
  platform::TPoint DeviceTextExtent(std::u16string_view text) override;
  void DeviceClip(const platform::TRect* rect) override;
  void DeviceStretchDraw(const platform::TRect& rect, const platform::TBitmap& bitmap) override;

 private:
  void Prepare();
  const QFont& CurrentFont();

  std::unique_ptr<QPainter> FOwnedPainter;
  QPainter* FPainter;
  std::optional<platform::TFont> FFontFor;  // the font FFont was made from
  QFont FFont;
};

// The colour a control colour paints with (system colours resolved).
QColor ToQColor(platform::TColor color);
// The control colour of a Qt colour (red in the low byte).
platform::TColor FromQColor(const QColor& color);
// The families tried for a font, in order: the installed one asked for (or its Japanese
// stand-in), then Japanese fallbacks.
QStringList FontFamilies(std::u16string_view name, platform::TFontCharset charset);
// The Qt font for a control font: FontFamilies, the size as pixels at 96 per inch, the style.
QFont ToQFont(const platform::TFont& font);

// The control tree painted onto a new image of the control's size.
QImage RenderControl(platform::TControl& control);

// A widget showing a control tree (not owned; it must outlive the view), repainted whenever
// a control in it invalidates. It takes the control's size.
class TControlView : public QWidget {
 public:
  explicit TControlView(platform::TControl& control, QWidget* parent = nullptr);
  ~TControlView() override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  platform::TControl& FControl;
};

}  // namespace marquill::app
