// The slip system's unit Unit3, TForm3: the customer master window.
#include "Unit3.h"

#include <QCoreApplication>

namespace marquill::app {

TForm3::TForm3(TDataModule1& m)
    : TMasterWindow(m, TMasterParts{
                           "Form3",
                           u"取引先マスタ",
                           QSize(695, 223),
                           QRect(8, 8, 679, 129),
                           QRect(480, 135, 200, 25),
                           QRect(612, 174, 75, 25),
                           false,
                           &m.TM_取引先,
                           &m.DS_TM_取引先,
                           &m.T_伝票,
                           EInUseError::TWhat::customer,
                           [&m] { return m.SlipsOfCurrentCustomer(); },
                           [&m] { return m.CurrentCustomerName(); },
                           QT_TRANSLATE_NOOP("Marquill", "Delete the customer \"%1\"?"),
                           [&m] { m.DeleteCustomer(); },
                       }) {}

}  // namespace marquill::app
