// Ours: the designer's canvas: a layout document's page as the design view paints it, at a
// zoom, with rulers and the selection's frame and handles; the mouse and the arrow keys
// select, move and resize what is on it, each drag one undoable change of the document.
//
//   TDesignCanvas canvas(document);
//   canvas.SetZoom(200);
//   QPoint p = canvas.ToCanvas({100, 50});   // where page point (100, 50) is drawn
#pragma once

#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <functional>
#include <vector>

#include "LayoutDocument.h"

namespace marquill::app {

class TDesignCanvas : public QWidget {
 public:
  explicit TDesignCanvas(TLayoutDocument& document, QWidget* parent = nullptr);

  // The zoom in percent, 50 to 400; the canvas takes the size of the page at it.
  int Zoom() const { return FZoom; }
  void SetZoom(int percent);
  // Whether moved and resized edges land on the document's grid.
  bool Snap() const { return FSnap; }
  void SetSnap(bool on) { FSnap = on; }
  // What is painted over the page in page units, under the selection and the rulers (the
  // designer's scanned form); never printed.
  void SetFormLayer(std::function<void(QPainter&)> paint) { FFormLayer = std::move(paint); }

  // While items are dragged: where the lead item's left, centre or right lines up with those
  // of another item (x, page units), and its top, middle or bottom (y). Empty otherwise.
  const std::vector<int>& GuideXs() const { return FGuideX; }
  const std::vector<int>& GuideYs() const { return FGuideY; }

  // The canvas pixel of a point given in page units, and back.
  QPoint ToCanvas(platform::TPoint pagePoint) const;
  platform::TPoint ToPage(QPoint canvasPoint) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  enum class TDrag { None, Move, Resize, Band };

  void Press(QPoint at, Qt::KeyboardModifiers modifiers);
  void Move(QPoint at);
  void Release(QPoint at);
  bool Key(int key, Qt::KeyboardModifiers modifiers);
  int HandleAt(QPoint canvasPoint) const;
  // Records the guides the lead item meets moved by (dx, dy) from `start` (page units).
  void Guide(const platform::TRect& start, int dx, int dy);
  QRect CanvasRect(const platform::TControl& control) const;

  TLayoutDocument& FDocument;
  int FZoom = 100;
  bool FSnap = true;
  TDrag FDrag = TDrag::None;
  QPoint FPressAt;
  platform::TPoint FPressPage;
  int FHandle = -1;
  std::vector<platform::TRect> FStartBounds;  // of the selection, parent coordinates
  platform::TControl* FPressedPanel = nullptr;
  QRect FBand;
  platform::TRect FLeadStart;  // the lead item where it was shown at the press, page units
  std::vector<int> FGuideX, FGuideY;
  std::function<void(QPainter&)> FFormLayer;
};

}  // namespace marquill::app
