#pragma once

#include <QString>

// The string table: the receiving program's texts by id, in the loaded language (German when no
// module is loaded). Status texts are padded with blanks to 42 characters; a line break is LF CR.
QString ResStr(int id);

// Puts `value` in place of the first "%s" of `text`, literally (never a format string).
QString FormatText(const QString& text, const QString& value);
