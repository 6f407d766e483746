#pragma once

#include <QDateTime>
#include <QString>
#include <string>

struct ReceiverContext;

// The receive temp file between receptions. Data the device may no longer hold leave it only by
// being stored: when they were not (a failed store or analysis, a program that ended before it
// stored them), they are moved beside it before anything empties, overwrites or removes it, and
// named to the user. Data of a transfer that broke off before the device let them go are still on
// the device: they are emptied with the file, without a word, so that the unattended cycle goes on.
// That the device let the data go, and that they were stored, are recorded beside the file, so
// that a restart knows it as well.

// The marker beside the temp file: "<temp file>.stored".
std::string StoredMarkerPath(const std::string& tempPath);
// After a successful store: the temp file as it is now holds stored data. The marker records
// its size, time and file number, so that it never vouches for data written after it.
void MarkTempFileStored(const std::string& tempPath);
// The temp file holds data that were not stored: it is a file that is not empty, and no marker
// vouches for it.
bool HoldsUnstoredData(const std::string& tempPath);

// The mark beside the temp file that the device may no longer hold its data: "<temp file>.taken".
// The serial transfer writes it before the device hears that its file was received, the bridge
// before it deletes the first data file on the device.
std::string TakenMarkPath(const std::string& tempPath);
// Writes the mark and pushes it to the disk with its name (never through a link, never into
// another user's file). Raises InOutError when that cannot be done.
void MarkTempFileTaken(const std::string& tempPath);
// The mark is there: a file of this user.
bool TakenOffDevice(const std::string& tempPath);

// Data in the temp file at ctx.settings.TempFilePath that were not stored and that the device may
// no longer hold are renamed to a kept name that did not exist, which an error box and the receive
// log name. False when they could not be moved (the box and the log say why): the temp file must
// then stay as it is.
bool KeepUnstoredTempFile(ReceiverContext& ctx);
// Before the temp file is written anew or removed: keeps unstored data, then both marks go, since
// the file is about to change. False when the file must stay as it is.
bool ReadyTempFileForReception(ReceiverContext& ctx);

// The texts of the box and the log line.
QString KeptText(const std::string& keptPath);
QString NotKeptText(const std::string& tempPath, const std::string& reason);
