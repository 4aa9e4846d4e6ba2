// The export command for batch use:
//   marquill [--database DB] export --slip N [--output FILE]
//   marquill [--database DB] export --all [--output FILE]
// with --embed-fonts for the modern PDF profile.
#pragma once

#include "CommandLine.h"

namespace marquill::app {

// Writes the PDF, prints its path and returns 0; on any error prints the
// message on stderr, leaves no file and returns 1. Never opens a viewer.
// Needs a QCoreApplication (the database drivers).
int RunExportCommand(const TCommandLine& commandLine);

}  // namespace marquill::app
