// The canvas's vector drawing: curves, arcs, ellipses, rounded rectangles,
// clipping, line caps and joins, transformations, grey and CMYK colours and
// constant opacity.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <string>

#include "marquill/pdf/PdfDoc.h"

namespace marquill::pdf {

namespace {

// A number at `decimals` places at most, trailing zeros dropped, never an
// exponent: a transformation's sines and cosines need more than the
// hundredths of coordinates.
void AppendFixed(std::string& out, float value, int decimals) {
  // Up to two places takes AppendPdfReal, so numbers written here round exactly as those of MoveTo
  // and LineTo do: 0.125 becomes 0.13.
  if (decimals <= 2) {
    AppendPdfReal(out, value);
    return;
  }
  // The largest float has 39 digits before the point; with a sign, a point and the six decimals
  // Concat asks for that is 47 characters, so the conversion fits.
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<double>(value),
                                 std::chars_format::fixed, decimals);
  (void)ec;
  std::string_view text(buf, static_cast<std::size_t>(end - buf));
  // Zeros are dropped only behind a point, since those of a whole number count: 0.500000 becomes
  // 0.5, and 1.000000 loses its zeros and then the point.
  if (text.find('.') != std::string_view::npos) {
    while (text.back() == '0') text.remove_suffix(1);
    if (text.back() == '.') text.remove_suffix(1);
  }
  // A tiny negative value is trimmed to a signed zero, as the negated sine in Rotate(180) is; it
  // is written as plain 0.
  if (text == "-0") text = "0";
  out.append(text);
}

// The distance of a Bézier control point from its end for an arc of
// `sweep` radians (at most a quarter turn) of the unit circle.
double ControlDistance(double sweep) {
  // For a quarter turn this is about 0.5523. A negative sweep gives a negative distance, which is
  // what lets Arc run clockwise with the same formulas.
  return 4.0 / 3.0 * std::tan(sweep / 4.0);
}

}  // namespace

// Builds one operator line, operands first and each followed by a space, then the operator:
// Translate(5, 7) gives "1 0 0 1 5 7 cm". FLine is the canvas's shared scratch buffer, so its
// contents last only until the next call that builds a line in it.
void TPdfCanvas::WriteNumbers(const char* call, std::initializer_list<float> values,
                              std::string_view op, int decimals) {
  // Both checks stand before the return for a virtual canvas, so a wrong call fails there too,
  // although nothing would be written.
  CheckWritable(call);
  CheckNumbers(call, values, false);
  if (FIsVirtual || FContents == nullptr) return;
  FLine.clear();
  for (const float v : values) {
    AppendFixed(FLine, v, decimals);
    FLine.push_back(' ');
  }
  FLine.append(op);
  FLine.push_back('\n');
  WriteAscii(FLine);
}

void TPdfCanvas::CurveTo(float x1, float y1, float x2, float y2, float x3, float y3) {
  WriteNumbers("CurveTo", {x1, y1, x2, y2, x3, y3}, "c");
}

void TPdfCanvas::Rectangle(float x, float y, float width, float height) {
  WriteNumbers("Rectangle", {x, y, width, height}, "re");
}

void TPdfCanvas::RoundedRectangle(float x, float y, float width, float height, float radius) {
  CheckNumbers("RoundedRectangle", {x, y, width, height, radius}, false);
  // Written as a negated comparison so that NaN is refused as well.
  if (!(radius >= 0)) throw EPdfInvalidValue("RoundedRectangle --the radius is negative.");
  // The radius is held to half the shorter side, so opposite corners cannot overlap: 100 by 20
  // with radius 50 uses 10. The sizes may be negative, hence the absolute values.
  const float r = std::min({radius, std::fabs(width) / 2, std::fabs(height) / 2});
  if (r == 0) {
    Rectangle(x, y, width, height);
    return;
  }
  // Normalised so that the corners go round counter-clockwise.
  const float left = std::min(x, x + width), right = std::max(x, x + width);
  const float bottom = std::min(y, y + height), top = std::max(y, y + height);
  // How far each control point lies from its end of the corner towards the rectangle's corner
  // point; for r = 10 about 5.52.
  const auto k = static_cast<float>(r * ControlDistance(std::numbers::pi / 2));
  MoveTo(left + r, bottom);
  LineTo(right - r, bottom);
  CurveTo(right - r + k, bottom, right, bottom + r - k, right, bottom + r);
  LineTo(right, top - r);
  CurveTo(right, top - r + k, right - r + k, top, right - r, top);
  LineTo(left + r, top);
  CurveTo(left + r - k, top, left, top - r + k, left, top - r);
  LineTo(left, bottom + r);
  CurveTo(left, bottom + r - k, left + r - k, bottom, left + r, bottom);
  ClosePath();
}

// Four quarter curves, starting at the rightmost point and counter-clockwise for positive radii.
// Like the other shapes it only builds the path; the caller paints or clips with it afterwards.
void TPdfCanvas::Ellipse(float cx, float cy, float rx, float ry) {
  CheckNumbers("Ellipse", {cx, cy, rx, ry}, false);
  const auto k = static_cast<float>(ControlDistance(std::numbers::pi / 2));
  const float kx = rx * k, ky = ry * k;
  MoveTo(cx + rx, cy);
  CurveTo(cx + rx, cy + ky, cx + kx, cy + ry, cx, cy + ry);
  CurveTo(cx - kx, cy + ry, cx - rx, cy + ky, cx - rx, cy);
  CurveTo(cx - rx, cy - ky, cx - kx, cy - ry, cx, cy - ry);
  CurveTo(cx + kx, cy - ry, cx + rx, cy - ky, cx + rx, cy);
  ClosePath();
}

void TPdfCanvas::Circle(float cx, float cy, float radius) {
  Ellipse(cx, cy, radius, radius);
}

// Angles are in degrees from the positive x axis, and the sign of end minus start gives the
// direction. They are not normalised: 350 to 10 runs 340 degrees clockwise, not 20 forward. The
// path begins with its own MoveTo and is left open.
void TPdfCanvas::Arc(float cx, float cy, float radius, float startAngle, float endAngle) {
  CheckNumbers("Arc", {cx, cy, radius, startAngle, endAngle}, false);
  const double from = startAngle * std::numbers::pi / 180;
  const double sweep = (static_cast<double>(endAngle) - startAngle) * std::numbers::pi / 180;
  // Pieces of at most a quarter turn keep the curves within a hair of the
  // circle.
  const int pieces =
      std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (std::numbers::pi / 2) - 1e-9)));
  // A sweep of 270 degrees makes three pieces of 90, and 100 makes two of 50. The small amount
  // taken off before rounding up keeps a floating-point excess from adding a piece, and the
  // minimum of one avoids a division by zero when both angles are equal.
  const double step = sweep / pieces;
  const double k = ControlDistance(step);
  auto point = [&](double angle) {
    return std::pair{static_cast<float>(cx + radius * std::cos(angle)),
                     static_cast<float>(cy + radius * std::sin(angle))};
  };
  auto [x0, y0] = point(from);
  MoveTo(x0, y0);
  for (int i = 0; i < pieces; ++i) {
    const double a0 = from + step * i, a1 = a0 + step;
    const auto [x3, y3] = point(a1);
    // The control points lie on the tangents at the two ends: forward from a0 and back from a1,
    // each by k times the radius.
    const auto x1 = static_cast<float>(cx + radius * (std::cos(a0) - k * std::sin(a0)));
    const auto y1 = static_cast<float>(cy + radius * (std::sin(a0) + k * std::cos(a0)));
    const auto x2 = static_cast<float>(cx + radius * (std::cos(a1) + k * std::sin(a1)));
    const auto y2 = static_cast<float>(cy + radius * (std::sin(a1) - k * std::cos(a1)));
    CurveTo(x1, y1, x2, y2, x3, y3);
  }
}

void TPdfCanvas::FillAndStroke() {
  CheckWritable("FillAndStroke");
  WriteConstant("B\n");
}
void TPdfCanvas::EvenOddFill() {
  CheckWritable("EvenOddFill");
  WriteConstant("f*\n");
}
// The clip takes effect only with the next path-painting operator, so a call such as EndPath must
// follow, as in TextRect.
void TPdfCanvas::EvenOddClip() {
  CheckWritable("EvenOddClip");
  WriteConstant("W*\n");
}

void TPdfCanvas::SetLineCap(TPdfLineCap value) {
  // The enumerator's value is itself the operand written, so the enumeration must keep the
  // numbering of the PDF format.
  if (value > lcProjectingSquare) throw EPdfInvalidValue("SetLineCap --no such line cap.");
  WriteNumbers("SetLineCap", {static_cast<float>(value)}, "J");
}

void TPdfCanvas::SetLineJoin(TPdfLineJoin value) {
  if (value > ljBevel) throw EPdfInvalidValue("SetLineJoin --no such line join.");
  WriteNumbers("SetLineJoin", {static_cast<float>(value)}, "j");
}

void TPdfCanvas::SetMiterLimit(float value) {
  if (!(value >= 1)) throw EPdfInvalidValue("SetMiterLimit --the limit is below 1.");
  WriteNumbers("SetMiterLimit", {value}, "M");
}

void TPdfCanvas::Concat(float a, float b, float c, float d, float e, float f) {
  // Six places, because at two the sine of a small angle would vanish: 0.1 degrees has a sine of
  // about 0.0017. The matrix adds to the transformation in force; SaveGraphicsState before and
  // RestoreGraphicsState after undo it.
  WriteNumbers("Concat", {a, b, c, d, e, f}, "cm", 6);
}

void TPdfCanvas::Translate(float tx, float ty) {
  Concat(1, 0, 0, 1, tx, ty);
}

void TPdfCanvas::Scale(float sx, float sy) {
  Concat(sx, 0, 0, sy, 0, 0);
}

// Turns counter-clockwise about the current origin, so turning about another point needs a
// Translate to it first. 90 degrees writes "0 1 -1 0 0 0 cm".
void TPdfCanvas::Rotate(float degrees) {
  CheckNumbers("Rotate", {degrees}, false);
  const double r = degrees * std::numbers::pi / 180;
  const auto c = static_cast<float>(std::cos(r)), s = static_cast<float>(std::sin(r));
  Concat(c, s, -s, c, 0, 0);
}

namespace {

void CheckUnit(const char* call, std::initializer_list<float> values) {
  for (const float v : values) {
    // NaN fails this test too.
    if (!(v >= 0 && v <= 1)) {
      throw EPdfInvalidValue(std::string(call) + " --a colour component is outside 0 to 1.");
    }
  }
}

}  // namespace

// The modern profile writes an RGB colour only when it changes; after a
// grey or CMYK one the RGB colour in force is unknown.
void TPdfCanvas::SetGrayFillColor(float gray) {
  CheckUnit("SetGrayFillColor", {gray});
  WriteNumbers("SetGrayFillColor", {gray}, "g", 4);
  // Without this, black RGB, then a grey, then black RGB again would leave out the last line and
  // paint in grey.
  FState.Fill.reset();
}

void TPdfCanvas::SetGrayStrokeColor(float gray) {
  CheckUnit("SetGrayStrokeColor", {gray});
  WriteNumbers("SetGrayStrokeColor", {gray}, "G", 4);
  FState.Stroke.reset();
}

void TPdfCanvas::SetCMYKFillColor(float c, float m, float y, float k) {
  CheckUnit("SetCMYKFillColor", {c, m, y, k});
  WriteNumbers("SetCMYKFillColor", {c, m, y, k}, "k", 4);
  FState.Fill.reset();
}

void TPdfCanvas::SetCMYKStrokeColor(float c, float m, float y, float k) {
  CheckUnit("SetCMYKStrokeColor", {c, m, y, k});
  WriteNumbers("SetCMYKStrokeColor", {c, m, y, k}, "K", 4);
  FState.Stroke.reset();
}

void TPdfCanvas::SetAlpha(const char* call, float alpha, char key) {
  CheckWritable(call);
  if (!(alpha >= 0 && alpha <= 1)) {
    throw EPdfInvalidValue(std::string(call) + " --the opacity is outside 0 to 1.");
  }
  if (FPdfDoc == nullptr || FPdfDoc->ActiveProfile() == opDefault) {
    throw EPdfInvalidOperation(std::string(call) +
                               " --transparency needs the modern profile "
                               "(SetOutputProfile(opModern) before NewDocument).");
  }
  if (FIsVirtual || FContents == nullptr) return;
  // Asked for only past the return above, so a call that writes nothing leaves the document's
  // version alone.
  FPdfDoc->NeedVersion(14);
  // One graphics-state dictionary per opacity and kind on the page, named
  // after them, so that the same opacity asked for again uses it.
  const int thousandths = static_cast<int>(std::lround(alpha * 1000));
  // 0.5 gives GSf500 for fills and GSs500 for strokes. Opacities that round to the same thousandth
  // share one entry.
  const std::string name = std::string("GS") + key + std::to_string(thousandths);
  const std::u16string name16(name.begin(), name.end());
  TPdfDictionary& page = GetPage();
  TPdfDictionary* resources = page.DictionaryByKey(u"Resources");
  if (resources == nullptr) throw EPdfInvalidOperation(std::string(call) + " --no resources.");
  TPdfDictionary* states = resources->DictionaryByKey(u"ExtGState");
  if (states == nullptr) {
    auto created = std::make_unique<TPdfDictionary>(resources->ObjectMgr());
    // The pointer is taken before the move hands the dictionary over to the resources.
    states = created.get();
    resources->PutItem(u"ExtGState", std::move(created));
  }
  if (states->ValueByKey(name16) == nullptr) {
    auto state = std::make_unique<TPdfDictionary>(resources->ObjectMgr());
    state->PutNameItem(u"Type", u"ExtGState");
    state->PutItem(key == 'f' ? u"ca" : u"CA", std::make_unique<TPdfReal>(thousandths / 1000.0));
    states->PutItem(name16, std::move(state));
  }
  // Written at every call, even for the same opacity: FState does not track it.
  FLine.assign(1, '/');
  FLine.append(name);
  FLine.append(" gs\n");
  WriteAscii(FLine);
}

void TPdfCanvas::SetFillAlpha(float alpha) {
  SetAlpha("SetFillAlpha", alpha, 'f');
}

void TPdfCanvas::SetStrokeAlpha(float alpha) {
  SetAlpha("SetStrokeAlpha", alpha, 's');
}

}  // namespace marquill::pdf
