#pragma once

#include <QString>

// Menu items of the main window, by their object names.
enum class MenuItem {
    Schliessen,
    Optionen,
    Konvertierung1,
    keine1,
    automatischHarnveld1,
    automatischbenutzerdefiniert1,
    manuell1,
    Konfiguration1,
    Zuordnung1,
    Info
};

// What the receiver's collaborators may do to the main window. Every Set* shows at once.
class MainView {
public:
    virtual ~MainView() = default;
    virtual void SetState(const QString& text) = 0;
    virtual QString State() const = 0;
    virtual void SetCounter(const QString& text) = 0;
    // Hides or shows the line counter (the refusal of a transfer hides it while its text shows).
    virtual void SetCounterVisible(bool visible) { (void)visible; }
    virtual void SetIntface(const QString& text) = 0;
    virtual void SetHandshakeLabel(const QString& text) = 0;
    virtual void SetReceivePathLabel(const QString& text,
                                     const QString& hint) = 0;              // RPLabel, Panel2
    virtual void SetLogLabel(const QString& text, const QString& hint) = 0; // RLLabel, Panel1
    virtual void SetVersion(const QString& text) = 0;
    virtual void SetCaption(const QString& text) = 0;
    virtual void SetMenuEnabled(MenuItem item, bool enabled) = 0;
    virtual bool MenuEnabled(MenuItem item) const = 0;
    virtual void SetMenuChecked(MenuItem item, bool checked) = 0;
    virtual bool MenuChecked(MenuItem item) const = 0;
    // Closes the main window: runs the close handler (FormClose), which sets Closing.
    virtual void CloseMainWindow() = 0;
};
