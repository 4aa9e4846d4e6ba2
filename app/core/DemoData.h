// Ours: a small demo data set: customers and products with Japanese names, and slips that show the
// layout's cases (23 lines, exactly 10, none, and one without a customer).
#pragma once

#include "Unit2.h"

namespace marquill::app {

struct TDemoCounts {
  int customers = 0, products = 0, slips = 0, lines = 0;
};

// Fills an empty database through the module's tables, in one transaction.
// Raises EDatabaseError when the database already holds customers,
// products or slips (nothing is added then).
// The seller of the demo invoices (TM_自社) is set too.
TDemoCounts FillDemoData(TDataModule1& module);

// Adds what shows the invoice layout: food products at the reduced rate (8%) and slips
// that mix both rates, after FillDemoData's. Returns what it added.
TDemoCounts FillInvoiceDemoData(TDataModule1& module);

}  // namespace marquill::app
