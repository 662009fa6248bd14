// A physics file dragged onto the window loads as Load loads it.
#pragma once

#include <QObject>

#include <functional>

class QDropEvent;
class QWidget;

namespace vantrel::ui {

// Answers the drags onto the window and onto each of its children that
// takes drops as they are now: the edits keep taking text, while a drag of
// files goes to the window. Owned by the window.
class PhysicsFileDrop : public QObject {
public:
    // load runs with the dropped file's path once the drop is over: the
    // program the file came from waits for the drop to end, and would wait
    // for any message of the load.
    PhysicsFileDrop(QWidget& window, std::function<void(const QString&)> load);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void answer(QDropEvent& drag);

    std::function<void(const QString&)> m_load;
};

} // namespace vantrel::ui
