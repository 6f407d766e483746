/*
 * Stands in for the main window in tests without opening one. The setters keep the latest value in
 * public fields, which a test reads directly, and the menu flags lie in two maps by item. A close
 * request is counted and passed on to an optional hook.
 */
#pragma once

#include "receiver/common/MainView.h"

#include <QStringList>
#include <functional>
#include <map>

// Records what the receiver shows; every State change is kept in order.
class FakeMainView : public MainView {
public:
    void SetState(const QString& text) override {
        state = text;
        // Setting the same text twice gives two entries, so repeated messages can be counted.
        stateHistory << text;
    }
    QString State() const override { return state; }
    void SetCounter(const QString& text) override { counter = text; }
    void SetIntface(const QString& text) override { intface = text; }
    void SetHandshakeLabel(const QString& text) override { handshake = text; }
    void SetReceivePathLabel(const QString& text, const QString& hint) override {
        rpLabel = text;
        rpHint = hint;
    }
    void SetLogLabel(const QString& text, const QString& hint) override {
        rlLabel = text;
        rlHint = hint;
    }
    void SetVersion(const QString& text) override { version = text; }
    void SetCaption(const QString& text) override { caption = text; }
    void SetMenuEnabled(MenuItem item, bool on) override { enabled[item] = on; }
    bool MenuEnabled(MenuItem item) const override {
        auto it = enabled.find(item);
        // An item that was never set reads as disabled, and asking does not add it to the map.
        return it != enabled.end() && it->second;
    }
    void SetMenuChecked(MenuItem item, bool on) override { checked[item] = on; }
    bool MenuChecked(MenuItem item) const override {
        auto it = checked.find(item);
        return it != checked.end() && it->second;
    }
    void CloseMainWindow() override {
        // Counted before the hook runs, so the hook already sees its own request in the count.
        ++closeRequests;
        if (onClose)
            onClose();
    }

    QString state, counter, intface, handshake, rpLabel, rpHint, rlLabel, rlHint, version, caption;
    QStringList stateHistory;
    std::map<MenuItem, bool> enabled, checked;
    int closeRequests = 0;
    std::function<void()> onClose; // e.g. set Closing as the real close handler does
};
