/*
 * Picks the line converter for the umlaut mode; umNone hands the line back as it came.
 */
#include "receiver/storing/TargetCodePage.h"

#include "text/TextHelpers.h"

std::string ToTargetCodePage(TUmlautMode mode, const std::string& line) {
    switch (mode) {
    case umOemToAnsi:
        return OemToAnsiLine(line);
    case umAnsiToOem:
        return AnsiToOemLine(line);
    case umNone:
        break;
    }
    return line;
}
