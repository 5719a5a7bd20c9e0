#pragma once
// Text from outside (a file name, a record line, a command-line word) as it
// may be shown on a terminal inside a message.
#include <string>
#include <string_view>

namespace mv {

// `text` with every control character (C0, DEL and the C1 range
// U+0080..U+009F) and every byte that is not part of valid UTF-8 written as
// \xHH, so no escape sequence in it ever reaches the terminal; valid UTF-8
// passes unchanged. Backslashes stay as they are.
std::string printable(std::string_view text);

}  // namespace mv
