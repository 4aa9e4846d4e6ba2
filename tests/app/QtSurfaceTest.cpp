// Tests of the Qt drawing surface on real images.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <memory>
#include "QtTestApplication.h"

#include "marquill/platform/Controls.h"
#include "marquill/qt/QtSurface.h"
#include "support/TestSupport.h"

namespace marquill::app {
namespace {

using namespace platform;

[[maybe_unused]] ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new test::QtTestApplication);

QRgb Rgb(TColor c) {
  return ToQColor(c).rgb();
}

QImage WhiteImage(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::white);
  return image;
}

TEST(QtSurface, LinesRectanglesFillsAndClipsFallOnTheirPixels) {
  QImage image = WhiteImage(200, 120);
  {
    TQtSurface s(image);
    s.Pen() = {clRed, psSolid, 1};
    s.MoveTo(10, 10);
    s.LineTo(50, 10);
    s.MoveTo(5, 20);
    s.LineTo(5, 60);
    s.Pen() = {clBlack, psSolid, 0};
    s.Brush() = {clYellow, bsSolid};
    s.Rectangle(60, 10, 100, 40);
    s.Brush() = {clBlue, bsSolid};
    s.FillRect({110, 10, 130, 30});
    s.Pen() = {clGreen, psDot, 1};
    s.MoveTo(10, 80);
    s.LineTo(110, 80);
    s.SetOrigin({140, 50});
    s.SetClipRect({0, 0, 10, 10});
    s.Brush() = {clAqua, bsSolid};
    s.FillRect({-5, -5, 20, 20});
    s.ClearClipRect();
    s.SetOrigin({0, 0});
    s.Pen() = {clNavy, psSolid, 1};
    s.Brush().Style = bsClear;
    s.Rectangle(150, 90, 151, 100);  // one pixel wide
  }
  image.save(QString::fromStdString(test::OutputDir("QtSurfaceShapes") + "/shapes.png"));

  struct Pixel {
    int x, y;
    TColor color;
  } expected[] = {
      {10, 10, clRed},    {49, 10, clRed},     {50, 10, clWhite},  {9, 10, clWhite},
      {5, 20, clRed},     {5, 59, clRed},      {5, 60, clWhite},   {60, 10, clBlack},
      {99, 10, clBlack},  {99, 39, clBlack},   {60, 39, clBlack},  {100, 40, clWhite},
      {100, 10, clWhite}, {80, 25, clYellow},  {61, 11, clYellow}, {110, 10, clBlue},
      {129, 29, clBlue},  {130, 30, clWhite},  {140, 50, clAqua},  {149, 59, clAqua},
      {150, 55, clWhite}, {139, 55, clWhite},  {150, 90, clNavy},  {150, 99, clNavy},
      {151, 95, clWhite}, {150, 100, clWhite},
  };
  for (const Pixel& p : expected) {
    EXPECT_EQ(image.pixel(p.x, p.y), Rgb(p.color)) << p.x << "," << p.y;
  }
  int green = 0;
  for (int x = 10; x < 110; ++x) green += image.pixel(x, 80) == Rgb(clGreen);
  EXPECT_GT(green, 10);  // dotted: ink with gaps
  EXPECT_LT(green, 90);
  EXPECT_EQ(image.pixel(110, 80), Rgb(clWhite));
}

// How many pixels of a glyph image are not white.
int Ink(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) != qRgb(255, 255, 255);
  }
  return n;
}

TEST(QtSurface, JapaneseFontNamesFallBackToAnInstalledJapaneseFont) {
  const std::u16string text = u"伝票番号：日本語の明細 ABC 123";
  const std::u16string names[] = {u"ＭＳ ゴシック", u"ＭＳ Ｐゴシック", u"ＭＳ 明朝",
                                  u"ＭＳ Ｐ明朝", u"Arial"};
  QImage sheet = WhiteImage(460, 40 * 5);
  {
    TQtSurface s(sheet);
    int y = 4;
    for (const std::u16string& name : names) {
      TFont font;
      font.Name = name;
      font.Charset = name == u"Arial" ? ANSI_CHARSET : SHIFTJIS_CHARSET;
      font.Size = 15;  // 20 pixels
      font.Color = clBlack;
      s.SetFont(font);
      s.Brush().Style = bsClear;
      s.TextOut(4, y, text);
      y += 40;

      // The family chosen is a real, installed one that writes Japanese.
      const QStringList families = FontFamilies(name, font.Charset);
      ASSERT_FALSE(families.isEmpty());
      // For a Latin font, the Japanese one behind it.
      QString japanese = families.first();
      if (name == u"Arial") {
        EXPECT_FALSE(
            QFontDatabase::writingSystems(families.first()).contains(QFontDatabase::Japanese))
            << "Latin text in a Latin face: " << families.first().toStdString();
        for (const QString& f : families) {
          if (QFontDatabase::writingSystems(f).contains(QFontDatabase::Japanese)) japanese = f;
        }
      }
      EXPECT_TRUE(QFontDatabase::hasFamily(japanese)) << japanese.toStdString();
      EXPECT_TRUE(QFontDatabase::writingSystems(japanese).contains(QFontDatabase::Japanese))
          << japanese.toStdString();
      if (name == u"ＭＳ ゴシック") {
        EXPECT_EQ(QFontInfo(ToQFont(font)).family(), japanese);
        EXPECT_EQ(s.TextWidth(u"伝票"), 40);  // full-width glyphs of one em each
      }
    }
  }
  sheet.save(QString::fromStdString(test::OutputDir("QtSurfaceJapanese") + "/japanese.png"));

  // Real glyphs: each character has ink and looks unlike the others (missing glyphs would
  // all be the same empty box).
  TFont gothic;
  gothic.Name = u"ＭＳ ゴシック";
  gothic.Charset = SHIFTJIS_CHARSET;
  gothic.Size = 15;
  gothic.Color = clBlack;
  std::vector<QImage> glyphs;
  for (char16_t c : std::u16string(u"伝票番号日本")) {
    QImage glyph = WhiteImage(24, 24);
    {
      TQtSurface s(glyph);
      s.SetFont(gothic);
      s.TextOut(2, 2, std::u16string(1, c));
    }
    EXPECT_GT(Ink(glyph), 20);
    for (const QImage& other : glyphs) EXPECT_NE(glyph, other);
    glyphs.push_back(glyph);
  }
}

// Controls for the widget test: a white panel with a dotted green frame and its caption,
// and a shape with a frame and a diagonal.
class TDemoPanel : public TCustomPanel {
 public:
  TDemoPanel() {
    SetBevelOuter(bvNone);
    SetColor(clWhite);
  }
  void Paint(TCanvasSurface& s) override {
    TCustomPanel::Paint(s);
    s.Pen() = {clGreen, psDot, 1};
    s.Brush().Style = bsClear;
    s.Rectangle(0, 0, Width(), Height());
  }
};

class TDemoShape : public TGraphicControl {
 public:
  void Paint(TCanvasSurface& s) override {
    s.Pen() = {clBlue, psSolid, 2};
    s.Brush() = {clSilver, bsSolid};
    s.Rectangle(0, 0, Width(), Height());
    s.Pen() = {clRed, psSolid, 1};
    s.MoveTo(0, 0);
    s.LineTo(Width(), Height());
  }
};

TEST(QtSurface, AControlTreeLooksTheSameOnAWidgetAndOnAnImage) {
  TForm form;
  form.SetBounds(0, 0, 240, 160);
  auto& panel = form.Create<TDemoPanel>();
  panel.SetParent(&form);
  panel.SetBounds(10, 10, 200, 120);
  TFont font;
  font.Name = u"ＭＳ ゴシック";
  font.Charset = SHIFTJIS_CHARSET;
  font.Size = 9;
  font.Color = clBlack;
  panel.SetFont(font);
  panel.SetCaption(u"伝票パネル");
  auto& shape = form.Create<TDemoShape>();
  shape.SetParent(&panel);
  shape.SetBounds(150, 80, 80, 30);  // reaches past the panel's right edge: clipped

  QImage rendered = RenderControl(form).convertToFormat(QImage::Format_RGB32);
  rendered.save(QString::fromStdString(test::OutputDir("QtSurfaceTree") + "/tree.png"));
  EXPECT_EQ(rendered.pixel(5, 5), Rgb(clBtnFace));
  EXPECT_EQ(rendered.pixel(20, 20), Rgb(clWhite));
  EXPECT_EQ(rendered.pixel(165, 100), Rgb(clSilver));
  EXPECT_EQ(rendered.pixel(160, 90), Rgb(clRed));
  EXPECT_EQ(rendered.pixel(215, 100), Rgb(clBtnFace));  // the shape's clipped part

  int repaints = 0;
  {
    TControlView view(form);
    view.show();
    QImage shot = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shot, rendered);
    // The view's handler is the one a change reaches.
    panel.SetInvalidateHandler([&](TControl&) { ++repaints; });
    shape.SetLeft(151);
    EXPECT_EQ(repaints, 1);
    panel.SetInvalidateHandler(nullptr);
    shape.SetLeft(150);  // reaches the view, which schedules a repaint
    QApplication::processEvents();
  }
  shape.SetLeft(151);  // the view is gone: nobody is called
  EXPECT_EQ(repaints, 1);
}

}  // namespace
}  // namespace marquill::app
