#include "ConversionRun.h"

#include "ReceiverContext.h"

void ConversionRun::PrepareConversion(const std::string&) {}

void ConversionRun::ConvertFile(const std::string&, bool) {}

TConvertMode ConversionRun::ConvertMode() const {
    if (ctx_.view->MenuChecked(MenuItem::automatischHarnveld1))
        return cmMaker;
    if (ctx_.view->MenuChecked(MenuItem::automatischbenutzerdefiniert1))
        return cmUserDefined;
    return cmNone;
}
