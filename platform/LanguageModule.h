#pragma once

#include <QTranslator>
#include <memory>
#include <string>

namespace platform {

// The translator of one module file of ours, or nullptr when the file is missing or not whole:
// the build seals every module with a check value, and a module whose check value does not
// match (damaged, cut short, or no module at all) is refused like a missing one.
std::unique_ptr<QTranslator> ReadLanguageModule(const std::string& path);

// Loads the language module named after the executable (without extension) with the locale's
// three-letter language abbreviation as extension ("Quorrin32.FRA"), else the two-letter one
// ("Quorrin32.FR"), from the executable's directory, and installs it as the application's
// translator. Locales known: 1031 German (DEU/DE), 1036 French (FRA/FR), 1033 English (ENU/EN).
// Returns true when a module was loaded; a module that is not whole counts as missing. `programDir`
// and `programName` (CP1252) default to the running executable's.
bool LoadLanguageModule(int locale, const std::string& programDir = {},
                        const std::string& programName = {});

// Loads Qt's own translations for the locale's language (1031 German, 1036 French) from Qt's
// translations directory, so that the toolkit's texts (the file dialogs, the buttons of every
// message box) speak the interface language too, and installs them beside the module; those
// loaded before are replaced. Returns true when they were found; without them (English, or the
// package not installed) Qt's built-in English texts stay.
bool LoadQtTranslations(int locale);

// Re-reads every open form from the loaded module: each top-level widget gets a LanguageChange
// event, on which the forms call their retranslateUi.
void ReloadAllForms();

} // namespace platform
