#pragma once

#include <QString>
#include <exception>

struct ReceiverContext;

// A file failure of the analysis or the storing: shown as the platform shows an error, written
// to the receive log; the caller then lets the cycle go on with its closing steps.
void ReportFileError(ReceiverContext& ctx, const std::exception& error);

// Every ZEMREC number is in use: the received data stay in the temp file (which is kept beside
// itself before anything writes it anew), and the program says why.
QString NumbersExhaustedText(const ReceiverContext& ctx);
void ReportNumbersExhausted(ReceiverContext& ctx);
