// The drawing surface over a QPainter, with the Japanese faces mapped to installed ones.
#include "marquill/qt/QtSurface.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPen>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

#include "marquill/data/QtText.h"
#include "marquill/platform/Bitmap.h"

namespace marquill::app {

using platform::TColor;
using platform::TFont;
using platform::TFontCharset;
using platform::ToQString;
using platform::TPenStyle;
using platform::TPoint;
using platform::TRect;

namespace {

// Installed Japanese families by kind, the best first.
enum class JapaneseKind { Gothic, PGothic, Mincho, PMincho };

// Every list ends with the Gothic faces, so a machine without any Mincho still shows Japanese.
// Joining them can name a family twice, as with IPAexGothic; FontFamilies drops the repeats.
const QStringList& Candidates(JapaneseKind kind) {
  static const QStringList gothic{"IPAGothic",        "IPAexGothic", "Noto Sans Mono CJK JP",
                                  "Noto Sans CJK JP", "VL Gothic",   "TakaoGothic"};
  static const QStringList pgothic =
      QStringList{"IPAPGothic", "IPAexGothic", "VL PGothic", "TakaoPGothic"} + gothic;
  static const QStringList mincho =
      QStringList{"IPAMincho", "IPAexMincho", "Noto Serif CJK JP", "TakaoMincho"} + gothic;
  static const QStringList pmincho =
      QStringList{"IPAPMincho", "IPAexMincho", "TakaoPMincho"} + mincho;
  switch (kind) {
    case JapaneseKind::Gothic:
      return gothic;
    case JapaneseKind::PGothic:
      return pgothic;
    case JapaneseKind::Mincho:
      return mincho;
    case JapaneseKind::PMincho:
      return pmincho;
  }
  return gothic;
}

// The Windows Japanese font names layouts carry, and what kind of face stands in for each.
std::optional<JapaneseKind> KnownJapanese(const QString& name) {
  static const std::map<QString, JapaneseKind> names{
      {QStringLiteral("ＭＳ ゴシック"), JapaneseKind::Gothic},
      {QStringLiteral("MS Gothic"), JapaneseKind::Gothic},
      {QStringLiteral("ＭＳ Ｐゴシック"), JapaneseKind::PGothic},
      {QStringLiteral("MS PGothic"), JapaneseKind::PGothic},
      {QStringLiteral("MS UI Gothic"), JapaneseKind::PGothic},
      {QStringLiteral("メイリオ"), JapaneseKind::PGothic},
      {QStringLiteral("Meiryo"), JapaneseKind::PGothic},
      {QStringLiteral("ＭＳ 明朝"), JapaneseKind::Mincho},
      {QStringLiteral("MS Mincho"), JapaneseKind::Mincho},
      {QStringLiteral("ＭＳ Ｐ明朝"), JapaneseKind::PMincho},
      {QStringLiteral("MS PMincho"), JapaneseKind::PMincho},
  };
  // The match is exact, including case and full-width letters, which is why both spellings of a
  // name have their own entry.
  auto it = names.find(name);
  if (it == names.end()) return std::nullopt;
  return it->second;
}

QStringList Installed(const QStringList& families) {
  QStringList found;
  for (const QString& f : families) {
    if (QFontDatabase::hasFamily(f)) found << f;
  }
  return found;
}

Qt::PenStyle ToQtPenStyle(TPenStyle style) {
  switch (style) {
    case platform::psDash:
      return Qt::DashLine;
    case platform::psDot:
      return Qt::DotLine;
    case platform::psDashDot:
      return Qt::DashDotLine;
    case platform::psDashDotDot:
      return Qt::DashDotDotLine;
    case platform::psClear:
      return Qt::NoPen;
    case platform::psAlternate:
      // Qt needs a pattern with this style; DeviceLine sets it to one on, one off.
      return Qt::CustomDashLine;
    default:
      return Qt::SolidLine;
  }
}

int Sign(int v) {
  return (v > 0) - (v < 0);
}

}  // namespace

// TColor keeps red in the lowest byte and blue in the third, so 0x0000FF is pure red.
QColor ToQColor(TColor color) {
  TColor rgb = platform::ColorToRGB(color);
  return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

// The reverse packing, with alpha dropped: red 255, green 128, blue 0 gives 0x0080FF.
TColor FromQColor(const QColor& color) {
  return color.red() | (color.green() << 8) | (color.blue() << 16);
}

QStringList FontFamilies(std::u16string_view name, TFontCharset charset) {
  // Looking families up is slow; the answers do not change while the program runs.
  static std::map<std::pair<std::u16string, TFontCharset>, QStringList> cache;
  // The key owns a copy of the name, since the caller's view may not live as long as the cache.
  // Nothing locks the map, so calls must not overlap between threads.
  auto key = std::make_pair(std::u16string(name), charset);
  if (auto it = cache.find(key); it != cache.end()) return it->second;

  const QString requested = ToQString(name);
  std::optional<JapaneseKind> kind = KnownJapanese(requested);
  // The charset decides only when the name is not a known one; a Mincho name stays Mincho.
  if (!kind && charset == platform::SHIFTJIS_CHARSET) kind = JapaneseKind::Gothic;
  QStringList families;
  if (!requested.isEmpty() && QFontDatabase::hasFamily(requested)) {
    families << requested;
  } else if (!kind && !requested.isEmpty()) {
    // A Latin face that is not installed ("Arial"): the desktop's stand-in for it, which Qt
    // reports for a font of that one family.
    QFont probe;
    probe.setFamily(requested);
    families << QFontInfo(probe).family();
  }
  // Japanese faces follow even a Latin one, so Qt can find the Japanese characters that face
  // lacks.
  families << Installed(Candidates(kind.value_or(JapaneseKind::Gothic)));
  if (families.isEmpty()) families << requested;  // nothing better: let Qt choose
  // The first occurrence of each family stays, which keeps the order of preference.
  families.removeDuplicates();
  cache.emplace(std::move(key), families);
  return families;
}

QFont ToQFont(const TFont& font) {
  QFont q;
  q.setFamilies(FontFamilies(font.Name, font.Charset));
  // Points become pixels at a fixed 96 per inch: 9 points give 12, and 10 give 13.33, rounded to
  // 13. Qt refuses a pixel size of 0 or less, hence the minimum of 1.
  q.setPixelSize(std::max(1, static_cast<int>(std::lround(font.Size * 96.0 / 72.0))));
  q.setBold(font.Bold);
  q.setItalic(font.Italic);
  return q;
}

// ---------------------------------------------------------------------------------------

TQtSurface::TQtSurface(QPainter& painter) : FPainter(&painter) {
  // Paired with the restore in the destructor, so a borrowed painter gets its own pen, font, hints
  // and clip back.
  FPainter->save();
  Prepare();
}

TQtSurface::TQtSurface(QImage& image)
    : FOwnedPainter(std::make_unique<QPainter>(&image)), FPainter(FOwnedPainter.get()) {
  // Members are initialised in the order the class declares them, so FOwnedPainter has to be
  // declared before FPainter, which takes its pointer.
  FPainter->save();
  Prepare();
}

TQtSurface::~TQtSurface() {
  FPainter->restore();
  // Only a painter made here is ended; a borrowed one stays active for its owner.
  if (FOwnedPainter) FOwnedPainter->end();
}

void TQtSurface::Prepare() {
  // Without antialiasing, lines and edges fall on whole pixels, which the end-pixel arithmetic of
  // DeviceLine counts on.
  FPainter->setRenderHint(QPainter::Antialiasing, false);
  FPainter->setRenderHint(QPainter::TextAntialiasing, true);
  FPainter->setClipping(false);
}

const QFont& TQtSurface::CurrentFont() {
  // The font is converted again only when Font() differs from the one FFont was made from, as text
  // calls come often with the same font.
  if (!FFontFor || !(*FFontFor == Font())) {
    FFont = ToQFont(Font());
    FFontFor = Font();
  }
  return FFont;
}

// Draws from the first point up to but not including the last, so joined lines do not paint their
// shared pixel twice when thin. Equal points draw nothing.
void TQtSurface::DeviceLine(TPoint from, TPoint to) {
  if (from == to) return;
  QPen pen(ToQColor(Pen().Color));
  pen.setStyle(ToQtPenStyle(Pen().Style));
  if (Pen().Style == platform::psAlternate) pen.setDashPattern({1, 1});
  const bool thin = Pen().Width <= 1;
  // Width 0 is Qt's cosmetic pen, one pixel wide under any painter scaling.
  pen.setWidth(thin ? 0 : Pen().Width);
  if (!thin) {
    pen.setCapStyle(Qt::FlatCap);
    FPainter->setPen(pen);
    FPainter->drawLine(QPoint(from.X, from.Y), QPoint(to.X, to.Y));
    return;
  }
  // A thin line with square caps paints both its end pixels (a flat cap drops the lower or
  // right one, whichever way the line runs). The end point is not part of a line here, so
  // stop one pixel short along the major axis.
  pen.setCapStyle(Qt::SquareCap);
  FPainter->setPen(pen);
  const int dx = to.X - from.X;
  const int dy = to.Y - from.Y;
  QPoint end;
  // The longer axis sets the number of steps. From (0, 0) to (10, 4) there are 9 steps, and 4 * 9
  // / 10 = 3.6 rounds to 4, so the last pixel is (9, 4).
  if (std::abs(dx) >= std::abs(dy)) {
    const int steps = std::abs(dx) - 1;
    end = QPoint(from.X + Sign(dx) * steps,
                 from.Y + static_cast<int>(std::lround(double(dy) * steps / std::abs(dx))));
  } else {
    const int steps = std::abs(dy) - 1;
    end = QPoint(from.X + static_cast<int>(std::lround(double(dx) * steps / std::abs(dy))),
                 from.Y + Sign(dy) * steps);
  }
  // A line of a single pixel, such as (5, 5) to (6, 5), has no steps left and is drawn as a point.
  if (end == QPoint(from.X, from.Y)) {
    FPainter->drawPoint(end);
  } else {
    FPainter->drawLine(QPoint(from.X, from.Y), end);
  }
}

void TQtSurface::DeviceRectangle(const TRect& rect) {
  if (rect.IsEmpty()) return;
  // The fill covers the whole rectangle and comes first, so the outline lies on top of it.
  if (Brush().Style == platform::bsSolid) {
    FPainter->fillRect(QRect(rect.Left, rect.Top, rect.Width(), rect.Height()),
                       ToQColor(Brush().Color));
  }
  if (Pen().Style == platform::psClear) return;
  // The outline runs along the outer pixel rows and columns of the rectangle.
  const int l = rect.Left;
  const int t = rect.Top;
  // Right and Bottom are exclusive: a rectangle from 10 to 20 has its last column at 19.
  const int r = rect.Right - 1;
  const int b = rect.Bottom - 1;
  if (Pen().Width > 1) {
    QPen pen(ToQColor(Pen().Color), Pen().Width, ToQtPenStyle(Pen().Style), Qt::SquareCap,
             Qt::MiterJoin);
    FPainter->setPen(pen);
    FPainter->setBrush(Qt::NoBrush);
    // Qt strokes the right and bottom sides at left + width and top + height, so passing r - l and
    // b - t puts them on r and b.
    FPainter->drawRect(QRect(l, t, r - l, b - t));
    return;
  }
  // For a single pixel all four sides would start and end at the same point, and DeviceLine would
  // draw nothing.
  if (l == r && t == b) {
    DeviceLine({l, t}, {l + 1, t});
    return;
  }
  // Each side leaves out its end, which the next side paints.
  DeviceLine({l, t}, {r, t});
  // In a rectangle one column wide the horizontal sides are empty; this side paints down to the
  // pixel above b, and the last one paints b on its way back up.
  DeviceLine({r, t}, {r, b});
  DeviceLine({r, b}, {l, b});
  DeviceLine({l, b}, {l, t});
}

// Unlike DeviceRectangle, this fills whatever the brush style is and draws no outline.
void TQtSurface::DeviceFillRect(const TRect& rect) {
  if (rect.IsEmpty()) return;
  FPainter->fillRect(QRect(rect.Left, rect.Top, rect.Width(), rect.Height()),
                     ToQColor(Brush().Color));
}

void TQtSurface::DeviceTextOut(TPoint topLeft, std::u16string_view text) {
  const QFont& font = CurrentFont();
  const QString s = ToQString(text);
  // Measuring for the painter's device keeps the background and baseline in step with the text as
  // drawn, and with DeviceTextExtent.
  QFontMetrics metrics(font, FPainter->device());
  if (Brush().Style == platform::bsSolid) {
    FPainter->fillRect(QRect(topLeft.X, topLeft.Y, metrics.horizontalAdvance(s), metrics.height()),
                       ToQColor(Brush().Color));
  }
  FPainter->setFont(font);
  FPainter->setPen(ToQColor(Font().Color));
  // drawText takes the baseline, while callers give the top of the line; the ascent is the
  // distance between them.
  FPainter->drawText(QPoint(topLeft.X, topLeft.Y + metrics.ascent()), s);
}

TPoint TQtSurface::DeviceTextExtent(std::u16string_view text) {
  QFontMetrics metrics(CurrentFont(), FPainter->device());
  return {metrics.horizontalAdvance(ToQString(text)), metrics.height()};
}

void TQtSurface::DeviceStretchDraw(const TRect& rect, const platform::TBitmap& bitmap) {
  if (rect.IsEmpty() || bitmap.Width() <= 0 || bitmap.Height() <= 0) return;
  // Through a 24-bit copy, whose rows are blue, green, red: the same bytes as Qt's BGR888
  // image format reads, so no pixel is converted by hand.
  platform::TBitmap copy;
  // The format change is made on the copy, so the caller's bitmap keeps its own.
  copy.Assign(bitmap);
  copy.SetPixelFormat(platform::pf24bit);
  QImage image(copy.Width(), copy.Height(), QImage::Format_BGR888);
  for (int y = 0; y < copy.Height(); ++y) {
    // Rows are copied one at a time because QImage pads each to a multiple of 4 bytes: 5 pixels
    // take 15 bytes in a row of 16.
    std::memcpy(image.scanLine(y), copy.ScanLine(y), static_cast<std::size_t>(copy.Width()) * 3);
  }
  FPainter->drawImage(QRect(rect.Left, rect.Top, rect.Width(), rect.Height()), image);
}

void TQtSurface::DeviceClip(const TRect* rect) {
  if (rect == nullptr) {
    FPainter->setClipping(false);
    return;
  }
  // This replaces the earlier clip instead of narrowing it, and turns clipping on again. Negative
  // sizes become 0, giving an empty clip.
  FPainter->setClipRect(
      QRect(rect->Left, rect->Top, std::max(0, rect->Width()), std::max(0, rect->Height())));
}

// ---------------------------------------------------------------------------------------

QImage RenderControl(platform::TControl& control) {
  // A QImage with a zero side is null and cannot be painted on, so each side is at least 1.
  QImage image(std::max(1, control.Width()), std::max(1, control.Height()), QImage::Format_RGB32);
  // A new QImage holds undefined pixels, and the control may not paint all of them.
  image.fill(Qt::white);
  {
    // The inner scope ends the surface's painter before the image is returned.
    TQtSurface surface(image);
    platform::PaintControl(control, surface);
  }
  return image;
}

TControlView::TControlView(platform::TControl& control, QWidget* parent)
    : QWidget(parent), FControl(control) {
  resize(sizeHint());
  // The handler holds this view's pointer, so the destructor must clear it. The control is held by
  // reference and has to outlive the view, since the destructor still calls it.
  FControl.SetInvalidateHandler([this](platform::TControl&) { update(); });
}

TControlView::~TControlView() {
  FControl.SetInvalidateHandler(nullptr);
}

QSize TControlView::sizeHint() const {
  return QSize(std::max(1, FControl.Width()), std::max(1, FControl.Height()));
}

void TControlView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Declared after the painter, so it is destroyed first and its restore still finds the painter
  // active.
  TQtSurface surface(painter);
  platform::PaintControl(FControl, surface);
}

}  // namespace marquill::app
