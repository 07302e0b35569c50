// A word quoted for the POSIX shell, for the command lines the host suggests: pasted, the line
// passes the word on as it is and runs nothing that the word holds.
#ifndef ORVANE_APPS_SHELL_WORD_H
#define ORVANE_APPS_SHELL_WORD_H

#include <string>
#include <string_view>

namespace orvane {

// text in single quotes, each single quote in it written '\''. A byte that is not shown as it
// is (printable_text.h) goes in a $'\xNN' part instead, as ls quotes such names: bash, zsh,
// ksh and shells of POSIX.1-2024 read it as the byte; an older sh reads it as other text,
// which still runs nothing. So the word is safe on a terminal too. Cannot fail.
std::string ShellWord(std::string_view text);

}  // namespace orvane

#endif
