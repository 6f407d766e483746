#pragma once

#include "conversion/AssignmentFile.h"
#include "support/Files.h"

#include <QTemporaryDir>
#include <filesystem>
#include <string>

// A start directory with the description folder "Vorgaben" and the conversion folder "Konvert":
// by default PROG1.DUE and PROG2.DTS, and two configurations PROG1A.KFG and PROG1B.KFG made
// from PROG1.DUE.
struct AssignmentFixture {
    explicit AssignmentFixture(bool withFiles = true) {
        std::filesystem::create_directories(presetDir);
        std::filesystem::create_directories(convertDir);
        if (!withFiles)
            return;
        Description("PROG1.DUE", "Inventur");
        Description("PROG2.DTS", "Lager");
        Config("PROG1A.KFG", "PROG1.DUE");
        Config("PROG1B.KFG", "PROG1.DUE");
    }

    void Description(const std::string& name, const std::string& program) const {
        testfiles::Put(presetDir + name, "Beschreibung\r\n" + program + "\r\nAD 1 10\r\n");
    }
    void Config(const std::string& name, const std::string& source) const {
        testfiles::Put(convertDir + name, "source: " + presetDir + source + "\r\n list1\r\n");
    }
    std::string Pkk() const { return testfiles::Get(PkkPath()); }
    void SetPkk(const std::string& bytes) const { testfiles::Put(PkkPath(), bytes); }
    std::string PkkPath() const { return convertDir + kAssignmentFileName; }
    bool PkkExists() const { return std::filesystem::exists(PkkPath()); }

    // The program entries of the default descriptions, as the dialog lists them.
    std::string Prog1() const { return ProgramEntry("Inventur", "PROG1.DUE"); }
    std::string Prog2() const { return ProgramEntry("Lager", "PROG2.DTS"); }

    QTemporaryDir temp;
    std::string startDir = temp.path().toStdString() + "/";
    std::string presetDir = startDir + "Vorgaben/";
    std::string convertDir = startDir + "Konvert/";
};
