#pragma once

#include <QApplication>
#include <QTimer>
#include <functional>

namespace testforms {

// Acts once on the first modal window of type W that becomes the active modal widget, from inside
// that window's own event loop (a real box or file dialog, shown offscreen).
template <class W> class WhenModal {
public:
    explicit WhenModal(std::function<void(W*)> act) : act_(std::move(act)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* window = qobject_cast<W*>(QApplication::activeModalWidget())) {
                timer_.stop();
                seen_ = true;
                act_(window);
            }
        });
        timer_.start(10);
    }
    bool Seen() const { return seen_; }

private:
    std::function<void(W*)> act_;
    QTimer timer_;
    bool seen_ = false;
};

} // namespace testforms
