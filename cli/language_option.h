// The language a command-line program speaks: the settings file's choice, or --language's over
// it, taken before the rest of the command line is read, so that its every message and the
// help are in that language wherever the option stands.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"

namespace cli {

// Speaks the language of the last --language in `args` (before "--") that names a known one,
// else the one settings.ini in `settings_dir` keeps (Russian without one).
void SpeakChosenLanguage(const std::vector<std::string>& args, const std::string& settings_dir);

// The --language row of a program's table: an unknown language is told to `wrong`, the
// program's way of ending on a wrong command line.
Option LanguageOption(std::function<void(std::string_view message)> wrong);

}  // namespace cli
