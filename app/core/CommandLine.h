// Ours: the command line: a command word and options, in any order.
//   marquill [--database DB]                   the window application
//   marquill [--database DB] init [--demo]
//   marquill [--database DB] export --slip N|--all [--output FILE] [--replace-read-only]
//   marquill [--database DB] export --slip N --layout invoice --issue [--archive DIR]
//   marquill [--database DB] reprint N [--output FILE]
//   marquill [--database DB] verify-archive [DIR]
//   marquill [--database DB] issued [--from DATE] [--to DATE] [--min N] [--max N] [--customer T]
//   marquill design [LAYOUT | --layout slip|invoice]
// Options are declared in one table (with the commands they belong to), so
// new commands and options are added there.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "marquill/platform/Exceptions.h"

namespace marquill::app {

// A command line that cannot be understood; the message says why.
class ECommandLineError : public platform::Exception {
 public:
  using Exception::Exception;
};

struct TCommandInfo {
  std::string_view name;
  std::string_view summary;
};

struct TOptionInfo {
  std::string_view name;       // without the leading "--"
  std::string_view valueName;  // empty for a switch
  std::string_view help;
  // The commands it belongs to; empty for an option of every command.
  std::vector<std::string_view> commands;
};

const std::vector<TCommandInfo>& Commands();
const std::vector<TOptionInfo>& Options();

struct TCommandLine {
  std::string command;  // empty when none was given
  bool help = false;
  // Option values by name; a switch holds an empty text. An option given
  // twice is an error.
  std::map<std::string, std::string> options;
  // The words after the command word that are not options (design: the layout file;
  // reprint: the 発行番号; verify-archive: the folder).
  std::vector<std::string> arguments;

  bool Has(std::string_view name) const { return options.count(std::string(name)) != 0; }
  std::optional<std::string> Value(std::string_view name) const;
};

// Parses the arguments after the program name. "--name value" and
// "--name=value" both work; "--" ends the options. Raises ECommandLineError.
TCommandLine ParseCommandLine(const std::vector<std::string>& args);

// The database setting: --database, else MARQUILL_DATABASE, else empty (the
// default file beside the executable).
std::string DatabaseSetting(const TCommandLine& commandLine);

// DatabaseSetting as the text the connection takes; raises ECommandLineError
// for bytes that are not UTF-8 (shown escaped), which no conversion keeps.
std::u16string DatabaseSettingText(const TCommandLine& commandLine);

// The usage text printed by --help.
std::string UsageText();
// "marquill " and the version number, the line --version prints.
std::string VersionText();

}  // namespace marquill::app
