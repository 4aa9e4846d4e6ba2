// Ours: the application's windows and data module, created at start-up in this order: the main
// window, the data module (which opens the database), the two master windows and the slip layout;
// destroyed in the reverse order.
#pragma once

#include <memory>
#include <string>

#include "U_RPT.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"

namespace marquill::app {

class TMarquillApplication {
 public:
  // `databaseSetting` as for the data module; `exeDir` stands in for the
  // executable's folder (PDF_Files) and `layoutFile` for U_RPT.layout beside
  // it, both for tests. Errors at start-up (a database that cannot be
  // opened, a layout file that cannot be loaded) are reported and the
  // application goes on.
  explicit TMarquillApplication(std::u16string databaseSetting, std::u16string exeDir = {},
                                std::string layoutFile = TF_RPT::DefaultLayoutFile());
  ~TMarquillApplication();
  TMarquillApplication(const TMarquillApplication&) = delete;
  TMarquillApplication& operator=(const TMarquillApplication&) = delete;

  std::unique_ptr<TForm1> Form1;
  std::unique_ptr<TDataModule1> DataModule1;
  std::unique_ptr<TForm3> Form3;
  std::unique_ptr<TForm4> Form4;
  std::unique_ptr<TF_RPT> F_RPT;

 private:
  platform::TDbFailureReporter previousDbReporter_;
};

// Runs the window application until the main window closes; returns the
// exit code. Needs a QApplication.
int RunWindows(const std::u16string& databaseSetting);

}  // namespace marquill::app
