// The published properties of the report components, which layout files read and write,
// and their registration by class name.
#include <string>
#include <vector>

#include "PReportInternal.h"
#include "marquill/platform/Streaming.h"
#include "marquill/platform/Text.h"
#include "marquill/report/PReportItems.h"

namespace marquill::report {

namespace {

// The position of a name in these lists stands for the value of the enumeration, so the order must
// follow its declaration. The names themselves are what layout files contain, and renaming one
// would make older layouts unreadable. Each list is built on first use and lives to the end of the
// program, so returning a reference is fine.
const std::vector<std::string>& PageLayoutNames() {
  static const std::vector<std::string> names = {"plSinglePage", "plOneColumn", "plTwoColumnLeft",
                                                 "plTwoColumnRight"};
  return names;
}
// PageMode and NonFullScreenPageMode share this list.
const std::vector<std::string>& PageModeNames() {
  static const std::vector<std::string> names = {"pmUseNone", "pmUseOutlines", "pmUseThumbs",
                                                 "pmFullScreen"};
  return names;
}
// These name the members of a set, not single values: each position is a bit, so several can hold
// at once.
const std::vector<std::string>& ViewerPreferenceNames() {
  static const std::vector<std::string> names = {"vpHideToolbar", "vpHideMenubar", "vpHideWindowUI",
                                                 "vpFitWindow", "vpCenterWindow"};
  return names;
}
const std::vector<std::string>& CompressionMethodNames() {
  static const std::vector<std::string> names = {"cmNone", "cmFlateDecode"};
  return names;
}
const std::vector<std::string>& PrintDirectionNames() {
  static const std::vector<std::string> names = {"pdHorz", "pdVert"};
  return names;
}
// The seven faces stand in the same order as the rows of the PDF font table in PdfFontNameOf; a
// new face needs an entry in both.
const std::vector<std::string>& FontNameNames() {
  static const std::vector<std::string> names = {
      "fnFixedWidth", "fnArial", "fnTimesRoman", "fnGothic", "fnMincyo", "fnPGothic", "fnPMincyo"};
  return names;
}
const std::vector<std::string>& LineDirectionNames() {
  static const std::vector<std::string> names = {"prLeftTopToRightBottom",
                                                 "prLeftBottomToRightTop"};
  return names;
}

// Layout panels, grids and items call this one by one, so that a plain TPRPanel does not get Align
// from here. The accessors are lambdas on TControl, which lets one helper serve classes with no
// nearer base in common.
void PublishAlign(platform::TPropertyList& list) {
  list.Enumeration<TControl>(
          "Align", platform::AlignNames(), [](const TControl& c) { return c.Align(); },
          [](TControl& c, platform::TAlign v) { c.SetAlign(v); })
      .Default(platform::alNone);
}

}  // namespace

void TPReport::PublishProperties(platform::TPropertyList& list) const {
  // The inherited properties go into the list first, here and in the overrides below, so a class
  // adds its own behind those of its base.
  TAbstractPReport::PublishProperties(list);
  // The report keeps its file name in UTF-8 while the property list deals in UTF-16, so both
  // accessors convert.
  list.String<TPReport>(
      "FileName", [](const TPReport& r) { return platform::Utf8ToUtf16(r.FileName()); },
      [](TPReport& r, std::u16string v) { r.SetFileName(platform::Utf16ToUtf8(v)); });
  list.String("Author", &TPReport::Author, &TPReport::SetAuthor);
  // The document's dates are written with four-digit years.
  list.DateTime("CreationDate", &TPReport::CreationDate, &TPReport::SetCreationDate)
      .Range(platform::kMinDateTime, platform::kMaxDateTime);
  list.String("Creator", &TPReport::Creator, &TPReport::SetCreator);
  list.String("Keywords", &TPReport::Keywords, &TPReport::SetKeywords);
  list.DateTime("ModDate", &TPReport::ModDate, &TPReport::SetModDate)
      .Range(platform::kMinDateTime, platform::kMaxDateTime);
  list.String("Subject", &TPReport::Subject, &TPReport::SetSubject);
  list.String("Title", &TPReport::Title, &TPReport::SetTitle);
  // A value equal to its default is left out of the layout, and a component loaded from it then
  // keeps what it was created with. Changing a default therefore changes what existing layouts
  // mean.
  list.Enumeration("PageLayout", PageLayoutNames(), &TPReport::PageLayout, &TPReport::SetPageLayout)
      .Default(pdf::plSinglePage);
  list.Enumeration("PageMode", PageModeNames(), &TPReport::PageMode, &TPReport::SetPageMode)
      .Default(pdf::pmUseNone);
  list.Enumeration("NonFullScreenPageMode", PageModeNames(), &TPReport::NonFullScreenPageMode,
                   &TPReport::SetNonFullScreenPageMode)
      .Default(pdf::pmUseNone);
  list.Enumeration("CompressionMethod", CompressionMethodNames(), &TPReport::CompressionMethod,
                   &TPReport::SetCompressionMethod)
      .Default(pdf::cmNone);
  list.Boolean("UseOutlines", &TPReport::UseOutlines, &TPReport::SetUseOutlines);
  // The set travels as an integer with one bit for each name. The toolbar and fit-window entries,
  // at positions 0 and 3, give 1 + 8 = 9. Five names need five bits, so the cast to eight bits
  // loses nothing; a ninth name would need a wider type.
  list.Set<TPReport>(
      "ViewerPreference", ViewerPreferenceNames(),
      [](const TPReport& r) { return static_cast<std::int64_t>(r.ViewerPreference().Bits()); },
      [](TPReport& r, std::int64_t bits) {
        r.SetViewerPreference(TPdfViewerPreferences::FromBits(static_cast<std::uint8_t>(bits)));
      });
}

void TPRPage::PublishProperties(platform::TPropertyList& list) const {
  TCustomPanel::PublishProperties(list);
  // The page's size is the PDF page's.
  list.Integer("Width", &TControl::Width, &TControl::SetWidth).Range(kMinPageSize, kMaxPageSize);
  list.Integer("Height", &TControl::Height, &TControl::SetHeight).Range(kMinPageSize, kMaxPageSize);
  // A margin of half the width or more is ignored by its setter.
  const double margin = kMaxPageSize / 2 - 1;
  // These ranges hold for the largest page; SetMargin still checks against the width in force.
  // Width is listed ahead of the margins for that reason: at the initial 596, a margin of 298 or
  // more would be ignored.
  list.Integer("MarginTop", &TPRPage::MarginTop, &TPRPage::SetMarginTop).Range(0, margin);
  list.Integer("MarginLeft", &TPRPage::MarginLeft, &TPRPage::SetMarginLeft).Range(0, margin);
  list.Integer("MarginRight", &TPRPage::MarginRight, &TPRPage::SetMarginRight).Range(0, margin);
  list.Integer("MarginBottom", &TPRPage::MarginBottom, &TPRPage::SetMarginBottom).Range(0, margin);
  list.Boolean<TControl>(
          "Visible", [](const TControl& c) { return c.Visible(); },
          [](TControl& c, bool v) { c.SetVisible(v); })
      .Default(true);
}

void TPRLayoutPanel::PublishProperties(platform::TPropertyList& list) const {
  TPRPanel::PublishProperties(list);
  PublishAlign(list);
}

void TPRGridPanel::PublishProperties(platform::TPropertyList& list) const {
  TPRPanel::PublishProperties(list);
  // A cell is at least 10 units wide and high (the setters refuse more cells).
  list.Integer("ColCount", &TPRGridPanel::ColCount, &TPRGridPanel::SetColCount)
      .Range(1, platform::kMaxLayoutCoordinate / 10);
  list.Integer("RowCount", &TPRGridPanel::RowCount, &TPRGridPanel::SetRowCount)
      .Range(1, platform::kMaxLayoutCoordinate / 10);
  PublishAlign(list);
  list.Enumeration("PrintDirection", PrintDirectionNames(), &TPRGridPanel::PrintDirection,
                   &TPRGridPanel::SetPrintDirection)
      .Default(pdHorz);
}

void TPRItem::PublishProperties(platform::TPropertyList& list) const {
  TGraphicControl::PublishProperties(list);
  // Items print unless told otherwise, so only a false value has to be stored.
  list.Boolean("Printable", &TPRItem::Printable, &TPRItem::SetPrintable).Default(true);
  // Written only where it is set, so layouts without forms keep their bytes.
  list.Boolean("PrintedByForm", &TPRItem::PrintedByForm, &TPRItem::SetPrintedByForm).Default(false);
  PublishAlign(list);
}

void TPRCustomLabel::PublishProperties(platform::TPropertyList& list) const {
  TPRItem::PublishProperties(list);
  list.Color("FontColor", &TPRCustomLabel::FontColor, &TPRCustomLabel::SetFontColor).Default(0);
  list.Enumeration("FontName", FontNameNames(), &TPRCustomLabel::FontName,
                   &TPRCustomLabel::SetFontName);
  // The sizes and spacings the PDF canvas takes (0 keeps the size, as its setter ignores it).
  list.Float("FontSize", &TPRCustomLabel::FontSize, &TPRCustomLabel::SetFontSize)
      .Default(0.0)
      .Range(0, pdf::kMaxFontSize);
  list.Boolean("FontBold", &TPRCustomLabel::FontBold, &TPRCustomLabel::SetFontBold).Default(false);
  list.Boolean("FontItalic", &TPRCustomLabel::FontItalic, &TPRCustomLabel::SetFontItalic)
      .Default(false);
  // These are the limits of the canvas itself, and JustifiedCharSpace caps its result at the same
  // maximum.
  list.Float("CharSpace", &TPRCustomLabel::CharSpace, &TPRCustomLabel::SetCharSpace)
      .Default(0.0)
      .Range(pdf::kMinCharSpace, pdf::kMaxCharSpace);
  // Written only where it is set, so layouts without links keep their bytes.
  list.String("Url", &TPRCustomLabel::Url, &TPRCustomLabel::SetUrl).Default(u"");
  // An empty name means that face, bold and italic choose the PDF font. A name given here replaces
  // all three when the label selects its font.
  list.String("PdfFont", &TPRCustomLabel::PdfFont, &TPRCustomLabel::SetPdfFont).Default(u"");
}

void TPRLabel::PublishProperties(platform::TPropertyList& list) const {
  TPRCustomLabel::PublishProperties(list);
  // Caption belongs to TControl, so it is reached through lambdas on that class rather than
  // through members of the label.
  list.String<TControl>(
      "Caption", [](const TControl& c) { return c.Caption(); },
      [](TControl& c, std::u16string v) { c.SetCaption(std::move(v)); });
  list.Enumeration("Alignment", platform::AlignmentNames(), &TPRLabel::Alignment,
                   &TPRLabel::SetAlignment)
      .Default(platform::taLeftJustify);
  list.Boolean("AlignJustified", &TPRLabel::AlignJustified, &TPRLabel::SetAlignJustified)
      .Default(false);
  // The names are given in place since no other property uses them; their order must follow the
  // values of the text fit.
  list.Enumeration("TextFit", {"tfNone", "tfShrink", "tfWrap"}, &TPRLabel::TextFit,
                   &TPRLabel::SetTextFit)
      .Default(tfNone);
  // The upper limit is the largest page size, as no text can be fitted into more height than a
  // page has.
  list.Integer("FitHeight", &TPRLabel::FitHeight, &TPRLabel::SetFitHeight)
      .Default(0)
      .Range(0, kMaxPageSize);
}

void TPRShape::PublishProperties(platform::TPropertyList& list) const {
  TPRItem::PublishProperties(list);
  // No line is wider than the largest page.
  list.Float("LineWidth", &TPRShape::LineWidth, &TPRShape::SetLineWidth)
      .Default(0.0)
      .Range(0, kMaxPageSize);
  list.Color("LineColor", &TPRShape::LineColor, &TPRShape::SetLineColor).Default(0);
  list.Enumeration("LineStyle", platform::PenStyleNames(), &TPRShape::LineStyle,
                   &TPRShape::SetLineStyle);
  // Shapes are published as unfilled by default, so a layout mentions a fill only where there is
  // one. TPRRect::Print treats clNone as no fill.
  list.Color("FillColor", &TPRShape::FillColor, &TPRShape::SetFillColor).Default(platform::clNone);
}

void TPRLine::PublishProperties(platform::TPropertyList& list) const {
  TPRShape::PublishProperties(list);
  // The direction matters only for lines more than one unit wide and high; TPRLine::Print ignores
  // it for the others.
  list.Enumeration("LineDirection", LineDirectionNames(), &TPRLine::LineDirection,
                   &TPRLine::SetLineDirection)
      .Default(prLeftTopToRightBottom);
}

void TPRImage::PublishProperties(platform::TPropertyList& list) const {
  TPRItem::PublishProperties(list);
  // As with the report's own file name, the path is UTF-8 inside and UTF-16 in the property list.
  list.String<TPRImage>(
      "FileName", [](const TPRImage& i) { return platform::Utf8ToUtf16(i.FileName()); },
      [](TPRImage& i, std::u16string v) { i.SetFileName(platform::Utf16ToUtf8(v)); });
  list.Boolean("Proportional", &TPRImage::Proportional, &TPRImage::SetProportional).Default(true);
}

void TPRWrapLabel::PublishProperties(platform::TPropertyList& list) const {
  // This builds on TPRCustomLabel and not on TPRLabel, so Caption and Alignment have to be
  // published again here, while AlignJustified, TextFit and FitHeight are not offered.
  TPRCustomLabel::PublishProperties(list);
  list.String<TControl>(
      "Caption", [](const TControl& c) { return c.Caption(); },
      [](TControl& c, std::u16string v) { c.SetCaption(std::move(v)); });
  list.Enumeration("Alignment", platform::AlignmentNames(), &TPRWrapLabel::Alignment,
                   &TPRWrapLabel::SetAlignment)
      .Default(platform::taLeftJustify);
  // No line is further from the next than the largest page is high.
  list.Float("LineSpacing", &TPRWrapLabel::LineSpacing, &TPRWrapLabel::SetLineSpacing)
      .Default(0.0)
      .Range(0, kMaxPageSize);
  list.Boolean("ShrinkToFit", &TPRWrapLabel::ShrinkToFit, &TPRWrapLabel::SetShrinkToFit)
      .Default(false);
}

void TPRPageNumber::PublishProperties(platform::TPropertyList& list) const {
  TPRLabel::PublishProperties(list);
  // The format is free text in which {N} and {M} are replaced at print time, so it needs no range
  // or list of names.
  list.String("Format", &TPRPageNumber::Format, &TPRPageNumber::SetFormat);
  // The two names must match psDocument and psGroup in order, the only values SetScope takes; it
  // throws for others.
  list.Enumeration("Scope", {"psDocument", "psGroup"}, &TPRPageNumber::Scope,
                   &TPRPageNumber::SetScope)
      .Default(psDocument);
}

void TPRSummary::PublishProperties(platform::TPropertyList& list) const {
  TPRLabel::PublishProperties(list);
  list.String("Source", &TPRSummary::Source, &TPRSummary::SetSource);
  list.String("GroupBy", &TPRSummary::GroupBy, &TPRSummary::SetGroupBy);
  list.String("Key", &TPRSummary::Key, &TPRSummary::SetKey);
  list.String("Prefix", &TPRSummary::Prefix, &TPRSummary::SetPrefix);
  list.String("Suffix", &TPRSummary::Suffix, &TPRSummary::SetSuffix);
  // The default here is the group, whereas the scope of a page number defaults to the document.
  list.Enumeration("Reset", {"srDocument", "srGroup"}, &TPRSummary::Reset, &TPRSummary::SetReset)
      .Default(srGroup);
}

// The string is the name by which a layout file refers to the class, so it has to stay as it is
// for stored layouts to load. RegisterReportClasses calls this function too, so a caller of that
// one needs no second call.
void RegisterReportItemClasses() {
  platform::RegisterComponentClass<TPRImage>("TPRImage");
  platform::RegisterComponentClass<TPRWrapLabel>("TPRWrapLabel");
  platform::RegisterComponentClass<TPRPageNumber>("TPRPageNumber");
  platform::RegisterComponentClass<TPRSummary>("TPRSummary");
}

// This must run before a layout naming these classes is read. Bases such as TPRItem,
// TPRCustomLabel and TPRShape are not registered, and neither is the grid's child panel, which
// TPRGridPanel::GetChildren keeps out of the file.
void RegisterReportClasses() {
  platform::RegisterComponentClass<TPReport>("TPReport");
  platform::RegisterComponentClass<TPRPage>("TPRPage");
  platform::RegisterComponentClass<TPRPanel>("TPRPanel");
  platform::RegisterComponentClass<TPRLayoutPanel>("TPRLayoutPanel");
  platform::RegisterComponentClass<TPRGridPanel>("TPRGridPanel");
  platform::RegisterComponentClass<TPRLabel>("TPRLabel");
  platform::RegisterComponentClass<TPRRect>("TPRRect");
  platform::RegisterComponentClass<TPRLine>("TPRLine");
  RegisterReportItemClasses();
}

}  // namespace marquill::report
