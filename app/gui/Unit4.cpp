// The slip system's unit Unit4, TForm4: the product master window.
#include "Unit4.h"

#include <QCoreApplication>

namespace marquill::app {

// Configures the shared master window for products, adding no behaviour of its own: it supplies
// the product table, the detail lines as the dependent table, and callbacks that find the slips
// using a product, name it and delete it. These capture `m` by reference, so the data module must
// outlive them.
TForm4::TForm4(TDataModule1& m)
    : TMasterWindow(m, TMasterParts{
                           "Form4",
                           u"商品マスタ",
                           QSize(554, 291),
                           QRect(8, 8, 538, 185),
                           QRect(354, 191, 192, 25),
                           QRect(471, 230, 75, 25),
                           true,
                           &m.TM_商品,
                           &m.DS_TM_商品,
                           &m.T_明細,
                           EInUseError::TWhat::product,
                           [&m] { return m.SlipsOfCurrentProduct(); },
                           [&m] { return m.CurrentProductName(); },
                           QT_TRANSLATE_NOOP("Marquill", "Delete the product \"%1\"?"),
                           [&m] { m.DeleteProduct(); },
                       }) {}

}  // namespace marquill::app
