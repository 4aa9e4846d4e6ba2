// Report layout components: a report driver that turns report pages into one
// PDF file, the report page with its panels (including the repeating grid
// panel), and the printable labels, rectangles and lines.
//
//   TForm form;
//   auto& report = form.Create<TPReport>();
//   auto& page = form.Create<TPRPage>();
//   auto& panel = form.Create<TPRLayoutPanel>();
//   panel.SetParent(&page);
//   auto& label = form.Create<TPRLabel>();
//   label.SetParent(&panel);
//   label.SetCaption(u"伝票");
//   report.SetFileName("out.pdf");
//   report.BeginDoc();
//   report.Print(page);      // one PDF page per call
//   report.EndDoc();         // writes the file whole, or leaves no trace
//
// Report coordinates are integer points with the origin at the page's
// top-left corner and y growing downward; a point (x, y) maps to PDF
// (x, page height - y). Every print operation receives its rectangle in page
// coordinates, never relative to its parent.
//
// The pieces have headers of their own (PReportDriver.h, PReportPages.h,
// PReportLabels.h); this one gives them all.
#pragma once

#include "marquill/report/PReportDriver.h"
#include "marquill/report/PReportLabels.h"
#include "marquill/report/PReportPages.h"
