// Ours: the export command for batch use:
//   marquill [--database DB] export --slip N [--output FILE]
//   marquill [--database DB] export --all [--output FILE]
// with --embed-fonts for the modern PDF profile.
#pragma once

#include "CommandLine.h"

namespace marquill::app {

// The export's exit statuses besides 0 (written) and 1 (failed, nothing
// written). With these two the document is written and its path printed,
// but it is not all that was asked for: a script must be able to tell.
// The layout beside the program could not be used; the built-in one was
// (0 with --allow-fallback).
constexpr int kExitBuiltInLayout = 3;
// `--all` left out slips whose stored values cannot be read (each named on
// stderr); the other slips are in the document.
constexpr int kExitSlipsLeftOut = 4;

// Writes the PDF, prints its path and returns 0 (or one of the statuses
// above); on any error prints the message on stderr, leaves no file and
// returns 1. Never opens a viewer. Needs a QCoreApplication (the database
// drivers).
int RunExportCommand(const TCommandLine& commandLine);

}  // namespace marquill::app
